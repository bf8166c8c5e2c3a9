// Threads and start-up settings of the sparse direct solver.
#include "solver_threads.hpp"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sstream>

#include <omp.h>

#include "kernel_files.hpp"

namespace mesh_common {

namespace fs = std::filesystem;

namespace {

bool set_in_environment(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

// A positive leading number ("4", or "4,2" for nested OpenMP levels), else 0.
int positive_count(const char* text) {
  if (text == nullptr) return 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || v < 1) return 0;
  return static_cast<int>(std::min<long>(v, 1 << 16));
}

// Set in the environment of the second run so that it does not run itself again; its value is
// the name the process was started under.
constexpr const char* restart_marker = "HEAD_SOLVER_RESTARTED";

// The first line of a file, empty when it cannot be read.
std::string first_line(const fs::path& p) {
  const std::string text = kernel_file_text(p);
  return text.substr(0, text.find('\n'));
}

// Processors a quota of `quota` per `period` microseconds allows (rounded up); 0 for none.
int quota_processors(long long quota, long long period) {
  if (quota <= 0 || period <= 0) return 0;
  return static_cast<int>(std::min<long long>((quota + period - 1) / period, INT_MAX));
}

// v2: "max 100000" or "200000 100000".
int cpu_max_processors(const fs::path& file) {
  std::istringstream s(first_line(file));
  std::string quota;
  long long period = 0;
  if (!(s >> quota >> period) || quota == "max") return 0;
  char* end = nullptr;
  const long long q = std::strtoll(quota.c_str(), &end, 10);
  return *end == '\0' ? quota_processors(q, period) : 0;
}

// v1: cpu.cfs_quota_us (-1 for none) and cpu.cfs_period_us.
int cfs_processors(const fs::path& dir) {
  const std::string q = first_line(dir / "cpu.cfs_quota_us");
  const std::string p = first_line(dir / "cpu.cfs_period_us");
  if (q.empty() || p.empty()) return 0;
  return quota_processors(std::atoll(q.c_str()), std::atoll(p.c_str()));
}

// The smallest non-zero `limit(dir)` from `base / path` up to `base` (a path that does not exist
// under the mount, as inside a container's cgroup namespace, still counts its base).
int smallest_along(const fs::path& base, const std::string& path,
                   const std::function<int(const fs::path&)>& limit) {
  int best = 0;
  fs::path rel = fs::path(path).relative_path();
  for (;;) {
    const int v = limit(base / rel);
    if (v > 0 && (best == 0 || v < best)) best = v;
    if (rel.empty()) break;
    rel = rel.parent_path();
  }
  return best;
}

}  // namespace

int cgroup_cpu_quota(const std::string& self_cgroup, const fs::path& root) {
  int best = 0;
  auto take = [&best](int v) {
    if (v > 0 && (best == 0 || v < best)) best = v;
  };
  for (const CgroupLine& c : cgroup_lines(self_cgroup)) {
    if (c.v2) {
      take(smallest_along(root, c.path, [](const fs::path& d) { return cpu_max_processors(d / "cpu.max"); }));
      // A hybrid system mounts the v2 hierarchy under "unified".
      take(smallest_along(root / "unified", c.path,
                          [](const fs::path& d) { return cpu_max_processors(d / "cpu.max"); }));
      continue;
    }
    if (!c.has_controller("cpu")) continue;
    for (const fs::path& mount : {root / c.controllers, root / "cpu"})
      take(smallest_along(mount, c.path, cfs_processors));
  }
  return best;
}

namespace {
int quota_of_this_process() { return cgroup_cpu_quota(kernel_file_text("/proc/self/cgroup"), "/sys/fs/cgroup"); }
}  // namespace

ThreadBudget thread_budget(const ThreadSettings& s) {
  ThreadBudget b;
  const int affinity = std::max(1, s.affinity_processors);
  b.processors = s.quota_processors > 0 ? std::min(affinity, s.quota_processors) : affinity;
  int requested = positive_count(s.openblas_num_threads);
  if (requested == 0) requested = positive_count(s.omp_num_threads);
  b.fixed = requested > 0;
  b.threads = b.fixed ? requested : std::clamp(s.affinity_cores, 1, affinity);
  b.threads = std::min({b.threads, b.processors, cholmod_loop_threads});
  if (s.omp_thread_limit > 0) b.threads = std::min(b.threads, s.omp_thread_limit);
  if (s.omp_active_levels < 1) b.threads = 1;
  b.threads = std::max(1, b.threads);
  return b;
}

ThreadBudget solver_thread_budget() {
  OwnProcessors own = own_processors();
  ThreadSettings s;
  s.openblas_num_threads = std::getenv("OPENBLAS_NUM_THREADS");
  s.omp_num_threads = std::getenv("OMP_NUM_THREADS");
  s.affinity_processors = static_cast<int>(own.processors.size());
  s.affinity_cores = own.cores;
  s.quota_processors = quota_of_this_process();
  s.omp_thread_limit = omp_get_thread_limit();
  s.omp_active_levels = omp_get_max_active_levels();
  ThreadBudget b = thread_budget(s);
  b.own = std::move(own);
  return b;
}

int threads_beside(int threads, int free_cores) {
  return std::clamp(free_cores, 1, std::max(1, threads));
}

// A factorisation this small finishes in a fraction of a second on one thread; more threads
// only add start-up.
constexpr double single_thread_flops = 2e9;

int factor_threads(const ThreadBudget& budget, double flops) {
  if (budget.fixed) return budget.threads;
  if (flops < single_thread_flops) return 1;
  return threads_beside(budget.threads, free_cores_now(budget.own));
}

std::vector<EnvironmentSetting> solver_start_settings(const std::function<bool(const char*)>& is_set) {
  std::vector<EnvironmentSetting> out;
  if (!is_set("OMP_WAIT_POLICY") && !is_set("GOMP_SPINCOUNT"))
    out.push_back({"GOMP_SPINCOUNT", std::to_string(solver_spin_count)});
  return out;
}

void start_solver_process() {
  if (const char* marker = std::getenv(restart_marker)) {
    // The second run: named after the file it was run from (or, by older kernels, after the
    // descriptor's number), it takes back the name it was started under.
    char name[16] = {};
    if (prctl(PR_GET_NAME, name) == 0 && *marker != '\0' && std::string(name) != marker)
      prctl(PR_SET_NAME, marker);
    unsetenv(restart_marker);
    return;
  }
  const std::vector<EnvironmentSetting> settings =
      solver_start_settings(set_in_environment);
  if (settings.empty()) return;
  // The arguments as the program was started with them.
  const std::string cmdline = kernel_file_text("/proc/self/cmdline");
  if (cmdline.empty()) return;
  std::vector<std::string> args;
  for (size_t begin = 0; begin < cmdline.size();) {
    const size_t end = cmdline.find('\0', begin);
    args.push_back(cmdline.substr(begin, end - begin));
    if (end == std::string::npos) break;
    begin = end + 1;
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The program that is running, opened as such: the file it came from may have been renamed,
  // replaced or deleted since it started. Run from the descriptor, the process keeps a name
  // (run through /proc/self/exe, it would be named "exe").
  const int self = open("/proc/self/exe", O_PATH | O_CLOEXEC);
  char name[16] = {};
  prctl(PR_GET_NAME, name);
  for (const EnvironmentSetting& s : settings) setenv(s.name.c_str(), s.value.c_str(), 1);
  setenv(restart_marker, name, 1);
  if (self >= 0) {
    fexecve(self, argv.data(), environ);
    close(self);
  }
  execv("/proc/self/exe", argv.data());
  // Not run again: go on as started, without the settings.
  for (const EnvironmentSetting& s : settings) unsetenv(s.name.c_str());
  unsetenv(restart_marker);
}

}  // namespace mesh_common
