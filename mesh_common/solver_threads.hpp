// Threads of the sparse direct solver (CHOLMOD on OpenBLAS's OpenMP build).
//
// In:  the process's environment (OPENBLAS_NUM_THREADS, OMP_NUM_THREADS), the processors it may
//      use (CPU affinity mask, its cores, and the cgroup CPU quota), OpenMP's thread limit and
//      nesting limit, and the load on the process's own processors just before the
//      factorisation.
// Out: one thread count that every thread of the factorisation follows (OpenBLAS's and
//      CHOLMOD's own parallel loops), and at the start of a solver tool the wait policy that
//      OpenMP reads when it is loaded: the tool runs itself once more with a short spin
//      (GOMP_SPINCOUNT) when the user set neither OMP_WAIT_POLICY nor GOMP_SPINCOUNT, so that a
//      thread waiting at a barrier spins briefly and then sleeps: it neither pays a sleep and
//      wake-up at every one of the factorisation's many short BLAS calls, nor, on a shared
//      machine, keeps the core of a thread it waits for.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "own_processors.hpp"

namespace mesh_common {

// Processors the CPU quota of a cgroup allows (the quota divided by its period, rounded up;
// the smallest along the path from the process's cgroup to the root), or 0 when none is set.
// `self_cgroup` is the text of /proc/self/cgroup, `root` the cgroup file system's mount point.
// cgroup v2 ("0::/path", cpu.max) and v1 ("N:...cpu...:/path", cpu.cfs_quota_us and
// cpu.cfs_period_us) are read.
int cgroup_cpu_quota(const std::string& self_cgroup, const std::filesystem::path& root);

// Threads of the parallel loops that CHOLMOD runs between its BLAS calls: a team size compiled
// into Debian's CHOLMOD. OpenMP ends the surplus threads of its pool whenever a team is smaller
// than the one before, so BLAS calls on more threads than these loops make every switch between
// the two end threads and start them again (with this cap raised to 8: 5035 thread starts in a
// 0.2M-tetrahedron solve on 8 threads, 7 on 4; 8 threads took 1.6 times as long as 4 at 1M).
inline constexpr int cholmod_loop_threads = 4;

// What the thread count is made from.
struct ThreadSettings {
  const char* openblas_num_threads = nullptr;  // the variables as set, nullptr when unset
  const char* omp_num_threads = nullptr;
  int affinity_processors = 1;  // processors of the CPU affinity mask (taskset, cpusets)
  int affinity_cores = 1;       // cores among them (SMT siblings count once)
  int quota_processors = 0;     // what a cgroup CPU quota allows; 0 when none
  int omp_thread_limit = 0;     // OpenMP's thread limit (OMP_THREAD_LIMIT); 0 when none
  int omp_active_levels = 1;    // OpenMP's limit on active parallel levels (0 allows none)
};

// The thread count of the factorisation and whether the user chose it.
struct ThreadBudget {
  int threads = 1;     // at least 1
  bool fixed = false;  // set by OPENBLAS_NUM_THREADS or OMP_NUM_THREADS: not fitted to the load
  int processors = 1;  // processors the process may use (affinity mask and quota)
  OwnProcessors own;   // the processors of the affinity mask, whose load the count is fitted to
};

// OPENBLAS_NUM_THREADS when set, else OMP_NUM_THREADS (its first entry), else one thread per
// core of the affinity mask (at least one); at most the processors the process may use
// (affinity mask and quota), OpenMP's thread limit and CHOLMOD's loop threads, and 1 when
// OpenMP allows no active parallel level. Values that are not a positive number count as unset.
// OpenBLAS's OpenMP build needs every thread it asks for: a team that OpenMP cuts down (thread
// limit, nesting limit, dynamic adjustment) leaves its threads waiting for the missing ones.
// More threads than processors wait for each other in every BLAS call.
ThreadBudget thread_budget(const ThreadSettings& settings);

// The budget of this process: its environment, processors and OpenMP limits.
ThreadBudget solver_thread_budget();

// Threads for a factorisation while other work leaves `free_cores` of the process's own cores
// free: that many, at least one and at most `threads`. Threads of a factorisation wait for each
// other inside every BLAS call, so a thread that shares its core holds up all of them; a solve
// beside a CPU-bound task on every core runs faster on one thread than on four.
int threads_beside(int threads, int free_cores);

// Threads for a factorisation of `flops` floating-point operations: the budget when the user
// set it; else one thread below 2e9 flops (more only add start-up), else the budget fitted to
// the cores of the affinity mask that the work running on them leaves free (free_cores_now).
int factor_threads(const ThreadBudget& budget, double flops);

// Spins of a waiting OpenMP thread before it sleeps. Measured on the 1M-tetrahedron bench
// system (8 cores, median wall s, alone / two solves at once / four threads set by
// OPENBLAS_NUM_THREADS beside a busy loop on every core): OpenMP's own 300000 spins
// 6.0 / 7.2 / over 200; passive waiting (no spin) 8.0 / 8.5 / 54; 30000 spins 6.0 / 6.9 / 51.
// With its own thread count the tool factors beside such loops on one thread, where all three
// take about 12-13 s.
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
// same program again with the same arguments (once: a marker variable prevents a second time),
// the very program that is running even when its file has been replaced or deleted since, and
// under the name the process was started under. Returns normally when nothing is missing or
// the program cannot be run again.
void start_solver_process();

}  // namespace mesh_common
