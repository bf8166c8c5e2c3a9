// Summary, VTU files and picture of one run.
#include "run_report.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "binary_output.hpp"
#include "current_scaling.hpp"
#include "field_results.hpp"
#include "number_text.hpp"
#include "vtu_writer.hpp"

namespace head_driver {

using namespace mesh_common;

namespace {

// v with `decimals` decimals, without the sign of a value that rounds to 0.
std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  const std::string text = buf;
  return text[0] == '-' && text.find_first_of("123456789") == std::string::npos ? text.substr(1) : text;
}

std::string coordinates(const Point& p) {
  std::string text = "(";
  for (int j = 0; j < 3; ++j) text.append(fixed(p[j], 1)).append(j < 2 ? ", " : ")");
  return text;
}

// A direction as --electrode takes it: X,Y,Z of unit length.
std::string direction_text(const Point& d) {
  const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (!(len > 0)) return "none";
  return fixed(d[0] / len, 3) + "," + fixed(d[1] / len, 3) + "," + fixed(d[2] / len, 3);
}

// The mean of the head's node coordinates (every node of the node file counting once), from
// which the electrode directions are seen.
Point head_node_mean(const ElectrodeMesh& em) {
  Point c{0, 0, 0};
  const size_t n = count_or_zero(em.base_nodes);
  for (size_t i = 0; i < n; ++i)
    for (int j = 0; j < 3; ++j) c[j] += em.updated.node_coords[3 * i + j];
  for (double& x : c) x /= static_cast<double>(std::max<size_t>(n, 1));
  return c;
}

// The centre of the triangles, each weighted by its area (the mesh's own coordinates).
Point contact_centre(const VolumeMesh& m, const std::vector<Triangle>& tris) {
  Point sum{0, 0, 0};
  double area = 0;
  for (const Triangle& t : tris) {
    const Point a = node_point(m, t[0]), u = sub(node_point(m, t[1]), a), v = sub(node_point(m, t[2]), a);
    const Point n = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double w = 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int j = 0; j < 3; ++j) sum[j] += w * (a[j] + (u[j] + v[j]) / 3.0);
    area += w;
  }
  for (double& x : sum) x /= area > 0 ? area : 1.0;
  return sum;
}
}  // namespace

ElectrodeCurrents electrode_currents(const RunSetup& setup, const RunOutcome& out,
                                     std::span<const double> potential) {
  if (potential.empty()) potential = out.potential;
  const ElectrodeMesh& em = out.electrodes;
  const VolumeMesh scaled = scaled_mesh(em.updated);
  ElectrodeCurrents c;
  for (const auto& faces : out.electrode_faces)
    c.measured.push_back(measured_current(scaled, setup.conductivities, potential, faces));
  for (size_t k = 0; k < em.top_nodes.size(); ++k)
    c.delivered.push_back(terminal_current(scaled, potential, setup.conductivities, em.top_nodes[k],
                                           em.tet_first[k], em.tet_first[k + 1] - 1));
  return c;
}

void check_carried_currents(const RunSetup& setup, const ElectrodeCurrents& c) {
  const double current = setup.current_mA * 1e-3;
  const double allowed = 1e-6 * current;
  const double into = c.delivered.size() > 0 ? c.delivered[0] : 0.0;
  const double out_of = c.delivered.size() > 1 ? c.delivered[1] : 0.0;
  if (std::abs(into - current) <= allowed && std::abs(out_of + current) <= allowed) return;
  const std::string request = fmt("%g", setup.current_mA);
  throw std::runtime_error("electrode 1 carries " + fmt("%+.8g", into * 1e3) + " mA into the head and electrode 2 " +
                           fmt("%+.8g", out_of * 1e3) + " mA, not +" + request + " and -" + request +
                           " mA within 1e-6 of the current: the results do not hold the current requested");
}

std::string summary_text(const RunSetup& setup, const RunOutcome& out, const ElectrodeCurrents& c) {
  const ElectrodeMesh& em = out.electrodes;
  std::ostringstream s;
  s << "Head mesh:       " << em.base_nodes << " nodes, " << em.base_tets << " tetrahedra\n";
  s << "With electrodes: " << em.updated.nn << " nodes, " << em.updated.ne << " tetrahedra (label "
    << em.label << ")\n";
  s << "Scalp:           " << out.surfaces.scalp.m << " triangles; cortex: " << out.surfaces.cortex.n
    << " nodes, " << out.surfaces.cortex.m << " triangles\n";
  s << "Time per tool (s):\n";
  double total = 0;
  for (const ToolRun& r : out.runs) {
    s << "  " << r.tool << std::string(20 - r.tool.size(), ' ') << fmt("%8.3f", r.seconds) << "\n";
    total += r.seconds;
  }
  s << "  (driver's electrode work" << fmt("%9.3f", out.driver_seconds) << ")\n";
  s << "  total tools         " << fmt("%8.3f", total) << "\n";
  // The current each electrode delivers into the head (at its outer, fixed-potential face) is
  // the current the solution carries; scaleGradient's contact-face measure reads differently.
  s << "Current:         " << fmt("%g", setup.current_mA) << " mA requested (ele_size.txt holds "
    << fmt("%.6f", out.ele_size_current) << ": the request times contact-face measure / carried current)\n";
  for (size_t k = 0; k < c.measured.size(); ++k)
    s << "Electrode " << k + 1 << ": " << em.scalp_triangles[k].size() << " contact triangles; into the head "
      << fmt("%+.6f", c.delivered[k] * 1e3) << " mA; the contact-face measure reads " << fmt("%.6f", c.measured[k] * 1e3)
      << " mA\n";
  // Where each electrode landed: the centre of its contact triangles, and its direction as
  // --electrode takes one, seen from the node mean.
  const Point mean = head_node_mean(em);
  for (size_t k = 0; k < em.scalp_triangles.size(); ++k) {
    const Point centre = contact_centre(em.updated, em.scalp_triangles[k]);
    s << "Electrode " << k + 1 << " at " << coordinates(centre) << " mm, direction " << direction_text(sub(centre, mean))
      << " from the node mean " << coordinates(mean) << " mm\n";
  }
  s << "Cortex |E| (V/m):    median " << fmt("%.5g", percentile(out.cortex_e_abs, 0.5)) << ", 99th percentile "
    << fmt("%.5g", percentile(out.cortex_e_abs, 0.99)) << "\n";
  s << "Cortex |J| (A/m^2):  median " << fmt("%.5g", percentile(out.cortex_j_abs, 0.5)) << ", 99th percentile "
    << fmt("%.5g", percentile(out.cortex_j_abs, 0.99)) << "\n";
  return s.str();
}

void write_summary(const RunSetup& setup, const std::string& summary) {
  BinaryOutput out = BinaryOutput::create(setup.work_dir / ReportFileNames{}.summary);
  out.write(summary.data(), summary.size());
  out.close();
}

void write_result_files(const RunSetup& setup, const RunOutcome& out, const std::vector<SurfaceView>& views) {
  const ReportFileNames names;
  // Cortex surface with |E| and |J| at its nodes.
  const SurfaceMesh& cortex = out.surfaces.cortex;
  std::vector<int64_t> tris(cortex.tri_nodes.begin(), cortex.tri_nodes.end());
  for (int64_t& t : tris) --t;
  write_vtu(setup.work_dir / names.cortex, cortex.coords, tris, VtuCell::triangle,
            {{"E_abs", out.cortex_e_abs}, {"J_abs", out.cortex_j_abs}}, {});
  // Volume with the potential per node and the region per tetrahedron.
  const VolumeMesh& m = out.electrodes.updated;
  std::vector<int64_t> tets(m.tet_nodes.begin(), m.tet_nodes.end());
  for (int64_t& t : tets) --t;
  write_vtu(setup.work_dir / names.volume, m.node_coords, tets, VtuCell::tetrahedron, {{"potential", out.potential}},
            {{"region", std::vector<double>(m.tet_region.begin(), m.tet_region.end())}});
  // Picture of cortex |E| up to its 99th percentile.
  if (!views.empty() && !tris.empty())
    write_surface_png(setup.work_dir / names.picture, cortex.coords, tris, out.cortex_e_abs, 0.0,
                      percentile(out.cortex_e_abs, 0.99), views);
}

}  // namespace head_driver
