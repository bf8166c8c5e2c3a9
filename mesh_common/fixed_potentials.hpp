// Imposes the fixed electrode potentials on the extended matrix by symmetric elimination.
//
// In:  the patched matrix, the pairs (node n, minus index k) in file order and the potential
//      table. Pair b with d = electrode_potentials(k): diagonal of n set to 1.0; every entry
//      (r, n) above the diagonal, rows r ascending, moves into the right-hand side as
//      rhs(r) = a*d + rhs(r) and is cleared; then every entry (n, j) after the diagonal, in row
//      order, as rhs(j) = d*a + rhs(j), cleared; finally rhs(n) = -d.
// Out: the right-hand side (zero where nothing moved into it); the matrix with each fixed
//      node's row and column reduced to its diagonal 1.0. A node fixed twice takes the later value
//      (the solver's input check lets a node be listed twice only with one potential).
// The entries of the fixed columns are found from one pass over the pattern.
#pragma once

#include <span>
#include <vector>

#include "csr_upper.hpp"
#include "fixed_potential_tables.hpp"

namespace mesh_common {

std::vector<double> impose_fixed_potentials(CsrUpper& matrix, std::span<const FixedNodePair> pairs,
                                            std::span<const double> electrode_potentials);

}  // namespace mesh_common
