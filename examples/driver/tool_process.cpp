// Tool processes: fork, change to the working folder, exec, wait.
#include "tool_process.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace head_driver {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
volatile std::sig_atomic_t g_tool = 0;  // the running tool's process id, 0 when none
volatile std::sig_atomic_t g_stop = 0;  // the interrupting signal that arrived while it ran

sigset_t stop_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kStopSignals) sigaddset(&set, sig);
  return set;
}

extern "C" void pass_on_to_tool(int sig) {
  g_stop = sig;
  if (g_tool > 0) ::kill(static_cast<pid_t>(g_tool), sig);
}

// While a tool runs, the interrupting signals the driver does not ignore are passed on to it.
// They are held back until the tool's process id is known; the tool itself starts with the
// driver's own signal mask and default actions.
class SignalsPassedOn {
 public:
  SignalsPassedOn() {
    const sigset_t stop = stop_signal_set();
    ::sigprocmask(SIG_BLOCK, &stop, &old_mask_);
    g_stop = 0;
    struct sigaction pass {};
    pass.sa_handler = pass_on_to_tool;
    pass.sa_mask = stop;
    pass.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kStopSignals); ++i) {
      ::sigaction(kStopSignals[i], nullptr, &old_[i]);
      if (old_[i].sa_handler != SIG_IGN) ::sigaction(kStopSignals[i], &pass, nullptr);
    }
  }
  ~SignalsPassedOn() { restore(); }
  SignalsPassedOn(const SignalsPassedOn&) = delete;
  SignalsPassedOn& operator=(const SignalsPassedOn&) = delete;

  // In the child, before exec: the driver's actions and mask back (a signal held back until
  // now then ends the child).
  void in_child() const {
    restore_actions();
    ::sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
  }
  // In the driver once the tool runs: signals from now on reach the tool too.
  void tool_started(pid_t pid) {
    g_tool = pid;
    ::sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
  }
  // Once the tool has ended: the driver's own actions back; a signal that arrived meanwhile
  // now ends the driver.
  void tool_ended() {
    restore();
    if (const int sig = g_stop) {
      g_stop = 0;
      ::raise(sig);
    }
  }

 private:
  void restore_actions() const {
    for (size_t i = 0; i < std::size(kStopSignals); ++i) ::sigaction(kStopSignals[i], &old_[i], nullptr);
  }
  void restore() {
    if (restored_) return;
    restored_ = true;
    with_interrupts_held([this] {
      g_tool = 0;
      restore_actions();
    });
  }
  struct sigaction old_[std::size(kStopSignals)] {};
  sigset_t old_mask_{};
  bool restored_ = false;
};

}  // namespace

void with_interrupts_held(const std::function<void()>& work) {
  const sigset_t stop = stop_signal_set();
  sigset_t previous;
  ::sigprocmask(SIG_BLOCK, &stop, &previous);
  try {
    work();
  } catch (...) {
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    throw;
  }
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

ToolRun run_tool_process(const std::filesystem::path& bin_dir, const std::string& tool,
                         const std::filesystem::path& work_dir) {
  const std::string exe = (bin_dir / tool).string();
  if (!std::filesystem::exists(exe)) throw std::runtime_error("tool not built: " + exe);
  const std::string log = (work_dir / (tool + ".log")).string();
  const std::string dir = work_dir.string();
  ToolRun run;
  run.tool = tool;
  const auto start = std::chrono::steady_clock::now();
  SignalsPassedOn signals;
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("cannot start " + exe);
  if (pid == 0) {
    signals.in_child();
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null_fd = ::open("/dev/null", O_RDONLY);
    if (fd < 0 || null_fd < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
    ::dup2(null_fd, 0);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  signals.tool_started(pid);
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("lost track of " + exe);
  }
  signals.tool_ended();
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  if (WIFSIGNALED(wstatus)) run.signal = WTERMSIG(wstatus);
  return run;
}

std::string ending_line(const ToolRun& run, const std::string& what) {
  if (run.signal == 0) return run.tool + " failed with status " + std::to_string(run.status) + what + ":";
  const char* abbrev = ::sigabbrev_np(run.signal);
  const char* description = ::strsignal(run.signal);
  std::string line = run.tool + " was ended by signal " + std::to_string(run.signal) +
                     (abbrev ? " (SIG" + std::string(abbrev) + ")" : std::string()) + what + ": " +
                     (description ? description : "unknown signal");
  if (run.signal == SIGKILL)
    line += "; a memory limit (such as a job's or a container's) ends a process that exceeds it this way, and so "
            "does a hard CPU-time limit";
  else if (run.signal == SIGXCPU)
    line += "; a CPU-time limit (such as a job's, or ulimit -t) ends a process that reaches it this way";
  return line;
}

std::filesystem::path own_bin_dir() {
  return std::filesystem::canonical("/proc/self/exe").parent_path();
}

}  // namespace head_driver
