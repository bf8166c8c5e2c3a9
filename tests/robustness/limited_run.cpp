// Child processes under resource limits, on the child runs of the test support.
#include "limited_run.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "tool_run.hpp"

namespace robustness {

namespace fs = std::filesystem;

namespace {

// Passes the seconds first and the address space second, in the order RunLimits takes them.
test_support::RunLimits run_limits(const Limits& limits) { return {limits.seconds, limits.address_space}; }

// Ending stays exited unless the child hung or was signalled; a hang outranks a signal, and the
// status is kept only for an exit, otherwise zero.
void set_ending(ChildOutcome& r, bool hung, int signal, int status) {
  if (hung) r.ending = ChildOutcome::Ending::hung;
  else if (signal != 0) r.ending = ChildOutcome::Ending::signalled;
  r.signal = signal;
  r.status = r.ending == ChildOutcome::Ending::exited ? status : 0;
}

}  // namespace

ChildOutcome run_tool_limited(const fs::path& exe, const fs::path& work, const fs::path& capture,
                              const Limits& limits) {
  const test_support::ToolResult t = test_support::run_tool(
      exe.string(), work, {"OMP_NUM_THREADS=2", "OPENBLAS_NUM_THREADS=1"}, run_limits(limits), capture);
  ChildOutcome r;
  set_ending(r, t.hung, t.signal, t.status);
  r.out = t.out;
  r.err = t.err;
  return r;
}

ChildOutcome run_forked_limited(const std::function<int(int fd)>& body, const Limits& limits) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  // Flushed before forking so that buffered text is not written a second time by the child's copy.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  // The child closes the read end, sends standard output to /dev/null, applies the limits, runs
  // the body and leaves through _exit, which skips atexit handlers and stdio flushing.
  if (pid == 0) {
    ::close(fds[0]);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, 1);
    test_support::limit_child(run_limits(limits));
    const int status = body(fds[1]);
    ::close(fds[1]);
    ::_exit(status);
  }
  ::close(fds[1]);
  // The parent waits for the child to end before reading; the non-blocking read then takes
  // whatever is in the pipe and stops at the first empty or failing read.
  const test_support::ChildEnd end = test_support::wait_child(pid, limits.seconds);
  ChildOutcome r;
  set_ending(r, end.hung, end.signal, end.status);
  char buf[4096];
  ssize_t n;
  ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  return r;
}

// Binary search that assumes healthy is monotone in the limit: hi always holds a healthy value and
// lo a failing one until they are 8 MB apart, so the result lies within 8 MB of the true smallest
// limit.
uint64_t smallest_working_limit(const std::function<bool(uint64_t)>& healthy) {
  constexpr uint64_t mb = 1ull << 20;
  uint64_t lo = 8 * mb, hi = 8192 * mb;  // healthy(hi) must hold; lo is the floor
  if (!healthy(hi)) return 0;
  if (healthy(lo)) return lo;
  while (hi - lo > 8 * mb) {
    const uint64_t mid = lo + (hi - lo) / 2;
    (healthy(mid) ? hi : lo) = mid;
  }
  return hi;
}

}  // namespace robustness
