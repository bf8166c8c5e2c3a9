// The parallel element-geometry loop.
#include "shape_functions.hpp"

namespace mesh_common {

ElementGeometry::ElementGeometry(size_t n)
    : ne(n),
      b(std::make_unique_for_overwrite<double[]>(4 * n)),
      c(std::make_unique_for_overwrite<double[]>(4 * n)),
      d(std::make_unique_for_overwrite<double[]>(4 * n)),
      vol(std::make_unique_for_overwrite<double[]>(n)) {}

void GETSHAPEFUNCTION(std::span<const double> node_coords, std::span<const int32_t> tet_nodes,
                      size_t first, size_t count, ElementGeometry& out) {
  const int64_t ne = static_cast<int64_t>(count);
  const int32_t* const corners = tet_nodes.data() + 4 * first;
  double* const vol = out.vol.get();
  double* const b = out.b.get();
  double* const c = out.c.get();
  double* const d = out.d.get();
#pragma omp parallel for schedule(static)
  for (int64_t e = 0; e < ne; ++e) {
    const TetGeometry t = tet_geometry(node_coords, corners + 4 * e);
    vol[e] = t.vol;
    for (int k = 0; k < 4; ++k) {
      b[4 * e + k] = t.b[k];
      c[4 * e + k] = t.c[k];
      d[4 * e + k] = t.d[k];
    }
  }
}

ElementGeometry GETSHAPEFUNCTION(std::span<const double> node_coords,
                                 std::span<const int32_t> tet_nodes) {
  ElementGeometry g(tet_nodes.size() / 4);
  GETSHAPEFUNCTION(node_coords, tet_nodes, 0, g.ne, g);
  return g;
}

}  // namespace mesh_common
