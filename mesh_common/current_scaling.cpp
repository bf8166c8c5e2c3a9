// Electrode currents and the factor that scales a solution to the injected current.
#include "current_scaling.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "diagnostics.hpp"
#include "text_input.hpp"

namespace mesh_common {

void cross_product(const double a[3], const double b[3], double c[3]) {
  c[0] = a[1] * b[2] - a[2] * b[1];
  c[1] = a[2] * b[0] - a[0] * b[2];
  c[2] = a[0] * b[1] - a[1] * b[0];
}

double read_injected_current(const std::filesystem::path& path) {
  TextInput in = TextInput::open(path);
  double values[2] = {0, 0};
  in.read({Target::f64s(values, 2)});
  if (!std::isfinite(values[1]))
    fatal_data_range(path, "the requested current (value 2 on line " +
                               std::to_string(in.line_of_last_read()) + ") is " + number_text(values[1]));
  in.close();
  return values[1] * coordinate_scale;
}

double measured_current(const VolumeMesh& mesh, std::span<const double> sigma_by_region,
                        std::span<const double> node_potential, std::span<const OwnedFace> faces) {
  const auto point = [&](int32_t node) { return &mesh.node_coords[3 * static_cast<size_t>(node - 1)]; };
  double s = 0.0;
  for (const OwnedFace& face : faces) {
    const double* p1 = point(face.nodes[0]);
    const double* p2 = point(face.nodes[1]);
    const double* p3 = point(face.nodes[2]);
    const double u[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
    const double v[3] = {p3[0] - p1[0], p3[1] - p1[1], p3[2] - p1[2]};
    double n[3];
    cross_product(u, v, n);
    const double area = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) * 0.5;
    double unit[3];
    for (int i = 0; i < 3; ++i) unit[i] = (n[i] / area) * 0.5;
    const TetField f = tet_field(mesh, sigma_by_region, node_potential, static_cast<size_t>(face.owner));
    const double flux = unit[0] * f.current[0] + unit[1] * f.current[1] + unit[2] * f.current[2];
    s = s + area * std::fabs(flux);
  }
  return s;
}

double current_scale_factor(double injected_current, double s1, double s2) {
  return std::fabs(injected_current / ((s1 + s2) * 0.5));
}

double relative_potential_spread(const VolumeMesh& mesh, std::span<const double> sigma_by_region,
                                 std::span<const double> node_potential) {
  double lowest = std::numeric_limits<double>::infinity();
  double highest = -lowest;
  for (size_t e = 0; e < mesh.tets(); ++e) {
    if (sigma_by_region[static_cast<size_t>(mesh.tet_region[e] - 1)] == 0.0) continue;
    for (int k = 0; k < 4; ++k) {
      const double v = node_potential[static_cast<size_t>(mesh.tet_nodes[4 * e + k] - 1)];
      lowest = std::min(lowest, v);
      highest = std::max(highest, v);
    }
  }
  const double magnitude = std::max(std::fabs(lowest), std::fabs(highest));
  if (!(highest >= lowest) || magnitude == 0.0) return 0.0;  // nothing conducts, or all 0
  return (highest - lowest) / magnitude;
}

CurrentScaling scale_to_current(FieldInputs& in, NodalField& field,
                                const std::filesystem::path& ele_size,
                                const std::filesystem::path& bundle_file) {
  CurrentScaling c;
  c.injected_current = read_injected_current(ele_size);
  const VolumeMesh& mesh = in.bundle.updated_mesh;
  for (size_t k = 1; k <= 2; ++k)
    c.measured_current[k - 1] = measured_current(mesh, in.sigma_by_region, in.node_potential,
                                                 in.bundle.electrode_faces(k));
  const double mean = (c.measured_current[0] + c.measured_current[1]) * 0.5;
  c.current_scale_factor =
      current_scale_factor(c.injected_current, c.measured_current[0], c.measured_current[1]);
  const bool constant =
      relative_potential_spread(mesh, in.sigma_by_region, in.node_potential) <= no_current_spread;
  if (constant || mean == 0.0 || !std::isfinite(mean) || !std::isfinite(c.current_scale_factor))
    fatal(Diag::no_current, bundle_file);

  const double f = c.current_scale_factor;
  for (double& v : in.node_potential) v *= f;
  for (double& v : field.node_efield_abs) v *= f;
  for (double& v : field.node_current_abs) v *= f;
  return c;
}

}  // namespace mesh_common
