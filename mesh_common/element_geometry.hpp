// Geometry of a linear tetrahedron: signed volume and shape-function gradient coefficients.
//
// In:  the four corner points P1..P4 in the stored corner order.
// Out: V = -(P2-P1).((P3-P1)x(P4-P1))/6 (signed, never made absolute) and the cofactors
//      (b_k, c_k, d_k) = 6V grad(lambda_k), so that the element conduction matrix is
//      sigma V grad(lambda_i).grad(lambda_j) = (b_i b_j + c_i c_j + d_i d_j) (sigma / V) / 36.
// A right-handed tetrahedron ((P2-P1).((P3-P1)x(P4-P1)) > 0) has V < 0.
#pragma once

#include <cstdint>
#include <span>

namespace mesh_common {

struct TetGeometry {
  double vol;
  double b[4], c[4], d[4];
};

// Corner k's coordinates are p[3k], p[3k+1], p[3k+2]. Defined here so that per-tetrahedron
// loops in other files can inline it.
inline TetGeometry compute_element_geometry(const double p[12]) {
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

// Geometry of the tetrahedron with 1-based corner numbers `corners` in a 3 x n coordinate array.
inline TetGeometry tet_geometry(std::span<const double> coords, const int32_t corners[4]) {
  double p[12];
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j < 3; ++j) p[3 * k + j] = coords[3 * static_cast<size_t>(corners[k] - 1) + j];
  return compute_element_geometry(p);
}

// Element matrix entries (i <= j) in the order (1,1),(1,2),(1,3),(1,4),(2,2),(2,3),(2,4),
// (3,3),(3,4),(4,4): ((b_i b_j + c_i c_j) + d_i d_j) * f with f = (sigma / V) / 36.
void element_matrix_upper(const TetGeometry& g, double sigma, double ke[10]);
// The (i, j) pairs (0-based corner positions) of element_matrix_upper's entries.
inline constexpr int upper_pair_i[10] = {0, 0, 0, 0, 1, 1, 1, 2, 2, 3};
inline constexpr int upper_pair_j[10] = {0, 1, 2, 3, 1, 2, 3, 2, 3, 3};

// Orientation rule for meshes whose tetrahedra are not all listed with the same handedness.
// The mesh's sign is the sign of V shared by the majority of its non-degenerate tetrahedra
// (-1, right-handed, on a tie). A tetrahedron whose V has the other sign contributes its
// element matrix negated, so every element enters with the majority's sign; for a
// consistently oriented mesh nothing changes. Degenerate tetrahedra (V = 0) are left alone.
struct MeshOrientation {
  int sign = -1;  // sign of V of the majority
  // Factor (+1 or -1) by which a tetrahedron of signed volume v is multiplied.
  double factor(double v) const { return (v > 0 && sign < 0) || (v < 0 && sign > 0) ? -1.0 : 1.0; }
};

// Majority orientation over the tetrahedra (4 x ne corners, 1-based) of a mesh.
MeshOrientation mesh_orientation(std::span<const double> coords, std::span<const int32_t> tet_nodes);
// Majority orientation from precomputed signed volumes.
MeshOrientation mesh_orientation_from_volumes(std::span<const double> vol);

}  // namespace mesh_common
