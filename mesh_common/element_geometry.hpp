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

// Corner k's coordinates are p[3k], p[3k+1], p[3k+2].
TetGeometry compute_element_geometry(const double p[12]);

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
