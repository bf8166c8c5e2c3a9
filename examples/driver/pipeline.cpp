// The driver's run: tools as processes, electrodes in between.
#include "pipeline.hpp"

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "binary_file.hpp"
#include "scalp_faces_file.hpp"
#include "volume_mesh.hpp"

namespace head_driver {

namespace fs = std::filesystem;
using namespace mesh_common;

namespace {

void run_or_throw(const RunSetup& s, const std::string& tool, RunOutcome& out) {
  ToolRun r = run_tool_process(s.bin_dir, tool, s.work_dir);
  out.runs.push_back(r);
  if (r.status != 0) {
    std::ifstream log(s.work_dir / (tool + ".log"));
    std::stringstream text;
    text << log.rdbuf();
    throw std::runtime_error(tool + " failed with status " + std::to_string(r.status) + ":\n" + text.str());
  }
}

// The mesh text files under the run's own names (file names in filelist.dat stop at a slash).
void place_input(const fs::path& source, const fs::path& target) {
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
    }
    return out;
  };
}

RunOutcome run_pipeline(const RunSetup& s) {
  RunOutcome out;
  const RunFileNames& n = s.names;
  const fs::path& w = s.work_dir;
  fs::create_directories(w);

  // 1. Run list, mesh text and conductivities.
  write_filelist(w, n);
  place_input(s.node_file, w / n.node_file);
  place_input(s.ele_file, w / n.ele_file);
  write_counted_values(w / n.conductivity_table, s.conductivities);

  // 2. The head-mesh tools.
  for (const char* tool : {"convertMesh", "findSurfaces", "buildPattern", "assembleStiffness"})
    run_or_throw(s, tool, out);

  // 3. Electrodes: scalp triangles under each, extruded into the top label.
  const auto start = std::chrono::steady_clock::now();
  const VolumeMesh head = read_mesh_file(w / n.mesh_file, MeshParts::with_regions, MeshOpen::must_exist);
  out.surfaces = read_surface_file(w / n.surface_file);
  const std::vector<Triangle> scalp = scalp_triangles(out.surfaces.scalp);
  const int32_t label = static_cast<int32_t>(s.conductivities.size());
  out.electrodes = extrude_electrodes(head, s.choose_electrodes(head, scalp), s.thickness, label);
  write_connectivity_file(w / "temp.bin", out.electrodes.updated);
  double driver = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  // 4. The contact faces of the electrodes, with their owning electrode tetrahedra.
  run_or_throw(s, "findScalpFaces", out);
  const auto resume = std::chrono::steady_clock::now();
  out.electrode_faces = faces_by_electrode(out.electrodes, read_boundary_faces_file(w / "temp1.bin").top_region);

  // 5. Bundle, fixed potentials on the outer faces, current.
  ElectrodeBundle bundle;
  bundle.bundle_surface = outer_surface(out.electrodes);
  bundle.updated_mesh = out.electrodes.updated;
  bundle.update_node_list = out.electrodes.new_nodes();
  set_electrode_faces(bundle, out.electrode_faces);
  write_electrode_bundle(w / n.electrode_bundle_file, bundle);
  write_potential_tables(w / n.electrode_potential_table, w / n.dirichlet_node_table,
                         out.electrodes.top_nodes, s.potentials);
  write_current_file(w / "ele_size.txt", s.electrode_size, s.current_mA);
  driver += std::chrono::duration<double>(std::chrono::steady_clock::now() - resume).count();
  out.driver_seconds = driver;

  // 6. Solve and scale.
  run_or_throw(s, "solvePotential", out);
  run_or_throw(s, "scaleGradient", out);

  // 7. Results.
  out.potential = read_potential_file(w / n.potential_file, out.electrodes.updated.nn);
  const size_t nc = count_or_zero(out.surfaces.cortex.n);
  BinaryInput in = BinaryInput::open_existing(w / n.cortex_field_file);
  out.cortex_e_abs = in.read_vector<double>(static_cast<int64_t>(nc));
  out.cortex_j_abs = in.read_vector<double>(static_cast<int64_t>(nc));
  in.close();
  return out;
}

}  // namespace head_driver
