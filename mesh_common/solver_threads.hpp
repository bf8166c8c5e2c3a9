// Threads and start-up settings of the sparse direct solver (CHOLMOD on OpenBLAS's OpenMP build).
//
// In:  the process's environment, its CPU affinity mask and the processor's features.
// Out: the thread count of the factorisation, and at the start of a solver tool the environment
//      that OpenMP reads when it is loaded: the tool runs itself once more with a short spin
//      (GOMP_SPINCOUNT) when the user set neither OMP_WAIT_POLICY nor GOMP_SPINCOUNT, so that a
//      thread waiting at a barrier spins briefly and then sleeps: it neither pays a sleep and
//      wake-up at every one of the factorisation's many short BLAS calls, nor, on a shared
//      machine, keeps the core of a thread it waits for. OpenBLAS's core type is left to OpenBLAS (0.3.21 picks AVX-512
//      kernels on AVX-512 processors by itself) or to the user's OPENBLAS_CORETYPE.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace mesh_common {

// Processors the process may run on: its CPU affinity mask (taskset, container limits).
int available_processors();

// BLAS threads used when neither OPENBLAS_NUM_THREADS nor OMP_NUM_THREADS is set: half the
// processors the process may run on (at least one). The factorisation's threads synchronise
// inside every BLAS call, so one thread that another process holds off its core holds up all
// of them; with half the processors a second solve or other work still finds cores, and on an
// 8-core machine all eight threads were no faster than four even when it was quiet.
int default_blas_threads();

// Thread count of the factorisation: OPENBLAS_NUM_THREADS when set, else OMP_NUM_THREADS (its
// first entry), else the default. Values that are not a positive number count as unset.
int solver_thread_count(const char* openblas_num_threads, const char* omp_num_threads,
                        int default_threads);

// Applies the thread count of the factorisation to OpenBLAS and to OpenMP.
void set_solver_threads();

// Tasks of other processes ready to run now: /proc/loadavg's count of running tasks less the
// one reading it, the median of a few samples over about 50 ms; 0 when it cannot be read.
int other_running_tasks();

// Threads for a factorisation while `others` tasks of other processes want to run: the cores
// they leave free, at least one and at most `threads`. Threads of a factorisation wait for each
// other inside every BLAS call, so a thread that shares its core holds up all of them; a solve
// beside a CPU-bound task on every core runs faster on one thread than on four.
int threads_beside(int threads, int available, int others);

// Before the factorisation, when no thread count was set: one thread below 2e9 flops (more only
// add start-up), else the default fitted to the cores other processes leave free.
void fit_threads_to_factor(double flops);

// Spins of a waiting OpenMP thread before it sleeps. Measured on the 1M-tetrahedron bench
// system (8 cores, median wall s, alone / beside a busy loop on every core): OpenMP's own
// 300000 spins 6.6 / 46; passive waiting (no spin) 8.1 / 21; 30000 spins 6.5 / 18.
inline constexpr int solver_spin_count = 30000;

// One variable the solver tool adds to its environment at start-up.
struct EnvironmentSetting {
  std::string name;
  std::string value;
  bool operator==(const EnvironmentSetting&) const = default;
};

// The settings to add, given which variables are set (non-empty); a variable that is set is
// never added.
std::vector<EnvironmentSetting> solver_start_settings(const std::function<bool(const char*)>& is_set);

// Called first in a solver tool's main(): when settings are missing, adds them and runs the
// same program again with the same arguments (once: a marker variable prevents a second time).
// Returns normally when nothing is missing or the program cannot be run again.
void start_solver_process();

}  // namespace mesh_common
