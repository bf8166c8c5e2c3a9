// Node list in order of first appearance and the parallel renumbering of the triangles.
#include "surface_numbering.hpp"

namespace mesh_common {

SurfaceMesh number_surface(const std::vector<int32_t>& triangles, const std::vector<double>& node_coords,
                           std::vector<int32_t>& position) {
  SurfaceMesh s;
  // Node list: each node once, in order of first appearance; position[v] is its 1-based place.
  std::vector<int32_t> list;
  for (int32_t v : triangles)
    if (position[v] == 0) {
      list.push_back(v);
      position[v] = static_cast<int32_t>(list.size());
    }
  const int64_t n = static_cast<int64_t>(list.size());
  const int64_t m = static_cast<int64_t>(triangles.size() / 3);
  s.n = static_cast<int32_t>(n);
  s.m = static_cast<int32_t>(m);
  s.coords.resize(3 * n);
  for (int64_t p = 0; p < n; ++p)
    for (int r = 0; r < 3; ++r) s.coords[3 * p + r] = node_coords[3 * (int64_t{list[p]} - 1) + r];
  // Renumbering: triangle t writes only its own corners.
  s.tri_nodes.resize(3 * m);
  const int32_t* tri = triangles.data();
  const int32_t* pos = position.data();
  int32_t* out = s.tri_nodes.data();
#pragma omp parallel for schedule(static)
  for (int64_t t = 0; t < m; ++t)
    for (int r = 0; r < 3; ++r) out[3 * t + r] = pos[tri[3 * t + r]];
  for (int32_t v : list) position[v] = 0;
  s.global_node_ids = std::move(list);
  return s;
}

}  // namespace mesh_common
