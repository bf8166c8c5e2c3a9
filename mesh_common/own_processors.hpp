// The processors this process owns and the work running on them.
//
// In:  the process's CPU affinity mask (taskset, cpusets), the processor topology under
//      /sys/devices/system/cpu (which logical processors are SMT siblings of one core), and two
//      readings of /proc/stat's per-processor time counters a short window apart.
// Out: the processors of the mask grouped by core, and how many of those cores the work of other
//      processes keeps busy. Work on processors outside the mask is never counted: a cluster job
//      or a container confined to its cpuset is not slowed down by its neighbours' jobs.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace mesh_common {

// The processors of an affinity mask, each with the core it belongs to.
struct OwnProcessors {
  std::vector<int> processors;  // processor numbers, ascending
  std::vector<int> core;        // per processor: its core, 0 .. cores - 1
  int cores = 0;                // distinct cores among the processors
};

// Processor numbers of a kernel CPU list ("0-3,8,10-11"), ascending; empty when the text is
// not such a list.
std::vector<int> parse_cpu_list(const std::string& text);

// `processors` grouped by core per the topology files under `cpu_root`
// (cpuN/topology/core_cpus_list, else thread_siblings_list): processors that one of these lists
// names together share a core. A processor whose list cannot be read, or does not name the
// processor itself, is a core of its own.
OwnProcessors group_by_core(std::vector<int> processors, const std::filesystem::path& cpu_root);

// The processors of this process's affinity mask, grouped by core per /sys/devices/system/cpu.
OwnProcessors own_processors();

// The time counters of one processor in /proc/stat (in clock ticks): running anything (user,
// nice, system, irq, softirq, and steal, where the processor had work but its host ran
// another's) and idle (idle and iowait).
struct ProcessorTimes {
  uint64_t busy = 0;
  uint64_t idle = 0;
};

// The "cpuN" lines of /proc/stat text, by processor number; malformed lines are left out.
std::map<int, ProcessorTimes> processor_times(const std::string& proc_stat);

// Cores' worth of work running on `own` between two readings of /proc/stat: per core, the busy
// shares of its processors over the window (busy ticks / all ticks), summed and at most 1;
// summed over the cores. A processor missing from either reading, or without ticks between
// them, counts as idle; a counter that went backwards counts no ticks.
double busy_cores(const OwnProcessors& own, const std::string& before, const std::string& after);

// Cores of `own` that the work running on them leaves free: the cores less the busy cores
// rounded to the nearest whole (so a processor busy half the time or less counts as free, and
// two half-busy ones as one busy core), at least 0.
int free_cores(const OwnProcessors& own, double busy);

// Window over which the load on a process's processors is read. /proc/stat counts in ticks of
// 10 ms. Measured on four processors (bench/processor_load.sh, 20 readings each): over 100 ms,
// idle ones read 0 to 0.09 busy cores with busy loops pinned beside them, one busy loop 1.00 to
// 1.09, and a loop busy 30% of the time 0.22 to 0.40; over 20 or 50 ms that loop read anywhere
// from 0 to 1, over 200 ms 0.26 to 0.35.
inline constexpr std::chrono::milliseconds load_window{100};

// Cores of `own` left free by the work running on them now: /proc/stat read twice, `window`
// apart. All cores when /proc/stat cannot be read.
int free_cores_now(const OwnProcessors& own, std::chrono::milliseconds window = load_window);

}  // namespace mesh_common
