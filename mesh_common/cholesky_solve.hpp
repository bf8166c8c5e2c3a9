// Sparse Cholesky solve of a symmetric positive definite block with CHOLMOD (supernodal,
// METIS ordering) on OpenBLAS's OpenMP build; built as a shared library of its own, which a
// solver tool loads only once OpenBLAS's start-up settings are made (see solver_library.hpp).
//
// In:  the block as its lower triangle by columns (0-based), the right-hand side, and the
//      thread count for a factorisation of a given cost.
// Out: the solution, refined by up to two steps while the relative residual max|b - Ax| / max|b|
//      exceeds 1e-12, or a failure code: -1 the block is not positive definite, -2 out of
//      memory, -3 anything else, including a non-finite solution or a relative residual above
//      1e-8; for -3 also the reason, as one line of text, and for -2 when the factor was refused
//      before it was made (what it needs and what is left).
//
// Threads: the count chosen for the factorisation caps every thread of it, OpenBLAS's and the
// parallel loops CHOLMOD runs with a fixed team size of its own; OpenMP's dynamic adjustment is
// switched off for the solve, since OpenBLAS's threads wait for every thread they asked for.
// Memory: once the analysis has sized the factor, the caller's check may refuse it (-2) before
// its values are allocated. OpenBLAS maps a 128 MB buffer per thread and one for the calling
// thread and retries a failed mapping for ever; the buffers are mapped before the
// factorisation, and only after a check that they fit beside the factor (fewer threads when
// not; out of memory when even the calling thread's buffer does not fit).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mesh_common {

// A symmetric block as its lower triangle by columns, 0-based (the upper rows of the system
// read as columns).
struct SymmetricBlock {
  int64_t n = 0;
  std::vector<int64_t> p;  // n + 1 column starts
  std::vector<int64_t> i;  // row of each entry
  std::vector<double> x;   // value of each entry
};

struct CholeskyOutcome {
  int status = 0;      // 0, -1, -2 or -3 as above
  std::string reason;  // what failed, for -3; for -2 when the factor was refused
  std::vector<double> x;
  double relative_residual = 0.0;
  int refinement_steps = 0;
  int threads = 0;               // threads of the factorisation
  double factor_bytes = 0;       // values and indices of the factor
  double solver_peak_bytes = 0;  // the most CHOLMOD held at any time
  double factor_flops = 0;       // floating-point operations of the factorisation
  double analyse_seconds = 0;
  double factor_seconds = 0;
};

// Threads wanted for a factorisation of `flops` floating-point operations (at least 1).
using FactorThreadChoice = std::function<int(double flops)>;
// Why a factor whose numeric part takes `bytes` cannot be made now; empty when it can.
using FactorRoomCheck = std::function<std::string(double bytes)>;

CholeskyOutcome cholesky_solve(const SymmetricBlock& a, const std::vector<double>& b,
                               const FactorThreadChoice& threads, const FactorRoomCheck& room = {});

// The library's entry point, looked up by this name when the library is loaded at run time.
extern "C" void head_cholesky_solve(const SymmetricBlock& a, const std::vector<double>& b,
                                    const FactorThreadChoice& threads, const FactorRoomCheck& room,
                                    CholeskyOutcome& out);
using CholeskySolveEntry = void (*)(const SymmetricBlock&, const std::vector<double>&,
                                    const FactorThreadChoice&, const FactorRoomCheck&, CholeskyOutcome&);
inline constexpr const char* cholesky_solve_entry_name = "head_cholesky_solve";

}  // namespace mesh_common
