// The solver's thread count (environment overrides, processors and their cores, the load on
// them, cgroup CPU quota, OpenMP's limits) and the setting a solver tool adds to its environment
// at start-up.
#include <gtest/gtest.h>
#include <sched.h>

#include <climits>
#include <string>

#include "solver_threads.hpp"
#include "tool_run.hpp"

using namespace mesh_common;

namespace {

// Files of a fake /sys tree: each path under `root` with one line of text.
using TreeFiles = std::vector<std::pair<const char*, const char*>>;
void write_tree(const test_support::RunDir& root, const TreeFiles& files) {
  for (const auto& [path, text] : files) {
    std::filesystem::create_directories((root / path).parent_path());
    root.write_text(path, std::string(text) + "\n");
  }
}

struct BudgetCase {
  const char* what;
  const char* openblas;  // OPENBLAS_NUM_THREADS, nullptr when unset
  const char* omp;       // OMP_NUM_THREADS
  int affinity, cores, quota, thread_limit, active_levels;
  int threads;
  bool fixed;
  int processors;
};

class SolverThreadBudget : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(SolverThreadBudget, OneCountWithinEveryLimit) {
  const BudgetCase& c = GetParam();
  const ThreadBudget b = thread_budget(
      {c.openblas, c.omp, c.affinity, c.cores, c.quota, c.thread_limit, c.active_levels});
  EXPECT_EQ(b.threads, c.threads);
  EXPECT_EQ(b.fixed, c.fixed);
  EXPECT_EQ(b.processors, c.processors);
}

constexpr int none = INT_MAX;  // omp_get_thread_limit() without a limit

INSTANTIATE_TEST_SUITE_P(
    Cases, SolverThreadBudget,
    ::testing::Values(BudgetCase{"nothing set", nullptr, nullptr, 8, 8, 0, none, 1, 4, false, 8},
                      BudgetCase{"half the machine", nullptr, nullptr, 4, 4, 0, none, 1, 4, false, 4},
                      BudgetCase{"two processors", nullptr, nullptr, 2, 2, 0, none, 1, 2, false, 2},
                      BudgetCase{"odd processors", nullptr, nullptr, 3, 3, 0, none, 1, 3, false, 3},
                      BudgetCase{"one processor", nullptr, nullptr, 1, 1, 0, none, 1, 1, false, 1},
                      BudgetCase{"smt pairs", nullptr, nullptr, 4, 2, 0, none, 1, 2, false, 4},
                      BudgetCase{"smt pairs on many cores", nullptr, nullptr, 16, 8, 0, none, 1, 4, false, 16},
                      BudgetCase{"many processors", nullptr, nullptr, 64, 64, 0, none, 1, 4, false, 64},
                      BudgetCase{"openblas", "3", nullptr, 8, 8, 0, none, 1, 3, true, 8},
                      BudgetCase{"omp", nullptr, "2", 8, 8, 0, none, 1, 2, true, 8},
                      BudgetCase{"openblas before omp", "3", "6", 8, 8, 0, none, 1, 3, true, 8},
                      BudgetCase{"omp nested list", nullptr, "3,1", 8, 8, 0, none, 1, 3, true, 8},
                      BudgetCase{"request on smt pairs", "4", nullptr, 4, 2, 0, none, 1, 4, true, 4},
                      BudgetCase{"more than cholmod loops", "8", nullptr, 8, 8, 0, none, 1, 4, true, 8},
                      BudgetCase{"more than processors", "32", nullptr, 2, 2, 0, none, 1, 2, true, 2},
                      BudgetCase{"zero is unset", "0", "2", 8, 8, 0, none, 1, 2, true, 8},
                      BudgetCase{"text is unset", "many", "", 8, 8, 0, none, 1, 4, false, 8},
                      BudgetCase{"negative is unset", "-4", nullptr, 8, 8, 0, none, 1, 4, false, 8},
                      BudgetCase{"thread limit below default", nullptr, nullptr, 8, 8, 0, 1, 1, 1, false, 8},
                      BudgetCase{"thread limit below request", "3", nullptr, 8, 8, 0, 2, 1, 2, true, 8},
                      BudgetCase{"no active parallel level", "4", nullptr, 8, 8, 0, none, 0, 1, true, 8},
                      BudgetCase{"quota of two processors", nullptr, nullptr, 8, 8, 2, none, 1, 2, false, 2},
                      BudgetCase{"quota above the mask", nullptr, nullptr, 3, 3, 6, none, 1, 3, false, 3},
                      BudgetCase{"request above the quota", "4", nullptr, 8, 8, 1, none, 1, 1, true, 1}),
    test_support::case_name<BudgetCase>);

struct BesideCase {
  const char* what;
  int threads, free_cores, expected;
};

class ThreadsBeside : public ::testing::TestWithParam<BesideCase> {};

TEST_P(ThreadsBeside, TheCoresOthersLeaveFree) {
  const BesideCase& c = GetParam();
  EXPECT_EQ(threads_beside(c.threads, c.free_cores), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ThreadsBeside,
                         ::testing::Values(BesideCase{"quiet", 4, 8, 4},
                                           BesideCase{"one core busy", 4, 3, 3},
                                           BesideCase{"every core busy", 4, 0, 1},
                                           BesideCase{"one processor", 1, 1, 1}),
                         test_support::case_name<BesideCase>);

TEST(FactorThreads, SmallSystemsOnOneThreadUnlessTheUserChose) {
  ThreadBudget budget{4, false, 8, group_by_core({0, 1, 2, 3, 4, 5, 6, 7}, "/nonexistent")};
  EXPECT_EQ(factor_threads(budget, 1e6), 1);
  const int fitted = factor_threads(budget, 1e12);
  EXPECT_GE(fitted, 1);
  EXPECT_LE(fitted, 4);
  budget.threads = 3;
  budget.fixed = true;
  EXPECT_EQ(factor_threads(budget, 1e6), 3);
  EXPECT_EQ(factor_threads(budget, 1e12), 3);
}

// Per-processor counters of /proc/stat as the kernel writes them: the machine's line, then one
// line per processor (user nice system idle iowait irq softirq steal guest guest_nice).
std::string proc_stat(const std::vector<std::string>& processor_lines) {
  std::string out = "cpu  9999 0 999 99999 9 0 9 0 0 0\n";
  for (const std::string& l : processor_lines) out += l + "\n";
  return out + "intr 12345 0 0\nctxt 999\nbtime 1700000000\nprocs_running 3\n";
}

// Four processors, `ticks` after a common start: `busy[p]` of them user time, the rest idle.
std::string four_after(int ticks, const std::vector<int>& busy) {
  std::vector<std::string> lines;
  for (size_t p = 0; p < busy.size(); ++p)
    lines.push_back("cpu" + std::to_string(p) + " " + std::to_string(1000 + busy[p]) + " 0 500 " +
                    std::to_string(20000 + ticks - busy[p]) + " 10 0 5 0 0 0");
  return proc_stat(lines);
}
const std::string quiet_before = four_after(0, {0, 0, 0, 0});
std::string after_100_ticks(const std::vector<int>& busy) { return four_after(100, busy); }

struct LoadCase {
  const char* what;
  std::vector<int> mask;  // the process's processors (no SMT)
  std::string before, after;
  double busy;            // cores' worth of work on the mask
  int free;
};

class ProcessorLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(ProcessorLoad, OnlyWorkOnTheOwnProcessorsCounts) {
  const LoadCase& c = GetParam();
  const OwnProcessors own = group_by_core(c.mask, "/nonexistent");
  const double busy = busy_cores(own, c.before, c.after);
  EXPECT_NEAR(busy, c.busy, 1e-9);
  EXPECT_EQ(free_cores(own, busy), c.free);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProcessorLoad,
    ::testing::Values(
        LoadCase{"idle", {0, 1}, quiet_before, after_100_ticks({0, 0, 0, 0}), 0.0, 2},
        LoadCase{"busy inside", {0, 1}, quiet_before, after_100_ticks({100, 100, 0, 0}), 2.0, 0},
        LoadCase{"busy outside", {0, 1}, quiet_before, after_100_ticks({0, 0, 100, 100}), 0.0, 2},
        LoadCase{"one of two busy", {0, 1}, quiet_before, after_100_ticks({0, 95, 100, 100}), 0.95, 1},
        LoadCase{"partly busy counts free", {0, 1, 2, 3}, quiet_before, after_100_ticks({30, 10, 0, 0}), 0.4, 4},
        LoadCase{"a task moving between two", {0, 1, 2, 3}, quiet_before, after_100_ticks({50, 50, 0, 0}), 1.0, 3},
        LoadCase{"busy in system and irq time", {0}, proc_stat({"cpu0 0 0 0 1000 0 0 0 0 0 0"}),
                 proc_stat({"cpu0 0 0 40 1010 0 30 20 0 0 0"}), 0.9, 0},
        LoadCase{"iowait is idle", {0}, proc_stat({"cpu0 0 0 0 1000 0 0 0 0 0 0"}),
                 proc_stat({"cpu0 5 0 5 1010 80 0 0 0 0 0"}), 0.1, 1},
        LoadCase{"steal is busy", {0}, proc_stat({"cpu0 0 0 0 1000 0 0 0 0 0 0"}),
                 proc_stat({"cpu0 50 0 0 1000 0 0 0 50 50 0"}), 1.0, 0},
        LoadCase{"old kernel four fields", {0}, proc_stat({"cpu0 0 0 0 1000"}),
                 proc_stat({"cpu0 70 0 10 1020"}), 0.8, 0},
        LoadCase{"processor not listed", {0, 5}, quiet_before, after_100_ticks({0, 0, 0, 0}), 0.0, 2},
        LoadCase{"processor gone offline", {0, 1}, quiet_before,
                 proc_stat({"cpu0 1100 0 500 20000 10 0 5 0 0 0"}), 1.0, 1},
        LoadCase{"counter went backwards", {0}, proc_stat({"cpu0 100 0 0 1000 500 0 0 0 0 0"}),
                 proc_stat({"cpu0 200 0 0 1000 400 0 0 0 0 0"}), 1.0, 0},
        LoadCase{"no ticks between readings", {0}, quiet_before, quiet_before, 0.0, 1},
        LoadCase{"unreadable", {0, 1}, "", "", 0.0, 2},
        LoadCase{"malformed lines", {0, 1}, proc_stat({"cpu0 0 0 0 1000", "cpu1 0 0 0 1000"}),
                 proc_stat({"cpu0 x 0 0 1000", "cpu1 100", "cpux 100 0 0 1000"}), 0.0, 2}),
    test_support::case_name<LoadCase>);

// Two cores of two SMT siblings each: a busy sibling takes its core, and two busy siblings
// still take one core only.
TEST(ProcessorLoad, SmtSiblingsShareTheirCore) {
  const OwnProcessors own{{0, 1, 2, 3}, {0, 0, 1, 1}, 2};
  const auto free_after = [&own](const std::vector<int>& busy) {
    return free_cores(own, busy_cores(own, quiet_before, after_100_ticks(busy)));
  };
  EXPECT_EQ(free_after({0, 0, 0, 0}), 2);
  EXPECT_EQ(free_after({100, 0, 0, 0}), 1);
  EXPECT_EQ(free_after({100, 100, 0, 0}), 1);
  EXPECT_NEAR(busy_cores(own, quiet_before, after_100_ticks({100, 100, 0, 0})), 1.0, 1e-9);
  EXPECT_EQ(free_after({100, 0, 100, 0}), 0);
}

// A processor topology tree in a scratch folder.
struct TopologyCase {
  const char* what;
  std::vector<int> mask;
  TreeFiles files;
  int cores;
  std::vector<int> core;  // per processor of the mask
};

class ProcessorCores : public ::testing::TestWithParam<TopologyCase> {};

TEST_P(ProcessorCores, SmtSiblingsCountOnce) {
  const TopologyCase& c = GetParam();
  test_support::RunDir root;
  write_tree(root, c.files);
  const OwnProcessors own = group_by_core(c.mask, root.path());
  EXPECT_EQ(own.cores, c.cores);
  EXPECT_EQ(own.core, c.core);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProcessorCores,
    ::testing::Values(
        TopologyCase{"no smt", {0, 1, 2},
                     {{"cpu0/topology/thread_siblings_list", "0"}, {"cpu1/topology/thread_siblings_list", "1"},
                      {"cpu2/topology/thread_siblings_list", "2"}}, 3, {0, 1, 2}},
        TopologyCase{"smt pairs apart", {0, 1, 2, 3},
                     {{"cpu0/topology/thread_siblings_list", "0,2"}, {"cpu1/topology/thread_siblings_list", "1,3"},
                      {"cpu2/topology/thread_siblings_list", "0,2"}, {"cpu3/topology/thread_siblings_list", "1,3"}},
                     2, {0, 1, 0, 1}},
        TopologyCase{"smt pairs adjacent", {0, 1, 2, 3},
                     {{"cpu0/topology/core_cpus_list", "0-1"}, {"cpu1/topology/core_cpus_list", "0-1"},
                      {"cpu2/topology/core_cpus_list", "2-3"}, {"cpu3/topology/core_cpus_list", "2-3"}},
                     2, {0, 0, 1, 1}},
        TopologyCase{"one sibling of each pair", {0, 1},
                     {{"cpu0/topology/thread_siblings_list", "0,4"}, {"cpu1/topology/thread_siblings_list", "1,5"}},
                     2, {0, 1}},
        TopologyCase{"core list before the old name", {0, 1},
                     {{"cpu0/topology/core_cpus_list", "0-1"}, {"cpu0/topology/thread_siblings_list", "0"},
                      {"cpu1/topology/core_cpus_list", "0-1"}, {"cpu1/topology/thread_siblings_list", "1"}},
                     1, {0, 0}},
        TopologyCase{"unreadable", {0, 1, 2, 3}, {}, 4, {0, 1, 2, 3}},
        TopologyCase{"one unreadable", {0, 1, 2},
                     {{"cpu0/topology/thread_siblings_list", "0-1"}, {"cpu1/topology/thread_siblings_list", "0-1"}},
                     2, {0, 0, 1}},
        TopologyCase{"damaged lists", {0, 1, 2},
                     {{"cpu0/topology/thread_siblings_list", "0-"}, {"cpu1/topology/thread_siblings_list", "2-3"},
                      {"cpu2/topology/thread_siblings_list", "2,x"}}, 3, {0, 1, 2}}),
    test_support::case_name<TopologyCase>);

TEST(CpuList, KernelListFormat) {
  EXPECT_EQ(parse_cpu_list("0-3,8,10-11\n"), (std::vector<int>{0, 1, 2, 3, 8, 10, 11}));
  EXPECT_EQ(parse_cpu_list("5"), (std::vector<int>{5}));
  for (const char* bad : {"", "\n", "3-1", "1,", "a", "1-2-3", "99999999999"})
    EXPECT_TRUE(parse_cpu_list(bad).empty()) << bad;
}

// A cgroup file system in a scratch folder.
struct CgroupCase {
  const char* what;
  const char* self;                                     // /proc/self/cgroup
  TreeFiles files;
  int processors;
};

class CgroupQuota : public ::testing::TestWithParam<CgroupCase> {};

TEST_P(CgroupQuota, ProcessorsTheQuotaAllows) {
  const CgroupCase& c = GetParam();
  test_support::RunDir root;
  write_tree(root, c.files);
  EXPECT_EQ(cgroup_cpu_quota(c.self, root.path()), c.processors);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CgroupQuota,
    ::testing::Values(
        CgroupCase{"v2 no limit", "0::/job\n", {{"job/cpu.max", "max 100000"}}, 0},
        CgroupCase{"v2 two processors", "0::/job\n", {{"job/cpu.max", "200000 100000"}}, 2},
        CgroupCase{"v2 fraction rounds up", "0::/job\n", {{"job/cpu.max", "150000 100000"}}, 2},
        CgroupCase{"v2 parent is smaller", "0::/a/b\n",
                   {{"a/cpu.max", "100000 100000"}, {"a/b/cpu.max", "400000 100000"}}, 1},
        CgroupCase{"v2 in a cgroup namespace", "0::/\n", {{"cpu.max", "300000 100000"}}, 3},
        CgroupCase{"v2 path not under the mount", "0::/elsewhere\n", {{"cpu.max", "300000 100000"}}, 3},
        CgroupCase{"v2 hybrid unified mount", "0::/job\n", {{"unified/job/cpu.max", "200000 100000"}}, 2},
        CgroupCase{"v1 no quota", "4:cpu,cpuacct:/job\n",
                   {{"cpu,cpuacct/job/cpu.cfs_quota_us", "-1"}, {"cpu,cpuacct/job/cpu.cfs_period_us", "100000"}}, 0},
        CgroupCase{"v1 two processors", "4:cpu,cpuacct:/job\n",
                   {{"cpu,cpuacct/job/cpu.cfs_quota_us", "200000"}, {"cpu,cpuacct/job/cpu.cfs_period_us", "100000"}}, 2},
        CgroupCase{"v1 cpu mounted alone", "1:cpu:/job\n2:cpuacct:/job\n",
                   {{"cpu/job/cpu.cfs_quota_us", "50000"}, {"cpu/job/cpu.cfs_period_us", "100000"}}, 1},
        CgroupCase{"v1 other controllers only", "3:memory:/job\n",
                   {{"memory/job/cpu.cfs_quota_us", "100000"}, {"memory/job/cpu.cfs_period_us", "100000"}}, 0},
        CgroupCase{"nothing readable", "", {}, 0}),
    test_support::case_name<CgroupCase>);

TEST(SolverStartSettings, ShortSpinOnlyWhenTheUserSetNoWaitPolicy) {
  const auto none = [](const char*) { return false; };
  const auto named = [](const char* set) {
    return [set](const char* name) { return std::string(name) == set; };
  };
  const std::vector<EnvironmentSetting> short_spin{
      {"GOMP_SPINCOUNT", std::to_string(solver_spin_count)}};
  EXPECT_EQ(solver_start_settings(none), short_spin);
  EXPECT_TRUE(solver_start_settings(named("OMP_WAIT_POLICY")).empty());
  EXPECT_TRUE(solver_start_settings(named("GOMP_SPINCOUNT")).empty());
}

// The processors follow the affinity mask (taskset, cpusets), not the machine's count.
TEST(SolverThreads, ProcessorsFollowTheAffinityMask) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
  EXPECT_EQ(own_processors().processors.size(), static_cast<size_t>(CPU_COUNT(&all)));
  EXPECT_LE(solver_thread_budget().processors, CPU_COUNT(&all));
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
  const OwnProcessors pinned_own = own_processors();
  const int pinned_available = solver_thread_budget().processors;
  ASSERT_EQ(sched_setaffinity(0, sizeof(all), &all), 0);
  EXPECT_EQ(pinned_own.processors, std::vector<int>{first});
  EXPECT_EQ(pinned_own.cores, 1);
  EXPECT_EQ(pinned_available, 1);
}

}  // namespace
