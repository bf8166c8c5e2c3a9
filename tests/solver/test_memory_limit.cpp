// solvePotential in a real memory cgroup (a child of the test's own, made and removed here):
// a factor above the limit ends with 254 and the reason instead of a kill, and a factor the
// limit holds is solved. Skipped, with the reason, where no such cgroup can be made.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kernel_files.hpp"
#include "solver_case.hpp"

using namespace solver_test;
using test_support::RunDir;
namespace fs = std::filesystem;

namespace {

bool write_file(const fs::path& p, const std::string& text) {
  std::ofstream out(p);
  out << text;
  out.flush();
  return static_cast<bool>(out);
}

bool machine_has_swap() {
  std::istringstream lines(mesh_common::kernel_file_text("/proc/meminfo"));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string name, value;
    if (words >> name >> value && name == "SwapTotal:") return value != "0";
  }
  return false;
}

// A memory cgroup below this process's own, limited to `limit` bytes of memory and no swap;
// removed on destruction. `procs` is empty and `why_not` says why when none can be made.
class MemoryCgroup {
 public:
  explicit MemoryCgroup(uint64_t limit) {
    fs::path own;
    bool v1 = false;
    std::istringstream lines(mesh_common::kernel_file_text("/proc/self/cgroup"));
    for (std::string line; std::getline(lines, line);) {
      const size_t a = line.find(':'), b = line.find(':', a + 1);
      if (b == std::string::npos) continue;
      const std::string controllers = line.substr(a + 1, b - a - 1);
      const fs::path path = fs::path(line.substr(b + 1)).relative_path();
      if (controllers == "memory" || controllers.find("memory,") == 0 ||
          controllers.find(",memory") != std::string::npos) {
        own = "/sys/fs/cgroup/memory" / path;
        v1 = true;
      } else if (line.compare(0, 3, "0::") == 0 && own.empty() &&
                 mesh_common::kernel_file_text("/sys/fs/cgroup/cgroup.controllers").find("memory") != std::string::npos) {
        own = "/sys/fs/cgroup" / path;
      }
    }
    if (own.empty()) {
      why_not = "no memory cgroup controller is mounted at /sys/fs/cgroup";
      return;
    }
    std::error_code ec;
    dir_ = own / ("hc-test-memory-" + std::to_string(::getpid()));
    if (!fs::create_directory(dir_, ec)) {
      why_not = "cannot make a cgroup under " + own.string() + ": " + ec.message();
      dir_.clear();
      return;
    }
    const std::string bytes = std::to_string(limit);
    const bool limited = v1 ? write_file(dir_ / "memory.limit_in_bytes", bytes)
                            : write_file(dir_ / "memory.max", bytes);
    // Without swap the limit is the whole room; a swap limit that cannot be set matters only
    // where the machine has swap.
    const bool no_swap = v1 ? write_file(dir_ / "memory.memsw.limit_in_bytes", bytes)
                            : write_file(dir_ / "memory.swap.max", "0");
    if (!limited) {
      why_not = "cannot set the memory limit of " + dir_.string();
    } else if (!no_swap && machine_has_swap()) {
      why_not = "the machine has swap and the cgroup's swap cannot be limited";
    } else {
      procs = dir_ / "cgroup.procs";
    }
  }
  ~MemoryCgroup() {
    if (!dir_.empty()) ::rmdir(dir_.c_str());
  }
  MemoryCgroup(const MemoryCgroup&) = delete;
  MemoryCgroup& operator=(const MemoryCgroup&) = delete;

  fs::path procs;
  std::string why_not;

 private:
  fs::path dir_;
};

// A slab of 36 x 36 x 36 cubes between plates: a factor of about 0.1 GB.
PlateSlab large_slab() {
  PlateSlab s;
  s.nx = s.ny = 36;
  s.h = 1.0;
  for (int k = 0; k <= 36; ++k) s.z_planes.push_back(k);
  s.layer_region.assign(36, 1);
  s.sigma = {0.33, 1.79};
  s.electrode_region = 2;
  return s;
}

constexpr uint64_t MB = uint64_t{1} << 20;

struct LimitCase {
  const char* what;
  uint64_t limit;
  int status;  // 254: refused with the reason; 0: solved
};

class SolverMemoryLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(SolverMemoryLimit, RefusesOnlyAFactorAboveTheLimit) {
  const LimitCase& k = GetParam();
  if (!test_support::address_limit_supported()) GTEST_SKIP() << "AddressSanitizer's memory does not fit the limits";
  MemoryCgroup cgroup(k.limit);
  if (cgroup.procs.empty()) GTEST_SKIP() << cgroup.why_not;
  const PlateSlab slab = large_slab();
  const SolverCase c = slab.build();
  RunDir dir;
  write_case(dir, c);
  dir.write_text("potential.bin", "earlier");
  // The shell joins the cgroup and becomes the tool.
  constexpr int cannot_join = 97;
  const test_support::ToolResult run = test_support::run_tool(
      "/bin/sh", dir.path(), {}, test_support::RunLimits{120, 0}, {},
      {"-c", "{ echo $$ >\"$1\"; } 2>/dev/null || exit " + std::to_string(cannot_join) + "; exec \"$0\"",
       test_support::tool_path("solvePotential").string(), cgroup.procs.string()});
  if (run.status == cannot_join) GTEST_SKIP() << "cannot join the cgroup " << cgroup.procs.parent_path();
  ASSERT_FALSE(run.hung);
  ASSERT_EQ(run.signal, 0) << "ended by a signal; " << run.err;
  ASSERT_EQ(run.status, k.status) << run.out << run.err;
  if (k.status != 0) {
    EXPECT_EQ(run.out, "CHOLMOD-Error, Out of memory\n");
    EXPECT_EQ(run.err.rfind("the factor needs ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(" GB, the memory limit of the job's cgroup leaves "), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(dir.read_text("potential.bin"), "earlier");
    return;
  }
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  const std::vector<double> want = slab.exact(c);
  const std::vector<double> got = test_support::ByteReader(dir / "potential.bin").f64s(want.size());
  double worst = 0;
  for (size_t n = 0; n < want.size(); ++n) worst = std::max(worst, std::fabs(got[n] - want[n]));
  EXPECT_LE(worst, 1e-10);
}

INSTANTIATE_TEST_SUITE_P(Cases, SolverMemoryLimit,
                         ::testing::Values(LimitCase{"factor above the limit", 64 * MB, 254},
                                           LimitCase{"factor within the limit", 1024 * MB, 0}),
                         test_support::case_name<LimitCase>);

}  // namespace
