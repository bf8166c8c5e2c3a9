// Test meshes for the assembly.
#include "assembly_meshes.hpp"

#include <algorithm>
#include <array>
#include <random>
#include <utility>

namespace assembly_test {

using mesh_common::VolumeMesh;

// The four corners' 1-based node numbers select rows of the flat coordinate array; edges run from
// corner 0.
double triple_product(const VolumeMesh& mesh, size_t e) {
  std::array<std::array<double, 3>, 4> p;
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j < 3; ++j)
      p[k][j] = mesh.node_coords[3 * static_cast<size_t>(mesh.tet_nodes[4 * e + k] - 1) + j];
  double u[3], v[3], w[3];
  for (int j = 0; j < 3; ++j) {
    u[j] = p[1][j] - p[0][j];
    v[j] = p[2][j] - p[0][j];
    w[j] = p[3][j] - p[0][j];
  }
  // For unit_tet_mesh({1,2,3,4}), u = (1,0,0), v = (0,1,0) and w = (0,0,1) give 1 · (1·1 − 0·0) =
  // 1.
  return u[0] * (v[1] * w[2] - v[2] * w[1]) + u[1] * (v[2] * w[0] - v[0] * w[2]) +
         u[2] * (v[0] * w[1] - v[1] * w[0]);
}

// nn and ne are fixed at 4 and 1 whatever the corner list holds, so callers passing more corners
// set the counts themselves.
VolumeMesh unit_tet_mesh(std::vector<int32_t> corners, int32_t label, double scale) {
  VolumeMesh m;
  m.nn = 4;
  m.ne = 1;
  m.node_coords = {0, 0, 0, scale, 0, 0, 0, scale, 0, 0, 0, scale};
  m.tet_nodes = std::move(corners);
  m.tet_region = {label};
  return m;
}

VolumeMesh block_mesh(int n) {
  VolumeMesh m;
  const int side = n + 1;
  // 1-based with i varying fastest. For example, with side = 3, node(1,2,0) = 1 + 1 + 3·2 = 8.
  auto node = [side](int i, int j, int k) { return 1 + i + side * (j + side * k); };
  // The fixed seed makes the jittered coordinates the same in every run.
  std::mt19937 rng(12345);
  std::uniform_real_distribution<double> jitter(-1.0, 1.0);
  for (int k = 0; k < side; ++k)
    for (int j = 0; j < side; ++j)
      for (int i = 0; i < side; ++i) {
        m.node_coords.push_back(10.0 * i + jitter(rng));
        m.node_coords.push_back(10.0 * j + jitter(rng));
        m.node_coords.push_back(10.0 * k + jitter(rng));
      }
  m.nn = side * side * side;
  // Each cube: one tetrahedron per order in which the three axes are stepped from corner
  // (0,0,0) to corner (1,1,1).
  static constexpr int axis_orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2},
                                            {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
        for (const auto& order : axis_orders) {
          // The walk starts at the cube's low corner, and each of the three steps adds one node,
          // so every tetrahedron has four nodes and all six share the cube's main diagonal.
          int at[3] = {i, j, k};
          m.tet_nodes.push_back(node(at[0], at[1], at[2]));
          for (int axis : order) {
            ++at[axis];
            m.tet_nodes.push_back(node(at[0], at[1], at[2]));
          }
          // Layer labels: with n = 10, k = 0..3 gives 1, k = 4..6 gives (12..18)/10 + 1 = 2, and k
          // = 7..9 gives 3.
          m.tet_region.push_back(1 + (3 * k) / n);
        }
  m.ne = static_cast<int32_t>(m.tet_region.size());
  for (size_t e = 0; e < m.tet_region.size(); ++e)
    if (triple_product(m, e) < 0) exchange_corners(m, e, 0, 1);
  return m;
}

void exchange_corners(VolumeMesh& mesh, size_t e, int k1, int k2) {
  // e is 0-based, so the corners start at 4 * e.
  std::swap(mesh.tet_nodes[4 * e + k1], mesh.tet_nodes[4 * e + k2]);
}

}  // namespace assembly_test
