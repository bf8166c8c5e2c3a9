// make_field_inputs: synthetic inputs of scaleGradient from a converted head mesh.
//
// In:  a mesh_file (argument 1) and an output folder (argument 2).
// Out: in the folder: bundle.bin (the mesh unchanged as updated mesh, the scalp as bundle
//      surface, electrode 1 = the scalp triangles with centroid x > 80 mm, electrode 2 = those
//      with x < -80 mm, each with its owning tetrahedron), surface.bin (scalp, then the cortex
//      between labels 3 and 4), potential.bin (a smooth potential) and ele_size.txt.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <unordered_map>
#include <vector>

#include "electrode_bundle.hpp"
#include "surface_mesh.hpp"
#include "volume_mesh.hpp"

using namespace mesh_common;

namespace {

struct Face {
  uint64_t key;     // sorted node numbers, 21 bits each
  int32_t nodes[3]; // in face-table order of the owner
  int32_t owner;
};

// A surface block from triangles in volume-mesh node numbers (nodes by first appearance).
SurfaceMesh surface_of(const VolumeMesh& mesh, const std::vector<Face>& faces) {
  SurfaceMesh s;
  std::unordered_map<int32_t, int32_t> local;
  for (const Face& f : faces)
    for (int32_t g : f.nodes) {
      auto [it, added] = local.emplace(g, static_cast<int32_t>(local.size() + 1));
      if (added) {
        s.global_node_ids.push_back(g);
        for (int i = 0; i < 3; ++i) s.coords.push_back(mesh.node_coords[3 * static_cast<size_t>(g - 1) + i]);
      }
      s.tri_nodes.push_back(it->second);
    }
  s.n = static_cast<int32_t>(s.global_node_ids.size());
  s.m = static_cast<int32_t>(faces.size());
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_field_inputs MESH_FILE OUT_FOLDER\n");
    return 2;
  }
  const std::filesystem::path out = argv[2];
  const VolumeMesh mesh = read_mesh_file(argv[1], MeshParts::with_regions, MeshOpen::must_exist);
  if (mesh.nn >= (1 << 21)) {
    std::fprintf(stderr, "too many nodes for the face keys\n");
    return 1;
  }

  // All faces, sorted by their node sets: once = boundary, twice = interior.
  static const int table[4][3] = {{0, 1, 2}, {1, 0, 3}, {0, 2, 3}, {1, 3, 2}};
  std::vector<Face> faces;
  faces.reserve(4 * mesh.tets());
  for (size_t e = 1; e <= mesh.tets(); ++e)
    for (const auto& t : table) {
      Face f;
      for (int c = 0; c < 3; ++c) f.nodes[c] = mesh.corner(e, t[c]);
      int32_t s[3] = {f.nodes[0], f.nodes[1], f.nodes[2]};
      std::sort(s, s + 3);
      f.key = (static_cast<uint64_t>(s[0]) << 42) | (static_cast<uint64_t>(s[1]) << 21) | static_cast<uint64_t>(s[2]);
      f.owner = static_cast<int32_t>(e);
      faces.push_back(f);
    }
  std::sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) {
    return a.key != b.key ? a.key < b.key : a.owner < b.owner;
  });
  std::vector<Face> scalp, cortex;
  std::vector<std::vector<OwnedFace>> electrodes(2);
  for (size_t i = 0; i < faces.size();) {
    size_t j = i + 1;
    while (j < faces.size() && faces[j].key == faces[i].key) ++j;
    if (j == i + 1) {
      const Face& f = faces[i];
      scalp.push_back(f);
      double cx = 0;
      for (int32_t g : f.nodes) cx += mesh.node_coords[3 * static_cast<size_t>(g - 1)] / 3;
      if (cx > 80.0 || cx < -80.0)
        electrodes[cx > 0 ? 0 : 1].push_back(OwnedFace{{f.nodes[0], f.nodes[1], f.nodes[2]}, f.owner});
    } else if (j == i + 2) {
      const int32_t la = mesh.tet_region[static_cast<size_t>(faces[i].owner - 1)];
      const int32_t lb = mesh.tet_region[static_cast<size_t>(faces[i + 1].owner - 1)];
      if ((la == 3 && lb == 4) || (la == 4 && lb == 3)) cortex.push_back(faces[i]);
    }
    i = j;
  }
  faces = {};

  SurfaceFile surfaces{surface_of(mesh, scalp), surface_of(mesh, cortex)};
  ElectrodeBundle bundle;
  bundle.bundle_surface = surfaces.scalp;
  bundle.updated_mesh = mesh;
  set_electrode_faces(bundle, electrodes);
  write_electrode_bundle(out / "bundle.bin", bundle);
  write_surface_file(out / "surface.bin", surfaces);

  std::vector<double> phi(mesh.nodes());
  for (size_t n = 0; n < phi.size(); ++n) {
    const double x = mesh.node_coords[3 * n], y = mesh.node_coords[3 * n + 1], z = mesh.node_coords[3 * n + 2];
    phi[n] = 0.01 * x + 5e-5 * x * y - 2e-5 * z * z;
  }
  write_potential_file(out / "potential.bin", phi);
  std::ofstream(out / "ele_size.txt") << "10.0 1.0\n";
  std::printf("%d nodes, %d tetrahedra; scalp %d triangles, cortex %d nodes; electrodes %zu and %zu triangles\n",
              mesh.nn, mesh.ne, surfaces.scalp.m, surfaces.cortex.n, electrodes[0].size(), electrodes[1].size());
  return 0;
}
