// Electric field and current density of a potential on a tetrahedral mesh.
//
// In:  the mesh (coordinates in the solver's unit, 1-based corners, region labels), the
//      conductivity of each region label, and one potential per node.
// Out: per tetrahedron E = -grad(phi) of the linear interpolant and J = sigma E; per node the
//      plain mean of E and of J over the tetrahedra that have the node as a corner (each
//      tetrahedron counts once per corner, unweighted), and the lengths of the two means.
//      A node that no tetrahedron names has the mean 0/0: NaN vectors and magnitudes.
//
// Corners and labels must be in range (the caller checks them once when it reads its inputs).
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "volume_mesh.hpp"

namespace mesh_common {

struct TetField {
  double efield[3];   // E, components x y z
  double current[3];  // J = sigma E
};

// E and J of 1-based tetrahedron e: E_i = (sum_k cof_i(k) phi(n_k) / V) / -6.0, with V and the
// cofactors of the element geometry, so the result does not depend on the corner order.
TetField tet_field(const VolumeMesh& mesh, std::span<const double> sigma_by_region,
                   std::span<const double> node_potential, size_t e);

// Nodal means of E and J and their lengths. The two means of a node sit side by side (six
// values: Ex Ey Ez Jx Jy Jz), so that scattering a tetrahedron onto a corner touches one place.
struct NodalField {
  std::vector<double> node_means;        // 6 x N
  std::vector<double> node_efield_abs;   // N
  std::vector<double> node_current_abs;  // N

  // Mean E and mean J of 1-based node n (three components each).
  const double* node_efield(size_t n) const { return &node_means[6 * (n - 1)]; }
  const double* node_current(size_t n) const { return &node_means[6 * (n - 1) + 3]; }
};

// One pass over the tetrahedra (each one's E and J scattered onto its four corners in stored
// order) and one over the nodes (means and lengths). The per-tetrahedron values are not kept:
// tet_field gives any of them again, bit for bit.
NodalField compute_field(const VolumeMesh& mesh, std::span<const double> sigma_by_region,
                         std::span<const double> node_potential);

}  // namespace mesh_common
