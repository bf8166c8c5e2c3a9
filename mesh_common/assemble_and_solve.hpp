// The potential solver's last step: element patch, fixed potentials and the sparse solve.
//
// In:  the solver's inputs and the extended matrix of the mesh with electrodes.
// Out: the potential of every node of the mesh with electrodes. A part of the system that no
//      fixed node reaches ends the tool as a zero pivot (255) before any factorisation, with
//      one line on standard error naming the first such part (its node count, and its smallest
//      node with that node's coordinates); any
//      other failure of the solve ends it with the solver's failure line and status (nothing
//      is written).
#pragma once

#include <vector>

#include "csr_upper.hpp"
#include "solver_inputs.hpp"

namespace mesh_common {

std::vector<double> assemble_and_solve(const SolverInputs& inputs, CsrUpper&& extended_matrix,
                                       const SolverInputFiles& files);

}  // namespace mesh_common
