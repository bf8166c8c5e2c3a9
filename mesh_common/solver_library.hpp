// Loading the sparse solver library (cholesky_solve.hpp) at run time.
//
// In:  the library file beside the running program (libhead_sparse_solver.so).
// Out: its entry point, or a failure code (-2 out of memory, -3 anything else) and the reason.
//
// OpenBLAS starts when it is loaded: it reads its thread count from OMP_NUM_THREADS and maps a
// 128 MB buffer per thread, retrying a failed mapping for ever. A program that linked it would
// do this before main, so a solver tool links it only through this library, loaded once the
// solve is due: with OMP_NUM_THREADS at 1 for the start-up (the factorisation sets its own
// count later; the variable is restored after loading), and only after a check that the
// start-up fits the address space left.
#pragma once

#include <string>

#include "cholesky_solve.hpp"

namespace mesh_common {

struct SolverLibrary {
  CholeskySolveEntry solve = nullptr;
  int status = 0;      // 0 when loaded, else -2 or -3
  std::string reason;  // why it was not loaded
};

// Loads the library on the first call; later calls return the same result.
const SolverLibrary& solver_library();

}  // namespace mesh_common
