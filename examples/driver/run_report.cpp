// Summary, VTU files and picture of one run.
#include "run_report.hpp"

#include <cstdio>
#include <sstream>

#include "binary_output.hpp"
#include "current_scaling.hpp"
#include "field_results.hpp"
#include "vtu_writer.hpp"

namespace head_driver {

using namespace mesh_common;

namespace {
std::string fmt(const char* f, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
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

std::string summary_text(const RunSetup& setup, const RunOutcome& out) {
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
  const ElectrodeCurrents c = electrode_currents(setup, out);
  s << "Current:         " << fmt("%g", setup.current_mA) << " mA requested (ele_size.txt holds "
    << fmt("%.6f", out.ele_size_current) << ": the request times contact-face measure / carried current)\n";
  for (size_t k = 0; k < c.measured.size(); ++k)
    s << "Electrode " << k + 1 << ": " << em.scalp_triangles[k].size() << " contact triangles; into the head "
      << fmt("%+.6f", c.delivered[k] * 1e3) << " mA; the contact-face measure reads " << fmt("%.6f", c.measured[k] * 1e3)
      << " mA\n";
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
