// Threads and start-up settings of the sparse direct solver (CHOLMOD on OpenBLAS's OpenMP build).
//
// In:  the process's environment, its CPU affinity mask and the processor's features.
// Out: the thread count of the factorisation, and at the start of a solver tool the environment
//      that OpenBLAS and OpenMP read when they are loaded: the tool runs itself once more with
//      the settings below added, each only where the user left the variable unset.
//
// Both libraries read these variables before main() runs, so setting them later has no effect:
//   OMP_WAIT_POLICY=PASSIVE  threads waiting at a barrier sleep instead of spinning, so that on
//                            a shared machine they do not take the cores of the threads they wait
//                            for;
//   OPENBLAS_CORETYPE        the AVX-512 kernels (SkylakeX) where the processor has AVX-512 F, DQ,
//                            BW, VL and CD; OpenBLAS 0.3.21 does not recognise every AVX-512
//                            processor by itself.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace mesh_common {

// Processors the process may run on: its CPU affinity mask (taskset, container limits).
int available_processors();

// BLAS threads used when neither OPENBLAS_NUM_THREADS nor OMP_NUM_THREADS is set: every
// processor the process may run on.
int default_blas_threads();

// Thread count of the factorisation: OPENBLAS_NUM_THREADS when set, else OMP_NUM_THREADS (its
// first entry), else the default. Values that are not a positive number count as unset.
int solver_thread_count(const char* openblas_num_threads, const char* omp_num_threads,
                        int default_threads);

// Applies the thread count of the factorisation to OpenBLAS and to OpenMP.
void set_solver_threads();

// Factorisations below 2e9 flops run on one thread unless a thread count was set.
void fit_threads_to_factor(double flops);

// One variable the solver tool adds to its environment at start-up.
struct EnvironmentSetting {
  std::string name;
  std::string value;
  bool operator==(const EnvironmentSetting&) const = default;
};

// The settings to add, given which variables are set (non-empty) and whether the processor has
// the AVX-512 subsets OpenBLAS's SkylakeX kernels use; a variable that is set is never added.
std::vector<EnvironmentSetting> solver_start_settings(const std::function<bool(const char*)>& is_set,
                                                      bool has_avx512);

// Whether the processor (and the operating system) supports AVX-512 F, DQ, BW, VL and CD.
bool processor_has_avx512();

// Called first in a solver tool's main(): when settings are missing, adds them and runs the
// same program again with the same arguments (once: a marker variable prevents a second time).
// Returns normally when nothing is missing or the program cannot be run again.
void start_solver_process();

}  // namespace mesh_common
