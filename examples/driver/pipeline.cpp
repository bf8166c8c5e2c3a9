// The driver's run: tools as processes, electrodes in between.
#include "pipeline.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "binary_file.hpp"
#include "diagnostics.hpp"
#include "run_report.hpp"
#include "scalp_faces_file.hpp"
#include "volume_mesh.hpp"

namespace head_driver {

namespace fs = std::filesystem;
using namespace mesh_common;

namespace {

// `reads` says which of the user's files the tool reads under the run's own names.
void run_or_throw(const RunSetup& s, const std::string& tool, RunOutcome& out, const std::string& reads = {}) {
  ToolRun r = run_tool_process(s.bin_dir, tool, s.work_dir);
  out.runs.push_back(r);
  if (r.status != 0) {
    std::ifstream log(s.work_dir / (tool + ".log"));
    std::stringstream text;
    text << log.rdbuf();
    // A tool ended by a signal has seldom written a word: then its line stands alone.
    const std::string log_text = text.str();
    if (r.signal != 0 && log_text.empty()) throw std::runtime_error(ending_line(r, reads));
    throw std::runtime_error(ending_line(r, reads) + "\n" + log_text);
  }
}

// The mesh text files under the run's own names (file names in filelist.dat stop at a slash).
// Whether two paths name one file (through links; false when either is missing).
bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

// Whether `path` is one of the user's inputs, which the run reads where they are.
bool is_input(const RunSetup& s, const fs::path& path) {
  return same_file(path, s.node_file) || same_file(path, s.ele_file) || same_file(path, s.conductivity_source);
}

void place_input(const fs::path& source, const fs::path& target) {
  if (same_file(source, target)) return;  // already there (the input lives in the run's folder)
  std::error_code ec;
  fs::remove(target, ec);
  fs::create_symlink(fs::absolute(source), target, ec);
  if (ec) fs::copy_file(source, target, fs::copy_options::overwrite_existing);
}

std::vector<Triangle> scalp_triangles(const SurfaceMesh& scalp) {
  std::vector<Triangle> tris(count_or_zero(scalp.m));
  for (size_t t = 0; t < tris.size(); ++t)
    for (int k = 0; k < 3; ++k) tris[t][k] = scalp.global_node_ids[scalp.tri_nodes[3 * t + k] - 1];
  return tris;
}

// The electrodes' outer triangles as one surface block (local numbers, global ids).
SurfaceMesh outer_surface(const ElectrodeMesh& em) {
  SurfaceMesh s;
  std::vector<int32_t> local(count_or_zero(em.updated.nn) + 1, 0);
  for (const auto& tris : em.top_triangles)
    for (const Triangle& t : tris)
      for (int32_t n : t) {
        if (local[n] == 0) {
          local[n] = ++s.n;
          s.global_node_ids.push_back(n);
          for (int j = 0; j < 3; ++j) s.coords.push_back(em.updated.node_coords[3 * size_t(n - 1) + j]);
        }
        s.tri_nodes.push_back(local[n]);
      }
  s.m = static_cast<int32_t>(s.tri_nodes.size() / 3);
  return s;
}

// Splits the top-label face records by the electrode that owns them.
std::vector<std::vector<OwnedFace>> faces_by_electrode(const ElectrodeMesh& em,
                                                       const std::vector<OwnedFace>& records) {
  std::vector<std::vector<OwnedFace>> per(em.top_nodes.size());
  for (const OwnedFace& f : records) {
    const int k = em.electrode_of_tet(f.owner);
    if (k < 0) throw std::runtime_error("findScalpFaces named a head tetrahedron as electrode owner");
    per[k].push_back(f);
  }
  for (size_t k = 0; k < per.size(); ++k)
    if (per[k].size() != em.scalp_triangles[k].size())
      throw std::runtime_error("electrode " + std::to_string(k + 1) + ": " + std::to_string(per[k].size()) +
                               " contact faces for " + std::to_string(em.scalp_triangles[k].size()) +
                               " scalp triangles");
  return per;
}

// Files of the run besides the run list and its twelve, and the tools in the order they run.
const char* const connectivity_file = "temp.bin";
const char* const boundary_faces_file = "temp1.bin";
const char* const current_file = "ele_size.txt";
const char* const tools[] = {"convertMesh",    "findSurfaces",   "buildPattern", "assembleStiffness",
                             "findScalpFaces", "solvePotential", "scaleGradient"};

// Removes every file that the run and its report write, so that whatever the folder holds
// after this run, finished, failed or interrupted, is this run's; the user's inputs stay, also
// when they lie in the folder under those names. An interrupting signal waits until all are gone.
void remove_earlier_run(const RunSetup& s) {
  std::vector<std::string> names = {run_list_file, connectivity_file, boundary_faces_file, current_file};
  for (const std::string* name : s.names.in_order()) names.push_back(*name);
  for (const char* tool : tools) names.push_back(std::string(tool) + ".log");
  const ReportFileNames report;
  names.insert(names.end(), {report.summary, report.cortex, report.volume, report.picture});
  with_interrupts_held([&] {
    for (const std::string& name : names)
      if (!is_input(s, s.work_dir / name)) fs::remove(s.work_dir / name);
  });
}

// Wall time of the driver's own work between the tools.
struct DriverClock {
  double seconds = 0.0;
  std::chrono::steady_clock::time_point since;
  void start() { since = std::chrono::steady_clock::now(); }
  void stop() { seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count(); }
};

// The electrode label: the last conductivity, which must lie above every label of the mesh.
int32_t electrode_label(const RunSetup& s, const VolumeMesh& head) {
  int32_t top = 0;
  for (int32_t l : head.tet_region) top = std::max(top, l);
  const size_t count = s.conductivities.size();
  if (count > static_cast<size_t>(top)) return static_cast<int32_t>(count);
  const std::string table = s.conductivity_source.empty() ? "the conductivity table"
                                                          : "conductivity table " + s.conductivity_source.string();
  throw std::runtime_error(table + " has " + std::to_string(count) + " values, but the labels of " +
                           s.ele_file.string() + " reach " + std::to_string(top) +
                           " and the electrodes need label " + std::to_string(top + 1) +
                           ": give one conductivity per label, the electrode material's last");
}

// The second value of ele_size.txt for the requested current, from the unscaled potentials.
double current_to_request(const RunSetup& s, const RunOutcome& out, const std::vector<double>& unscaled) {
  const ElectrodeCurrents c = electrode_currents(s, out, unscaled);
  const double measure = 0.5 * (c.measured[0] + c.measured[1]);
  const double through = 0.5 * (std::abs(c.delivered[0]) + std::abs(c.delivered[1]));
  // Without a current to compare (scaleGradient then refuses the run), the request as it is.
  if (!(measure > 0 && through > 0 && std::isfinite(measure / through))) return s.current_mA;
  return s.current_mA * (measure / through);
}

}  // namespace

ElectrodeChoice disc_electrodes(std::vector<Point> directions, double radius) {
  return [directions, radius](const VolumeMesh& head, const std::vector<Triangle>& scalp) {
    const Point origin = node_centroid(head);
    std::vector<std::vector<Triangle>> out;
    for (const Point& d : directions) {
      const int32_t centre = scalp_node_towards(head, scalp, origin, d);
      // Triangles that stand steeply to the electrode's direction (as on a staircase surface)
      // would give flat prisms when extruded: they are left out.
      out.push_back(facing_triangles(head, disc_triangles(head, scalp, centre, radius),
                                     sub(node_point(head, centre), origin), 0.5));
      if (out.back().empty())
        throw std::runtime_error("electrode " + std::to_string(out.size()) + " covers no scalp triangle: none that faces " +
                                 "outwards has its centroid within the radius " + number_text(radius) +
                                 " mm of scalp node " + std::to_string(centre));
    }
    return out;
  };
}

RunOutcome run_pipeline(const RunSetup& s) {
  RunOutcome out;
  const RunFileNames& n = s.names;
  const fs::path& w = s.work_dir;
  // The folder was judged usable before; a file system that still refuses it (such as /proc)
  // is named in the same one-line form.
  if (std::error_code ec; (fs::create_directories(w, ec), ec))
    throw std::runtime_error("--work " + w.string() + ": cannot create this folder: " + ec.message());
  remove_earlier_run(s);
  DriverClock driver;

  // 1. Run list, mesh text and conductivities (the earlier run's files gone).
  write_filelist(w, n);
  place_input(s.node_file, w / n.node_file);
  place_input(s.ele_file, w / n.ele_file);
  if (!same_file(w / n.conductivity_table, s.conductivity_source))
    write_counted_values(w / n.conductivity_table, s.conductivities);

  // 2. The binary mesh; the electrodes take the label one above the mesh's own.
  run_or_throw(s, "convertMesh", out,
               " reading " + s.node_file.string() + " and " + s.ele_file.string() + " (as " + n.node_file +
                   " and " + n.ele_file + " in " + w.string() + ")");
  driver.start();
  const VolumeMesh head = read_mesh_file(w / n.mesh_file, MeshParts::with_regions, MeshOpen::must_exist);
  const int32_t label = electrode_label(s, head);
  driver.stop();

  // 3. Scalp and cortex; without a cortex there is nothing to report.
  run_or_throw(s, "findSurfaces", out);
  driver.start();
  out.surfaces = read_surface_file(w / n.surface_file);
  if (out.surfaces.cortex.m < 1)
    throw std::runtime_error(s.ele_file.string() + ": the mesh has no faces between labels 3 and 4 (the cortex)");
  driver.stop();

  // 4. Pattern and matrix of the head mesh.
  for (const char* tool : {"buildPattern", "assembleStiffness"}) run_or_throw(s, tool, out);

  // 5. Electrodes: scalp triangles under each, extruded into the electrode label.
  driver.start();
  const std::vector<Triangle> scalp = scalp_triangles(out.surfaces.scalp);
  const std::vector<std::vector<Triangle>> chosen = s.choose_electrodes(head, scalp);
  if (chosen.size() < 2)
    throw std::runtime_error("two electrodes are needed (scaleGradient measures the current through electrodes 1 and 2)");
  out.electrodes = extrude_electrodes(head, chosen, s.thickness, label);
  write_connectivity_file(w / connectivity_file, out.electrodes.updated);
  driver.stop();

  // 6. The contact faces of the electrodes, with their owning electrode tetrahedra.
  run_or_throw(s, "findScalpFaces", out);
  driver.start();
  out.electrode_faces = faces_by_electrode(out.electrodes, read_boundary_faces_file(w / boundary_faces_file).top_region);

  // 7. Bundle and fixed potentials on the outer faces.
  ElectrodeBundle bundle;
  bundle.bundle_surface = outer_surface(out.electrodes);
  bundle.updated_mesh = out.electrodes.updated;
  bundle.update_node_list = out.electrodes.new_nodes();
  set_electrode_faces(bundle, out.electrode_faces);
  write_electrode_bundle(w / n.electrode_bundle_file, bundle);
  write_potential_tables(w / n.electrode_potential_table, w / n.dirichlet_node_table,
                         out.electrodes.top_nodes, s.potentials);
  driver.stop();

  // 8. Solve.
  run_or_throw(s, "solvePotential", out);

  // 9. The current to ask scaleGradient for: the request times (contact-face measure / carried
  //    current) of the unscaled solution, so that the scaled solution carries the request.
  driver.start();
  out.ele_size_current = current_to_request(s, out, read_potential_file(w / n.potential_file, out.electrodes.updated.nn));
  write_current_file(w / current_file, s.electrode_size, out.ele_size_current);
  driver.stop();
  out.driver_seconds = driver.seconds;

  // 10. Scale.
  run_or_throw(s, "scaleGradient", out);

  // 11. Results.
  out.potential = read_potential_file(w / n.potential_file, out.electrodes.updated.nn);
  const size_t nc = count_or_zero(out.surfaces.cortex.n);
  BinaryInput in = BinaryInput::open_existing(w / n.cortex_field_file);
  out.cortex_e_abs = in.read_vector<double>(static_cast<int64_t>(nc));
  out.cortex_j_abs = in.read_vector<double>(static_cast<int64_t>(nc));
  in.close_at_end({.counts = "the " + std::to_string(nc) + " cortex nodes"});
  return out;
}

}  // namespace head_driver
