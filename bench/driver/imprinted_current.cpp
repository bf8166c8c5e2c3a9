// imprinted_current: electrodes imprinted on the scalp (their scalp nodes fixed, no electrode
// tetrahedra), and what scaleGradient's contact-face measure reads for them.
//
// In:  --mesh PREFIX (TetGen text), --sigma FILE (one conductivity per label), --work DIR,
//      --radius MM; electrodes at 45 degrees either side of +z in the x-z plane, at +1 V and -1 V.
// Out: one line: contact triangles of the two electrodes; the current the fixed scalp nodes
//      deliver into the head (mA, unscaled: the rows of K phi over each electrode's nodes); what
//      the contact-face measure reads for it (mA, from the owning head tetrahedra); their ratio;
//      and the factor by which scaleGradient then scales the potentials for 1 mA, against the
//      factor that would make the head carry 1 mA.
#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>

#include "bench_options.hpp"
#include "current_scaling.hpp"
#include "electrode_bundle.hpp"
#include "face_table.hpp"
#include "field_results.hpp"
#include "pipeline.hpp"
#include "run_inputs.hpp"
#include "scalp_faces_file.hpp"
#include "text_tables.hpp"
#include "tool_process.hpp"

using namespace head_driver;
using namespace mesh_common;
namespace fs = std::filesystem;

namespace {

void run(const fs::path& work, const std::string& tool) {
  if (run_tool_process(own_bin_dir(), tool, work).status != 0) throw std::runtime_error(tool + " failed, see its log");
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const BenchOptions o(argc, argv, {"--mesh", "--sigma", "--work", "--radius"});
    const std::string mesh = o.text("--mesh");
    const double radius = o.number("--radius", 8);
    const fs::path work = fs::absolute(o.text("--work"));
    fs::create_directories(work);
    const RunFileNames names;
    // 1. The head-mesh tools.
    write_filelist(work, names);
    fs::copy_file(mesh + ".node", work / names.node_file, fs::copy_options::overwrite_existing);
    fs::copy_file(mesh + ".ele", work / names.ele_file, fs::copy_options::overwrite_existing);
    const std::vector<double> sigma = read_conductivity_table(o.text("--sigma"));
    write_counted_values(work / names.conductivity_table, sigma);
    for (const char* tool : {"convertMesh", "findSurfaces", "buildPattern", "assembleStiffness"}) run(work, tool);
    const VolumeMesh head = read_mesh_file(work / names.mesh_file, MeshParts::with_regions, MeshOpen::must_exist);
    const SurfaceFile surfaces = read_surface_file(work / names.surface_file);
    std::vector<Triangle> scalp;
    for (size_t t = 0; t < size_t(surfaces.scalp.m); ++t)
      scalp.push_back({surfaces.scalp.global_node_ids[surfaces.scalp.tri_nodes[3 * t] - 1],
                       surfaces.scalp.global_node_ids[surfaces.scalp.tri_nodes[3 * t + 1] - 1],
                       surfaces.scalp.global_node_ids[surfaces.scalp.tri_nodes[3 * t + 2] - 1]});
    const std::vector<std::vector<Triangle>> discs =
        disc_electrodes({{1, 0, 1}, {-1, 0, 1}}, radius)(head, scalp);
    // 2. Each disc triangle with the head tetrahedron it is a face of; its nodes fixed.
    std::map<FaceNodes, int32_t> owner;
    for (int32_t e = 1; e <= head.ne; ++e)
      for (const auto& f : tet_face_table)
        owner[ascending({head.corner(e, f[0]), head.corner(e, f[1]), head.corner(e, f[2])})] = e;
    std::vector<std::vector<OwnedFace>> faces(2);
    std::vector<std::vector<int32_t>> fixed(2);
    for (size_t k = 0; k < 2; ++k) {
      for (const Triangle& t : discs[k]) {
        faces[k].push_back({{t[0], t[1], t[2]}, owner.at(ascending(t))});
        for (int32_t n : t)
          if (std::find(fixed[k].begin(), fixed[k].end(), n) == fixed[k].end()) fixed[k].push_back(n);
      }
    }
    // 3. Bundle: the head mesh itself, nothing assembled anew.
    ElectrodeBundle bundle;
    bundle.updated_mesh = head;
    set_electrode_faces(bundle, faces);
    write_electrode_bundle(work / names.electrode_bundle_file, bundle);
    write_potential_tables(work / names.electrode_potential_table, work / names.dirichlet_node_table, fixed, {1.0, -1.0});
    write_current_file(work / "ele_size.txt", radius, 1.0);
    run(work, "solvePotential");
    const std::vector<double> phi = read_potential_file(work / names.potential_file, head.nn);
    // 4. Delivered current and the measure, then scaleGradient's factor.
    const VolumeMesh in_metres = scaled_mesh(head);
    double delivered[2], measured[2];
    for (int k = 0; k < 2; ++k) {
      delivered[k] = terminal_current(in_metres, phi, sigma, fixed[k], 1, head.ne);
      measured[k] = measured_current(in_metres, sigma, phi, faces[k]);
    }
    run(work, "scaleGradient");
    const std::vector<double> scaled = read_potential_file(work / names.potential_file, head.nn);
    const double factor = scaled[fixed[0][0] - 1] / phi[fixed[0][0] - 1];
    // 1 mA is ele_size.txt's 1.0 times the coordinate scale, in amperes.
    const double right = coordinate_scale / (0.5 * (delivered[0] - delivered[1]));
    std::printf("tets %d radius %g contacts %zu %zu delivered_mA %.4f %.4f measured_mA %.4f %.4f "
                "measured/delivered %.3f factor %.3f right_factor %.3f\n",
                head.ne, radius, faces[0].size(), faces[1].size(), delivered[0] * 1e3, delivered[1] * 1e3,
                measured[0] * 1e3, measured[1] * 1e3, (measured[0] + measured[1]) / (delivered[0] - delivered[1]),
                factor, right);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "imprinted_current: %s\n", e.what());
    return 1;
  }
}
