// solvePotential under the OpenMP and BLAS settings and limits that users' shells and batch
// systems set: every run ends, and where it solves it gives the potentials of a plain run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include "solver_case.hpp"
#include "solver_threads.hpp"

using namespace solver_test;
using test_support::RunDir;
using test_support::RunLimits;

namespace {

// A slab of 14 x 14 x 14 cubes between plates: its factorisation makes BLAS calls large
// enough to run on several threads.
SolverCase threaded_case() {
  PlateSlab s;
  s.nx = s.ny = 14;
  s.h = 1.0;
  for (int k = 0; k <= 14; ++k) s.z_planes.push_back(k);
  s.layer_region.assign(14, 1);
  s.sigma = {0.33, 1.79};
  s.electrode_region = 2;
  return s.build();
}

// Every variable that changes the solver's threads, cleared before a case sets its own.
const std::vector<std::string> thread_variables = {
    "OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "OMP_THREAD_LIMIT", "OMP_DYNAMIC",
    "OMP_MAX_ACTIVE_LEVELS", "OMP_NESTED", "OMP_WAIT_POLICY", "GOMP_SPINCOUNT",
    "OMP_PROC_BIND", "OMP_PLACES", "GOMP_CPU_AFFINITY", "OMP_STACKSIZE", "GOMP_STACKSIZE"};

std::vector<std::string> with_cleared(const std::vector<std::string>& settings) {
  std::vector<std::string> env = thread_variables;
  env.insert(env.end(), settings.begin(), settings.end());
  return env;
}

constexpr double seconds_allowed = 60;  // a plain run takes well under a second

struct EnvironmentCase {
  const char* what;
  std::vector<std::string> settings;
  uint64_t address_space;  // bytes; 0 for none
  int status;              // 0: solves; 254: out of memory
};

class SolverEnvironment : public ::testing::TestWithParam<EnvironmentCase> {};

TEST_P(SolverEnvironment, EndsAndSolvesAsAPlainRun) {
  const EnvironmentCase& k = GetParam();
  if (k.address_space > 0 && !test_support::address_limit_supported()) GTEST_SKIP() << "address limit under AddressSanitizer";
  const SolverCase c = threaded_case();
  RunDir plain_dir, dir;
  write_case(plain_dir, c);
  write_case(dir, c);
  const SolveRun plain = run_solver(plain_dir, with_cleared({}));
  ASSERT_EQ(plain.tool.status, 0) << plain.tool.out << plain.tool.err;
  dir.write_text("potential.bin", "earlier");

  const test_support::ToolResult run = test_support::run_tool(
      "solvePotential", dir.path(), with_cleared(k.settings), RunLimits{seconds_allowed, k.address_space});
  ASSERT_FALSE(run.hung) << "still running after " << seconds_allowed << " s";
  ASSERT_EQ(run.status, k.status) << run.out << run.err;
  if (k.status != 0) {
    EXPECT_EQ(run.out, "CHOLMOD-Error, Out of memory\n");
    EXPECT_EQ(dir.read_text("potential.bin"), "earlier");
    return;
  }
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  const std::vector<double> got = test_support::ByteReader(dir / "potential.bin").f64s(plain.potential.size());
  double scale = 0, worst = 0;
  for (size_t n = 0; n < got.size(); ++n) {
    scale = std::max(scale, std::fabs(plain.potential[n]));
    worst = std::max(worst, std::fabs(got[n] - plain.potential[n]));
  }
  EXPECT_LE(worst, 1e-12 * scale);
}

constexpr uint64_t MB = uint64_t{1} << 20;

INSTANTIATE_TEST_SUITE_P(
    Cases, SolverEnvironment,
    ::testing::Values(
        EnvironmentCase{"thread limit below the count", {"OPENBLAS_NUM_THREADS=4", "OMP_THREAD_LIMIT=1"}, 0, 0},
        EnvironmentCase{"thread limit of two", {"OMP_NUM_THREADS=4", "OMP_THREAD_LIMIT=2"}, 0, 0},
        EnvironmentCase{"dynamic threads", {"OPENBLAS_NUM_THREADS=4", "OMP_DYNAMIC=true"}, 0, 0},
        EnvironmentCase{"no active parallel level", {"OPENBLAS_NUM_THREADS=4", "OMP_MAX_ACTIVE_LEVELS=0"}, 0, 0},
        EnvironmentCase{"more threads than processors", {"OPENBLAS_NUM_THREADS=64"}, 0, 0},
        EnvironmentCase{"passive wait and a limit", {"OMP_WAIT_POLICY=passive", "OMP_NUM_THREADS=3", "OMP_THREAD_LIMIT=1"}, 0, 0},
        EnvironmentCase{"room for fewer threads", {"OPENBLAS_NUM_THREADS=4"}, 600 * MB, 0},
        EnvironmentCase{"no room for the solver", {"OPENBLAS_NUM_THREADS=4"}, 200 * MB, 254}),
    test_support::case_name<EnvironmentCase>);

// Without a wait policy of the user's, the tool runs itself once more with a short spin. Held
// where it opens its run list (a FIFO, so that the open waits for a writer), the running tool
// must be named as it was started and hold the short spin in the environment it was run with.
TEST(SolverStart, RunsAgainUnderItsOwnNameWithTheShortSpin) {
  RunDir dir;
  write_case(dir, threaded_case());
  const std::string run_list = dir.read_text("filelist.dat");
  std::filesystem::remove(dir / "filelist.dat");
  ASSERT_EQ(::mkfifo((dir / "filelist.dat").c_str(), 0600), 0);
  const pid_t pid = test_support::start_tool("solvePotential", dir.path(), with_cleared({}), {},
                                             dir / "out.txt", dir / "err.txt");
  // The tool has the run list open once a writer can open it without waiting.
  int fifo = -1;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((fifo = ::open((dir / "filelist.dat").c_str(), O_WRONLY | O_NONBLOCK)) < 0) {
    ASSERT_EQ(errno, ENXIO);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "ended before reading its run list: "
                                                    << dir.read_text("err.txt");
    if (std::chrono::steady_clock::now() > give_up) {
      ::kill(pid, SIGKILL);
      test_support::wait_child(pid, 0);
      FAIL() << "the run list was not opened";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const std::string proc = "/proc/" + std::to_string(pid);
  std::ifstream comm(proc + "/comm");
  std::string name;
  std::getline(comm, name);
  std::ifstream environ_file(proc + "/environ", std::ios::binary);
  std::vector<std::string> environment;
  for (std::string entry; std::getline(environ_file, entry, '\0');) environment.push_back(entry);
  // Let it go on: the run list, then the end of the file.
  ::fcntl(fifo, F_SETFL, 0);
  EXPECT_EQ(::write(fifo, run_list.data(), run_list.size()), static_cast<ssize_t>(run_list.size()));
  ::close(fifo);
  const test_support::ChildEnd end = test_support::wait_child(pid, seconds_allowed);
  EXPECT_EQ(name, "solvePotential");
  const std::string short_spin = "GOMP_SPINCOUNT=" + std::to_string(mesh_common::solver_spin_count);
  EXPECT_NE(std::find(environment.begin(), environment.end(), short_spin), environment.end());
  ASSERT_FALSE(end.hung);
  EXPECT_EQ(end.status, 0) << dir.read_text("err.txt");
  EXPECT_TRUE(dir.exists("potential.bin"));
}

}  // namespace
