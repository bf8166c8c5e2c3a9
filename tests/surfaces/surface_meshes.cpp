// Mesh builders for the surface tests.
#include "surface_meshes.hpp"

#include <algorithm>
#include <array>
#include <numeric>
#include <random>

#include "tool_run.hpp"

namespace surface_tests {

using mesh_common::VolumeMesh;

VolumeMesh small_mesh(int32_t nn, const std::vector<std::vector<int32_t>>& tets,
                      const std::vector<int32_t>& labels) {
  VolumeMesh m;
  m.nn = nn;
  m.ne = static_cast<int32_t>(tets.size());
  for (int32_t k = 1; k <= nn; ++k) {
    const double x = k;
    m.node_coords.insert(m.node_coords.end(), {x / 7, x * x / 7, x * x * x / 7});
  }
  for (const auto& t : tets) m.tet_nodes.insert(m.tet_nodes.end(), t.begin(), t.end());
  m.tet_region = labels;
  return m;
}

VolumeMesh grid_mesh(int n, const std::function<int32_t(int, int, int)>& label, unsigned seed) {
  const int p = n + 1;
  auto node = [p](int i, int j, int k) { return 1 + i + p * (j + p * k); };
  VolumeMesh m;
  m.nn = p * p * p;
  for (int k = 0; k < p; ++k)
    for (int j = 0; j < p; ++j)
      for (int i = 0; i < p; ++i) m.node_coords.insert(m.node_coords.end(), {1.0 * i, 1.0 * j, 1.0 * k});
  // Six tetrahedra per cube: paths from corner (0,0,0) to (1,1,1) along the three axes.
  const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  std::vector<std::array<int32_t, 4>> tets;
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
        for (const auto& pm : perms) {
          std::array<int, 3> c = {i, j, k};
          std::array<int32_t, 4> t;
          t[0] = node(c[0], c[1], c[2]);
          for (int s = 0; s < 3; ++s) {
            ++c[pm[s]];
            t[s + 1] = node(c[0], c[1], c[2]);
          }
          tets.push_back(t);
          m.tet_region.push_back(label(i, j, k));
        }
  if (seed != 0) {
    std::mt19937 rng(seed);
    std::vector<int32_t> renum(m.nn);
    std::iota(renum.begin(), renum.end(), 1);
    std::shuffle(renum.begin(), renum.end(), rng);
    std::vector<double> coords(m.node_coords.size());
    for (int32_t v = 1; v <= m.nn; ++v)
      for (int r = 0; r < 3; ++r) coords[3 * (renum[v - 1] - 1) + r] = m.node_coords[3 * (v - 1) + r];
    m.node_coords = coords;
    std::vector<size_t> order(tets.size());
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<int32_t> labels(tets.size());
    for (size_t e = 0; e < order.size(); ++e) {
      std::array<int32_t, 4> t = tets[order[e]];
      for (auto& v : t) v = renum[v - 1];
      std::shuffle(t.begin(), t.end(), rng);
      m.tet_nodes.insert(m.tet_nodes.end(), t.begin(), t.end());
      labels[e] = m.tet_region[order[e]];
    }
    m.tet_region = labels;
  } else {
    for (const auto& t : tets) m.tet_nodes.insert(m.tet_nodes.end(), t.begin(), t.end());
  }
  m.ne = static_cast<int32_t>(tets.size());
  return m;
}

VolumeMesh shell_mesh(int n, unsigned seed) {
  auto in_box = [n](int lo, int i, int j, int k) {
    const int hi = n - 1 - lo;
    return i >= lo && i <= hi && j >= lo && j <= hi && k >= lo && k <= hi;
  };
  return grid_mesh(
      n, [&](int i, int j, int k) { return in_box(2, i, j, k) && !in_box(3, i, j, k) ? 4 : 3; }, seed);
}

void save_mesh(const std::filesystem::path& path, const VolumeMesh& mesh) {
  test_support::Bytes b;
  b.i32(mesh.nn).i32(mesh.ne).f64s(mesh.node_coords).i32s(mesh.tet_nodes).i32s(mesh.tet_region);
  b.save(path);
}

}  // namespace surface_tests
