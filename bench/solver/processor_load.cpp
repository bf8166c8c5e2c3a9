// processor_load: how busy the process's own processors read over a window, as the solver
// reads them before choosing its thread count.
//
// In:  the window in milliseconds and the number of readings (run under taskset to set the mask).
// Out: one line per reading: the busy cores, the free cores and each processor's busy share.
// Usage: processor_load WINDOW_MS READINGS
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "kernel_files.hpp"
#include "own_processors.hpp"

using namespace mesh_common;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: processor_load WINDOW_MS READINGS\n");
    return 2;
  }
  const std::chrono::milliseconds window{std::atoi(argv[1])};
  const int readings = std::atoi(argv[2]);
  const OwnProcessors own = own_processors();
  for (int r = 0; r < readings; ++r) {
    const std::string before = kernel_file_text("/proc/stat");
    std::this_thread::sleep_for(window);
    const std::string after = kernel_file_text("/proc/stat");
    const double busy = busy_cores(own, before, after);
    std::printf("busy %.3f free %d  shares", busy, free_cores(own, busy));
    for (int p : own.processors) {
      OwnProcessors one;
      one.processors = {p};
      one.core = {0};
      one.cores = 1;
      std::printf(" %.2f", busy_cores(one, before, after));
    }
    std::printf("\n");
  }
  return 0;
}
