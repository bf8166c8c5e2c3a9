// make_solver_inputs: two electrodes on a head mesh, for benchmarking solvePotential.
//
// In:  a run folder holding mesh.bin (the head mesh).
// Out: bundle.bin (the head mesh with two electrodes added: each a patch of about `patch_nodes`
//      scalp nodes extruded 3 mm outward, every prism cut into three tetrahedra of label 6),
//      potentials.txt (-1.0, 1.0) and dirichlet.txt (the outer nodes of electrode 1 by entry
//      1, those of electrode 2 by entry 2).
// Usage: make_solver_inputs RUN_DIR [PATCH_NODES]
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "electrode_bundle.hpp"
#include "volume_mesh.hpp"

using namespace mesh_common;

namespace {

using Face = std::array<int32_t, 3>;

// Faces that belong to one tetrahedron only (sorted corner triples).
std::vector<Face> boundary_faces(const VolumeMesh& m) {
  static const int fc[4][3] = {{0, 1, 2}, {1, 0, 3}, {0, 2, 3}, {1, 3, 2}};
  std::vector<uint64_t> keys;
  keys.reserve(4 * m.tets());
  for (size_t e = 0; e < m.tets(); ++e)
    for (const auto& f : fc) {
      Face t{m.tet_nodes[4 * e + f[0]], m.tet_nodes[4 * e + f[1]], m.tet_nodes[4 * e + f[2]]};
      std::sort(t.begin(), t.end());
      keys.push_back((uint64_t(t[0]) << 42) | (uint64_t(t[1]) << 21) | uint64_t(t[2]));
    }
  std::sort(keys.begin(), keys.end());
  std::vector<Face> out;
  for (size_t i = 0; i < keys.size();) {
    size_t j = i;
    while (j < keys.size() && keys[j] == keys[i]) ++j;
    if (j - i == 1) {
      const uint64_t k = keys[i];
      out.push_back({int32_t(k >> 42), int32_t((k >> 21) & 0x1fffff), int32_t(k & 0x1fffff)});
    }
    i = j;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_solver_inputs RUN_DIR [PATCH_NODES]\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  const size_t patch_nodes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1500;
  const VolumeMesh head = read_mesh_file(dir / "mesh.bin", MeshParts::with_regions, MeshOpen::must_exist);
  if (head.nn >= (1 << 21)) {
    std::fprintf(stderr, "mesh too large for the face keys\n");
    return 1;
  }
  const std::vector<Face> scalp = boundary_faces(head);
  std::vector<int32_t> scalp_nodes;
  for (const Face& f : scalp) scalp_nodes.insert(scalp_nodes.end(), f.begin(), f.end());
  std::sort(scalp_nodes.begin(), scalp_nodes.end());
  scalp_nodes.erase(std::unique(scalp_nodes.begin(), scalp_nodes.end()), scalp_nodes.end());
  double center[3] = {0, 0, 0};
  for (size_t n = 0; n < head.nodes(); ++n)
    for (int j = 0; j < 3; ++j) center[j] += head.node_coords[3 * n + j] / head.nodes();
  auto coord = [&](const VolumeMesh& m, int32_t n, int j) { return m.node_coords[3 * size_t(n - 1) + j]; };

  ElectrodeBundle bundle;
  VolumeMesh& m = bundle.updated_mesh;
  m = head;
  std::vector<std::vector<OwnedFace>> faces(2);
  std::vector<int32_t> outer[2];
  const double directions[2][3] = {{0, 0, 1}, {1, 0, 0}};
  for (int el = 0; el < 2; ++el) {
    // The scalp node furthest along the direction, and the patch_nodes scalp nodes nearest it.
    const double* d = directions[el];
    int32_t pole = scalp_nodes[0];
    auto along = [&](int32_t n) { return coord(head, n, 0) * d[0] + coord(head, n, 1) * d[1] + coord(head, n, 2) * d[2]; };
    for (int32_t n : scalp_nodes)
      if (along(n) > along(pole)) pole = n;
    auto dist2 = [&](int32_t n) {
      double s = 0;
      for (int j = 0; j < 3; ++j) s += (coord(head, n, j) - coord(head, pole, j)) * (coord(head, n, j) - coord(head, pole, j));
      return s;
    };
    std::vector<int32_t> near = scalp_nodes;
    const size_t k = std::min(patch_nodes, near.size()) - 1;
    std::nth_element(near.begin(), near.begin() + k, near.end(), [&](int32_t a, int32_t b) { return dist2(a) < dist2(b); });
    const double r2 = dist2(near[k]);
    // Extrude the patch: one new node above each of its nodes.
    std::vector<int32_t> top(head.nodes() + 1, 0);
    std::vector<Face> patch;
    for (const Face& f : scalp)
      if (dist2(f[0]) <= r2 && dist2(f[1]) <= r2 && dist2(f[2]) <= r2) patch.push_back(f);
    for (const Face& f : patch)
      for (int32_t n : f)
        if (!top[n]) {
          double v[3], len = 0;
          for (int j = 0; j < 3; ++j) {
            v[j] = coord(head, n, j) - center[j];
            len += v[j] * v[j];
          }
          len = std::sqrt(len);
          for (int j = 0; j < 3; ++j) m.node_coords.push_back(coord(head, n, j) + 3.0 * v[j] / len);
          top[n] = ++m.nn;
          outer[el].push_back(top[n]);
          bundle.update_node_list.push_back(top[n]);
        }
    // Each prism (a < b < c below, a' b' c' above) as three tetrahedra with matching diagonals.
    for (const Face& f : patch) {
      const int32_t a = f[0], b = f[1], c = f[2], a2 = top[a], b2 = top[b], c2 = top[c];
      const int32_t tets[3][4] = {{a, b, c, a2}, {b, c, a2, b2}, {c, a2, b2, c2}};
      for (const auto& t : tets) {
        m.tet_nodes.insert(m.tet_nodes.end(), t, t + 4);
        m.tet_region.push_back(6);
        ++m.ne;
      }
      faces[el].push_back(OwnedFace{{a2, b2, c2}, m.ne});
    }
    std::fprintf(stderr, "electrode %d: %zu faces, %zu outer nodes\n", el + 1, patch.size(), outer[el].size());
  }
  set_electrode_faces(bundle, faces);
  write_electrode_bundle(dir / "bundle.bin", bundle);
  std::ofstream(dir / "potentials.txt") << "2\n-1.0\n1.0\n";
  std::ofstream pairs(dir / "dirichlet.txt");
  pairs << outer[0].size() + outer[1].size() << "\n";
  for (int el = 0; el < 2; ++el)
    for (int32_t n : outer[el]) pairs << n << " " << -(el + 1) << "\n";
  return 0;
}
