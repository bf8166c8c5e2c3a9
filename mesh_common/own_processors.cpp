// The processors of the affinity mask, their cores, and the work running on them.
#include "own_processors.hpp"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <thread>

#include <omp.h>

#include "kernel_files.hpp"

namespace mesh_common {

namespace fs = std::filesystem;

namespace {

// A processor number in [0, 1 << 20) at `s`, advancing `s`; -1 when there is none.
int processor_number(const char*& s) {
  // No leading digit means no number, so an empty or signed field is rejected.
  if (*s < '0' || *s > '9') return -1;
  long v = 0;
  while (*s >= '0' && *s <= '9') {
    v = v * 10 + (*s++ - '0');
    // Stops before long can overflow; any value of 2^20 or more counts as no number.
    if (v >= (1L << 20)) return -1;
  }
  return static_cast<int>(v);
}

// The processors of the mask, ascending; the mask grows until it holds the kernel's.
std::vector<int> affinity_mask() {
  // sched_getaffinity fails with EINVAL when the set is smaller than the kernel's mask, so the
  // size doubles from CPU_SETSIZE up to 2^20; any other failure, or an empty mask, falls back to
  // the OpenMP count.
  for (int n = CPU_SETSIZE; n <= (1 << 20); n *= 2) {
    cpu_set_t* set = CPU_ALLOC(n);
    if (set == nullptr) break;
    const size_t bytes = CPU_ALLOC_SIZE(n);
    CPU_ZERO_S(bytes, set);
    const int rc = sched_getaffinity(0, bytes, set);
    // errno is saved here because CPU_FREE may change it.
    const int err = errno;
    std::vector<int> out;
    if (rc == 0)
      for (int p = 0; p < n; ++p)
        if (CPU_ISSET_S(p, bytes, set)) out.push_back(p);
    CPU_FREE(set);
    if (rc == 0 && !out.empty()) return out;
    if (rc != 0 && err == EINVAL) continue;
    break;
  }
  // Not readable: the processors OpenMP counts.
  std::vector<int> out(static_cast<size_t>(std::max(1, omp_get_num_procs())));
  for (size_t p = 0; p < out.size(); ++p) out[p] = static_cast<int>(p);
  return out;
}

}  // namespace

// Parses lists such as "2-3,1\n" into {1, 2, 3}, sorted and without duplicates. Any malformed part
// gives an empty list; only spaces and newlines may follow the last item.
std::vector<int> parse_cpu_list(const std::string& text) {
  std::vector<int> out;
  const char* s = text.c_str();
  while (*s == ' ') ++s;
  for (;;) {
    const int first = processor_number(s);
    if (first < 0) return {};
    int last = first;
    if (*s == '-') {
      ++s;
      last = processor_number(s);
      // Also rejects a range with no upper bound, where processor_number returns -1.
      if (last < first) return {};
    }
    for (int p = first; p <= last; ++p) out.push_back(p);
    if (*s != ',') break;
    ++s;
  }
  while (*s == ' ' || *s == '\n') ++s;
  if (*s != '\0') return {};
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Each processor is keyed by the smallest processor of its sibling list, and keys are then
// renumbered densely. E.g. processors {0, 1, 4, 5} with siblings "0,4" and "1,5" give keys {0, 1,
// 0, 1}, 2 cores and core = {0, 1, 0, 1}. A processor whose topology files cannot be read is its
// own core.
OwnProcessors group_by_core(std::vector<int> processors, const fs::path& cpu_root) {
  std::sort(processors.begin(), processors.end());
  processors.erase(std::unique(processors.begin(), processors.end()), processors.end());
  OwnProcessors own;
  own.processors = processors;
  // A core is named by the smallest processor of its sibling list.
  std::vector<int> key(processors.size());
  for (size_t k = 0; k < processors.size(); ++k) {
    const int p = processors[k];
    key[k] = p;
    const fs::path topology = cpu_root / ("cpu" + std::to_string(p)) / "topology";
    for (const char* name : {"core_cpus_list", "thread_siblings_list"}) {
      const std::vector<int> siblings = parse_cpu_list(kernel_file_text(topology / name));
      // binary_search relies on parse_cpu_list returning a sorted list, so front() is the smallest
      // sibling.
      if (std::binary_search(siblings.begin(), siblings.end(), p)) {
        key[k] = siblings.front();
        break;
      }
    }
  }
  std::vector<int> names = key;
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  own.cores = static_cast<int>(names.size());
  own.core.resize(processors.size());
  for (size_t k = 0; k < processors.size(); ++k)
    own.core[k] = static_cast<int>(std::lower_bound(names.begin(), names.end(), key[k]) - names.begin());
  return own;
}

OwnProcessors own_processors() { return group_by_core(affinity_mask(), "/sys/devices/system/cpu"); }

std::map<int, ProcessorTimes> processor_times(const std::string& proc_stat) {
  std::map<int, ProcessorTimes> out;
  std::istringstream lines(proc_stat);
  std::string line;
  while (std::getline(lines, line)) {
    // cpuN user nice system idle [iowait irq softirq steal guest guest_nice]; guest time is
    // already part of user and nice.
    if (line.compare(0, 3, "cpu") != 0) continue;
    const char* s = line.c_str() + 3;
    const int p = processor_number(s);
    // The aggregate "cpu " line has no number after "cpu" and is skipped.
    if (p < 0 || *s != ' ') continue;
    uint64_t field[8] = {};
    int fields = 0;
    bool bad = false;
    while (fields < 8) {
      while (*s == ' ') ++s;
      if (*s == '\0') break;
      if (*s < '0' || *s > '9') {
        bad = true;
        break;
      }
      char* end = nullptr;
      errno = 0;
      field[fields++] = std::strtoull(s, &end, 10);
      // strtoull sets ERANGE when a counter overflows, and the field must end at a space or the
      // end of the line.
      if (errno != 0 || (*end != ' ' && *end != '\0')) {
        bad = true;
        break;
      }
      s = end;
    }
    // Lines with fewer than four fields are dropped; missing optional fields stay 0. Busy time is
    // user, nice, system, irq, softirq and steal; idle time is idle plus iowait.
    if (bad || fields < 4) continue;
    ProcessorTimes& t = out[p];
    t.busy = field[0] + field[1] + field[2] + field[5] + field[6] + field[7];
    t.idle = field[3] + field[4];
  }
  return out;
}

// For each processor, busy ticks divided by all ticks over the window, summed per core and capped
// at 1. Two siblings at 0.6 and 0.7 count as one busy core. A processor missing from either
// snapshot, or a counter that went backwards, adds nothing.
double busy_cores(const OwnProcessors& own, const std::string& before, const std::string& after) {
  const std::map<int, ProcessorTimes> t0 = processor_times(before);
  const std::map<int, ProcessorTimes> t1 = processor_times(after);
  std::vector<double> core_busy(static_cast<size_t>(own.cores), 0.0);
  for (size_t k = 0; k < own.processors.size(); ++k) {
    const auto a = t0.find(own.processors[k]);
    const auto b = t1.find(own.processors[k]);
    if (a == t0.end() || b == t1.end()) continue;
    const auto ticks = [](uint64_t from, uint64_t to) { return to > from ? static_cast<double>(to - from) : 0.0; };
    const double busy = ticks(a->second.busy, b->second.busy);
    const double all = busy + ticks(a->second.idle, b->second.idle);
    if (all > 0) core_busy[static_cast<size_t>(own.core[k])] += busy / all;
  }
  double sum = 0;
  for (double c : core_busy) sum += std::min(1.0, c);
  return sum;
}

int free_cores(const OwnProcessors& own, double busy) {
  // Clamped to 0..cores, then rounded; e.g. 8 cores with busy 2.5 gives lround 3, so 5 are free.
  const long rounded = std::lround(std::clamp(busy, 0.0, static_cast<double>(own.cores)));
  return std::max(0, own.cores - static_cast<int>(rounded));
}

int free_cores_now(const OwnProcessors& own, std::chrono::milliseconds window) {
  const std::string before = kernel_file_text("/proc/stat");
  // When /proc/stat cannot be read, every core counts as free without waiting.
  if (before.empty()) return own.cores;
  std::this_thread::sleep_for(window);
  return free_cores(own, busy_cores(own, before, kernel_file_text("/proc/stat")));
}

}  // namespace mesh_common
