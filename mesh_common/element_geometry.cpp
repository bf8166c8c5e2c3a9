// Element geometry and the mesh orientation rule.
#include "element_geometry.hpp"

namespace mesh_common {

void element_matrix_upper(const TetGeometry& g, double sigma, double ke[10]) {
  // f keeps the sign of V, so a right-handed tetrahedron (V < 0) yields the negated matrix.
  const double f = (sigma / g.vol) / 36.0;
  for (int k = 0; k < 10; ++k) {
    const int i = upper_pair_i[k], j = upper_pair_j[k];
    ke[k] = ((g.b[i] * g.b[j] + g.c[i] * g.c[j]) + g.d[i] * g.d[j]) * f;
  }
}

MeshOrientation mesh_orientation_from_volumes(std::span<const double> vol) {
  int64_t negative = 0, positive = 0;
  for (double v : vol) {
    if (v < 0) ++negative;
    else if (v > 0) ++positive;
  }
  MeshOrientation o;
  // A tie, an empty span or all-degenerate volumes give -1; for example, 2 negative and 2 positive
  // volumes give -1.
  o.sign = positive > negative ? 1 : -1;
  return o;
}

MeshOrientation mesh_orientation(std::span<const double> coords, std::span<const int32_t> tet_nodes) {
  int64_t negative = 0, positive = 0;
  // Corners past the last full group of four are ignored.
  const size_t ne = tet_nodes.size() / 4;
#pragma omp parallel for schedule(static) reduction(+ : negative, positive)
  // The reduction sums the counts, so the number of threads cannot change the result.
  for (size_t e = 0; e < ne; ++e) {
    const double v = tet_geometry(coords, &tet_nodes[4 * e]).vol;
    if (v < 0) ++negative;
    else if (v > 0) ++positive;
  }
  MeshOrientation o;
  o.sign = positive > negative ? 1 : -1;
  return o;
}

}  // namespace mesh_common
