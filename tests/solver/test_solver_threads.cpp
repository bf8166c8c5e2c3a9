// The solver's thread count (environment overrides, processors, cgroup CPU quota, OpenMP's
// limits) and the setting a solver tool adds to its environment at start-up.
#include <gtest/gtest.h>
#include <sched.h>

#include <climits>
#include <string>

#include "solver_threads.hpp"
#include "tool_run.hpp"

using namespace mesh_common;

namespace {

struct BudgetCase {
  const char* what;
  const char* openblas;  // OPENBLAS_NUM_THREADS, nullptr when unset
  const char* omp;       // OMP_NUM_THREADS
  int affinity, quota, thread_limit, active_levels;
  int threads;
  bool fixed;
  int processors;
};

class SolverThreadBudget : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(SolverThreadBudget, OneCountWithinEveryLimit) {
  const BudgetCase& c = GetParam();
  const ThreadBudget b =
      thread_budget({c.openblas, c.omp, c.affinity, c.quota, c.thread_limit, c.active_levels});
  EXPECT_EQ(b.threads, c.threads);
  EXPECT_EQ(b.fixed, c.fixed);
  EXPECT_EQ(b.processors, c.processors);
}

constexpr int none = INT_MAX;  // omp_get_thread_limit() without a limit

INSTANTIATE_TEST_SUITE_P(
    Cases, SolverThreadBudget,
    ::testing::Values(BudgetCase{"nothing set", nullptr, nullptr, 8, 0, none, 1, 4, false, 8},
                      BudgetCase{"odd processors", nullptr, nullptr, 3, 0, none, 1, 2, false, 3},
                      BudgetCase{"one processor", nullptr, nullptr, 1, 0, none, 1, 1, false, 1},
                      BudgetCase{"many processors", nullptr, nullptr, 64, 0, none, 1, 4, false, 64},
                      BudgetCase{"openblas", "3", nullptr, 8, 0, none, 1, 3, true, 8},
                      BudgetCase{"omp", nullptr, "2", 8, 0, none, 1, 2, true, 8},
                      BudgetCase{"openblas before omp", "3", "6", 8, 0, none, 1, 3, true, 8},
                      BudgetCase{"omp nested list", nullptr, "3,1", 8, 0, none, 1, 3, true, 8},
                      BudgetCase{"more than cholmod loops", "8", nullptr, 8, 0, none, 1, 4, true, 8},
                      BudgetCase{"more than processors", "32", nullptr, 2, 0, none, 1, 2, true, 2},
                      BudgetCase{"zero is unset", "0", "2", 8, 0, none, 1, 2, true, 8},
                      BudgetCase{"text is unset", "many", "", 8, 0, none, 1, 4, false, 8},
                      BudgetCase{"negative is unset", "-4", nullptr, 8, 0, none, 1, 4, false, 8},
                      BudgetCase{"thread limit below default", nullptr, nullptr, 8, 0, 1, 1, 1, false, 8},
                      BudgetCase{"thread limit below request", "3", nullptr, 8, 0, 2, 1, 2, true, 8},
                      BudgetCase{"no active parallel level", "4", nullptr, 8, 0, none, 0, 1, true, 8},
                      BudgetCase{"quota of two processors", nullptr, nullptr, 8, 2, none, 1, 2, false, 2},
                      BudgetCase{"quota above the mask", nullptr, nullptr, 4, 6, none, 1, 2, false, 4},
                      BudgetCase{"request above the quota", "4", nullptr, 8, 1, none, 1, 1, true, 1}),
    test_support::case_name<BudgetCase>);

struct BesideCase {
  const char* what;
  int threads, available, others, expected;
};

class ThreadsBeside : public ::testing::TestWithParam<BesideCase> {};

TEST_P(ThreadsBeside, TheCoresOthersLeaveFree) {
  const BesideCase& c = GetParam();
  EXPECT_EQ(threads_beside(c.threads, c.available, c.others), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ThreadsBeside,
                         ::testing::Values(BesideCase{"quiet", 4, 8, 0, 4},
                                           BesideCase{"a few others", 4, 8, 3, 4},
                                           BesideCase{"second solve", 4, 8, 5, 3},
                                           BesideCase{"every core busy", 4, 8, 8, 1},
                                           BesideCase{"overloaded", 4, 8, 30, 1},
                                           BesideCase{"one processor", 1, 1, 0, 1}),
                         test_support::case_name<BesideCase>);

TEST(FactorThreads, SmallSystemsOnOneThreadUnlessTheUserChose) {
  EXPECT_EQ(factor_threads({4, false, 8}, 1e6), 1);
  EXPECT_EQ(factor_threads({3, true, 8}, 1e6), 3);
  EXPECT_EQ(factor_threads({3, true, 8}, 1e12), 3);
  const int fitted = factor_threads({4, false, 8}, 1e12);
  EXPECT_GE(fitted, 1);
  EXPECT_LE(fitted, 4);
}

// A cgroup file system in a scratch folder.
struct CgroupCase {
  const char* what;
  const char* self;                                     // /proc/self/cgroup
  std::vector<std::pair<const char*, const char*>> files;  // path under the root, first line
  int processors;
};

class CgroupQuota : public ::testing::TestWithParam<CgroupCase> {};

TEST_P(CgroupQuota, ProcessorsTheQuotaAllows) {
  const CgroupCase& c = GetParam();
  test_support::RunDir root;
  for (const auto& [path, text] : c.files) {
    std::filesystem::create_directories((root / path).parent_path());
    root.write_text(path, std::string(text) + "\n");
  }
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
  EXPECT_EQ(affinity_processors(), CPU_COUNT(&all));
  EXPECT_LE(solver_thread_budget().processors, CPU_COUNT(&all));
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
  const int pinned = affinity_processors();
  const int pinned_available = solver_thread_budget().processors;
  ASSERT_EQ(sched_setaffinity(0, sizeof(all), &all), 0);
  EXPECT_EQ(pinned, 1);
  EXPECT_EQ(pinned_available, 1);
}

}  // namespace
