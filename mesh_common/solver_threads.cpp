// Threads and start-up settings of the sparse direct solver.
#include "solver_threads.hpp"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <omp.h>

extern "C" void openblas_set_num_threads(int);

namespace mesh_common {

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

// Set in the environment of the second run so that it does not run itself again.
constexpr const char* restart_marker = "HEAD_SOLVER_RESTARTED";

}  // namespace

int available_processors() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof(mask), &mask) == 0) return std::max(1, CPU_COUNT(&mask));
  return std::max(1, omp_get_num_procs());
}

int default_blas_threads() { return std::max(1, (available_processors() + 1) / 2); }

int solver_thread_count(const char* openblas_num_threads, const char* omp_num_threads,
                        int default_threads) {
  if (const int n = positive_count(openblas_num_threads)) return n;
  if (const int n = positive_count(omp_num_threads)) return n;
  return std::max(1, default_threads);
}

void set_solver_threads() {
  const int threads = solver_thread_count(std::getenv("OPENBLAS_NUM_THREADS"),
                                          std::getenv("OMP_NUM_THREADS"), default_blas_threads());
  // OpenBLAS's OpenMP build follows OpenMP's thread count; both are set alike.
  openblas_set_num_threads(threads);
  omp_set_num_threads(threads);
}

// A factorisation this small finishes in a fraction of a second on one thread; more threads
// only add start-up.
constexpr double single_thread_flops = 2e9;

int other_running_tasks() {
  std::vector<int> samples;
  for (int k = 0; k < 5; ++k) {
    if (k > 0) usleep(10000);
    std::ifstream in("/proc/loadavg");
    double avg1 = 0, avg5 = 0, avg15 = 0;
    int running = 0;
    char slash = 0;
    if (in >> avg1 >> avg5 >> avg15 >> running >> slash && slash == '/')
      samples.push_back(std::max(0, running - 1));
  }
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

int threads_beside(int threads, int available, int others) {
  return std::clamp(available - others, 1, std::max(1, threads));
}

void fit_threads_to_factor(double flops) {
  if (set_in_environment("OPENBLAS_NUM_THREADS") || set_in_environment("OMP_NUM_THREADS")) return;
  const int threads = flops < single_thread_flops
                          ? 1
                          : threads_beside(default_blas_threads(), available_processors(),
                                           other_running_tasks());
  openblas_set_num_threads(threads);
  omp_set_num_threads(threads);
}

std::vector<EnvironmentSetting> solver_start_settings(const std::function<bool(const char*)>& is_set) {
  std::vector<EnvironmentSetting> out;
  if (!is_set("OMP_WAIT_POLICY") && !is_set("GOMP_SPINCOUNT"))
    out.push_back({"GOMP_SPINCOUNT", std::to_string(solver_spin_count)});
  return out;
}

void start_solver_process() {
  if (std::getenv(restart_marker) != nullptr) {
    unsetenv(restart_marker);
    return;
  }
  const std::vector<EnvironmentSetting> settings =
      solver_start_settings(set_in_environment);
  if (settings.empty()) return;
  // The arguments as the program was started with them.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string cmdline{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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
  for (const EnvironmentSetting& s : settings) setenv(s.name.c_str(), s.value.c_str(), 1);
  setenv(restart_marker, "1", 1);
  execv("/proc/self/exe", argv.data());
  // Not run again: go on as started, without the settings.
  for (const EnvironmentSetting& s : settings) unsetenv(s.name.c_str());
  unsetenv(restart_marker);
}

}  // namespace mesh_common
