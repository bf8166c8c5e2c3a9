// Sparse direct solve of the potential system: the rows that need it are factored by the solver
// library (cholesky_solve.hpp, loaded at run time), the others are solved directly.
//
// In:  the upper triangle of the symmetric system after the fixed potentials were imposed,
//      its right-hand side, a flag per node that is fixed, and the head mesh's orientation
//      sign (the sign of the conduction entries).
// Out: the solution per node, or a failure code. Fixed rows hold only their diagonal 1.0 and
//      are solved directly (x = b); rows that are entirely zero with a zero right-hand side
//      (nodes no conducting tetrahedron touches) get 0; the remaining block, multiplied by
//      the orientation sign, is positive definite for a sound system and is factored.
// Failure codes: -1 the block is not positive definite ("Zero Pivot detected"), -2 out of
// memory (with its reason when the factor is refused because the memory left cannot hold it:
// what it needs and what the job's cgroup or the machine leaves), -3 anything else, including
// a non-finite matrix entry, right-hand side or solution, or a relative residual
// max|b - Ax| / max|b| above 1e-8, always with its reason (one line of text, printed on
// standard error when the tool ends); -5 a system without rows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "csr_upper.hpp"
#include "cholesky_solve.hpp"
#include "memory_room.hpp"

namespace mesh_common {

struct SparseSolveResult {
  int status = 0;                  // 0, or one of the failure codes above
  std::string reason;              // what failed, for -3 and a refused factor
  std::vector<double> x;           // the solution (when status is 0)
  double relative_residual = 0.0;  // of the factored block
  int64_t block_rows = 0;          // rows handed to the factorisation
};

// Name of the solver, used in failure lines.
inline constexpr std::string_view sparse_solver_name = "CHOLMOD";

// The rows of the system that need the factorisation and their right-hand side (both
// multiplied by the orientation sign); the other rows' solution is filled in `x`.
struct SplitSystem {
  SymmetricBlock block;
  std::vector<double> block_rhs;
  std::vector<int64_t> block_node;  // 0-based node of each block row
  std::vector<double> x;            // solution of the directly solved rows
};
SplitSystem split_potential_system(CsrUpper&& matrix, const std::vector<double>& rhs,
                                   const std::vector<uint8_t>& fixed, int orientation_sign);

// Why a factor of `bytes` cannot be made with `room` left ("the factor needs 1.4 GB, the memory
// limit of the job's cgroup leaves 0.31 GB"); empty when it fits or no room is known.
std::string factor_room_refusal(double bytes, const MemoryRoom& room);

// Solves the block with the solver library (loaded on the first call), the threads this
// process may use and a factor the memory left can hold; a library that cannot be loaded gives its failure code (-2 when the address
// space cannot hold it; otherwise -3, with the reason).
CholeskyOutcome solve_block(const SymmetricBlock& block, const std::vector<double>& rhs);

// Solves the system; consumes the matrix (its memory is released once the block is copied).
SparseSolveResult solve_potential_system(CsrUpper&& matrix, const std::vector<double>& rhs,
                                         const std::vector<uint8_t>& fixed, int orientation_sign);

// The message text of a failure code.
std::string_view solver_failure_text(int status);
// Prints the reason, when there is one, as one line on standard error and "<solver>-Error,
// <text>" on standard output, and ends the process with 256 + status.
[[noreturn]] void end_with_solver_failure(int status, std::string_view reason = {});

}  // namespace mesh_common
