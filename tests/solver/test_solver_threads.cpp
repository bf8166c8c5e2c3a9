// The solver's thread count (environment overrides, the CPU affinity mask) and the setting a
// solver tool adds to its environment at start-up.
#include <gtest/gtest.h>
#include <sched.h>

#include <string>

#include "solver_threads.hpp"
#include "tool_run.hpp"

using namespace mesh_common;

namespace {

struct ThreadCase {
  const char* what;
  const char* openblas;  // OPENBLAS_NUM_THREADS, nullptr when unset
  const char* omp;       // OMP_NUM_THREADS
  int expected;          // with a default of 8
};

class SolverThreadCount : public ::testing::TestWithParam<ThreadCase> {};

TEST_P(SolverThreadCount, OverridesBeforeTheDefault) {
  const ThreadCase& c = GetParam();
  EXPECT_EQ(solver_thread_count(c.openblas, c.omp, 8), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SolverThreadCount,
    ::testing::Values(ThreadCase{"nothing set", nullptr, nullptr, 8},
                      ThreadCase{"openblas", "3", nullptr, 3},
                      ThreadCase{"omp", nullptr, "2", 2},
                      ThreadCase{"openblas before omp", "3", "6", 3},
                      ThreadCase{"omp nested list", nullptr, "5,1", 5},
                      ThreadCase{"more than processors", "32", nullptr, 32},
                      ThreadCase{"zero is unset", "0", "2", 2},
                      ThreadCase{"text is unset", "many", "", 8},
                      ThreadCase{"negative is unset", "-4", nullptr, 8}),
    test_support::case_name<ThreadCase>);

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

// The default follows the affinity mask (taskset, container limits), not the machine's count.
TEST(SolverThreads, DefaultFollowsTheAffinityMask) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
  EXPECT_EQ(available_processors(), CPU_COUNT(&all));
  EXPECT_EQ(default_blas_threads(), (CPU_COUNT(&all) + 1) / 2);
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
  const int pinned = available_processors();
  const int pinned_default = default_blas_threads();
  ASSERT_EQ(sched_setaffinity(0, sizeof(all), &all), 0);
  EXPECT_EQ(pinned, 1);
  EXPECT_EQ(pinned_default, 1);
}

}  // namespace
