// Sphere head against the shell series.
#include "sphere_check.hpp"

#include <cmath>
#include <memory>

#include "run_report.hpp"
#include "shell_series.hpp"

namespace e2e {

using namespace head_driver;
using mesh_common::coordinate_scale;

void rdm_mag(std::vector<double> u, std::vector<double> v, double& rdm, double& mag) {
  auto centre = [](std::vector<double>& x) {
    double m = 0;
    for (double a : x) m += a;
    m /= static_cast<double>(x.size());
    double n = 0;
    for (double& a : x) a -= m, n += a * a;
    return std::sqrt(n);
  };
  const double nu = centre(u), nv = centre(v);
  double d = 0;
  for (size_t i = 0; i < u.size(); ++i) d += (u[i] / nu - v[i] / nv) * (u[i] / nu - v[i] / nv);
  rdm = std::sqrt(d);
  mag = nu / nv;
}

SphereComparison compare_sphere(const std::filesystem::path& node_file, const std::filesystem::path& ele_file,
                                const std::filesystem::path& work_dir, const std::filesystem::path& bin_dir,
                                double radius, double thickness) {
  SphereComparison c;
  RunSetup& s = c.setup;
  s.node_file = node_file;
  s.ele_file = ele_file;
  // Labels 1..5 are the shells from the outside in; the electrode material is label 6.
  for (int k = 4; k >= 0; --k) s.conductivities.push_back(shell_sigma[k]);
  s.conductivities.push_back(electrode_sigma);
  const double h = std::sqrt(0.5);
  const std::vector<Point> directions = {{h, 0, h}, {-h, 0, h}};
  auto centres = std::make_shared<std::vector<Point>>();
  s.choose_electrodes = [directions, radius, centres](const mesh_common::VolumeMesh& head,
                                                      const std::vector<Triangle>& scalp) {
    std::vector<std::vector<Triangle>> out;
    for (const Point& d : directions) {
      const int32_t n = scalp_node_towards(head, scalp, {0, 0, 0}, d);
      centres->push_back({head.node_coords[3 * size_t(n - 1)], head.node_coords[3 * size_t(n - 1) + 1],
                          head.node_coords[3 * size_t(n - 1) + 2]});
      out.push_back(disc_triangles(head, scalp, n, radius));
    }
    return out;
  };
  s.thickness = thickness;
  s.electrode_size = radius;
  s.work_dir = work_dir;
  s.bin_dir = bin_dir;
  c.outcome = run_pipeline(s);
  c.centres = *centres;

  // The current that the pipeline carries after scaling (what electrode 1 delivers and
  // electrode 2 takes back).
  const std::vector<double> currents = electrode_currents(s, c.outcome).delivered;
  c.current = 0.5 * (currents[0] - currents[1]);

  // Series in SI units, source and sink at the disc centres.
  std::vector<double> radii_m, sigma;
  for (int k = 0; k < 5; ++k) radii_m.push_back(shell_radii_mm[k] * coordinate_scale), sigma.push_back(shell_sigma[k]);
  const ShellSeries series(radii_m, sigma);
  auto to_m = [](const Point& p) { return Vec3{p[0] * coordinate_scale, p[1] * coordinate_scale, p[2] * coordinate_scale}; };
  const Vec3 source = to_m(c.centres[0]), sink = to_m(c.centres[1]);
  std::vector<double> fem, exact;
  const auto& xyz = c.outcome.electrodes.updated.node_coords;
  for (int32_t i = 0; i < c.outcome.electrodes.base_nodes; ++i) {
    const Point p{xyz[3 * size_t(i)], xyz[3 * size_t(i) + 1], xyz[3 * size_t(i) + 2]};
    if (std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) >= shell_radii_mm[0] - 0.01) continue;
    fem.push_back(c.outcome.potential[i]);
    exact.push_back(series.potential(to_m(p), source, sink, c.current));
  }
  c.compared_nodes = fem.size();
  rdm_mag(fem, exact, c.rdm, c.mag);
  return c;
}

}  // namespace e2e
