// Element geometry and the mesh orientation rule.
#include "element_geometry.hpp"

namespace mesh_common {

TetGeometry compute_element_geometry(const double p[12]) {
  const double x1 = p[0], y1 = p[1], z1 = p[2];
  const double x2 = p[3], y2 = p[4], z2 = p[5];
  const double x3 = p[6], y3 = p[7], z3 = p[8];
  const double x4 = p[9], y4 = p[10], z4 = p[11];
  TetGeometry g;
  g.b[0] = y2 * (z3 - z4) + y3 * (z4 - z2) + y4 * (z2 - z3);
  g.b[1] = y1 * (z4 - z3) + y3 * (z1 - z4) + y4 * (z3 - z1);
  g.b[2] = y1 * (z2 - z4) + y2 * (z4 - z1) + y4 * (z1 - z2);
  g.b[3] = y1 * (z3 - z2) + y2 * (z1 - z3) + y3 * (z2 - z1);
  g.c[0] = x2 * (z4 - z3) + x3 * (z2 - z4) + x4 * (z3 - z2);
  g.c[1] = x1 * (z3 - z4) + x3 * (z4 - z1) + x4 * (z1 - z3);
  g.c[2] = x1 * (z4 - z2) + x2 * (z1 - z4) + x4 * (z2 - z1);
  g.c[3] = x1 * (z2 - z3) + x2 * (z3 - z1) + x3 * (z1 - z2);
  g.d[0] = x2 * (y3 - y4) + x3 * (y4 - y2) + x4 * (y2 - y3);
  g.d[1] = x1 * (y4 - y3) + x3 * (y1 - y4) + x4 * (y3 - y1);
  g.d[2] = x1 * (y2 - y4) + x2 * (y4 - y1) + x4 * (y1 - y2);
  g.d[3] = x1 * (y3 - y2) + x2 * (y1 - y3) + x3 * (y2 - y1);
  g.vol = (x1 * g.b[0] + x2 * g.b[1] + x3 * g.b[2] + x4 * g.b[3]) / 6.0;
  return g;
}

void element_matrix_upper(const TetGeometry& g, double sigma, double ke[10]) {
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
  o.sign = positive > negative ? 1 : -1;
  return o;
}

MeshOrientation mesh_orientation(std::span<const double> coords, std::span<const int32_t> tet_nodes) {
  int64_t negative = 0, positive = 0;
  const size_t ne = tet_nodes.size() / 4;
#pragma omp parallel for schedule(static) reduction(+ : negative, positive)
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
