// Child processes under resource limits.
#include "limited_run.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace robustness {

namespace fs = std::filesystem;

bool address_limit_supported() {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return false;
#else
  return true;
#endif
#else
  return true;
#endif
}

namespace {

// In the child, before exec or the body: limits and no core file.
void limit_child(const Limits& limits) {
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  if (limits.address_space > 0) {
    const rlimit as{limits.address_space, limits.address_space};
    ::setrlimit(RLIMIT_AS, &as);
  }
}

// Waits for the child, killing it after the time limit.
ChildOutcome wait_limited(pid_t pid, const Limits& limits) {
  ChildOutcome r;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limits.seconds);
  int status = 0;
  long pause_ns = 50'000;
  for (;;) {
    const pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) break;
    if (w < 0) throw std::runtime_error("waitpid failed");
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      r.ending = ChildOutcome::Ending::hung;
      return r;
    }
    const timespec t{0, pause_ns};
    ::nanosleep(&t, nullptr);
    pause_ns = std::min(pause_ns * 2, 2'000'000L);
  }
  if (WIFSIGNALED(status)) {
    r.ending = ChildOutcome::Ending::signalled;
    r.signal = WTERMSIG(status);
  } else {
    r.status = WEXITSTATUS(status);
  }
  return r;
}

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

ChildOutcome run_tool_limited(const fs::path& exe, const fs::path& work, const fs::path& capture,
                              const Limits& limits) {
  // Everything the child needs is prepared before fork.
  const std::string exe_s = exe.string(), work_s = work.string();
  const std::string out_s = (capture / "stdout").string(), err_s = (capture / "stderr").string();
  std::vector<std::string> env_store;
  for (char** e = environ; *e; ++e) {
    const std::string s = *e;
    if (!s.starts_with("OMP_NUM_THREADS=") && !s.starts_with("OPENBLAS_NUM_THREADS=")) env_store.push_back(s);
  }
  env_store.push_back("OMP_NUM_THREADS=2");
  env_store.push_back("OPENBLAS_NUM_THREADS=1");
  std::vector<char*> envp;
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string argv0 = exe_s;
  char* argv[] = {argv0.data(), nullptr};

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(out_s.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(err_s.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || ::chdir(work_s.c_str()) != 0) ::_exit(200);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    limit_child(limits);
    ::execve(exe_s.c_str(), argv, envp.data());
    ::_exit(201);
  }
  ChildOutcome r = wait_limited(pid, limits);
  if (r.ending == ChildOutcome::Ending::exited && (r.status == 200 || r.status == 201))
    throw std::runtime_error("cannot start " + exe_s);
  r.out = slurp(out_s);
  r.err = slurp(err_s);
  return r;
}

ChildOutcome run_forked_limited(const std::function<int(int fd)>& body, const Limits& limits) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::close(fds[0]);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, 1);
    limit_child(limits);
    const int status = body(fds[1]);
    ::close(fds[1]);
    ::_exit(status);
  }
  ::close(fds[1]);
  ChildOutcome r = wait_limited(pid, limits);
  char buf[4096];
  ssize_t n;
  ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  return r;
}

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
