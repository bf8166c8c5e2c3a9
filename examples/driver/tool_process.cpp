// Tool processes: fork, change to the working folder, exec, wait.
#include "tool_process.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace head_driver {

ToolRun run_tool_process(const std::filesystem::path& bin_dir, const std::string& tool,
                         const std::filesystem::path& work_dir) {
  const std::string exe = (bin_dir / tool).string();
  if (!std::filesystem::exists(exe)) throw std::runtime_error("tool not built: " + exe);
  const std::string log = (work_dir / (tool + ".log")).string();
  const std::string dir = work_dir.string();
  ToolRun run;
  run.tool = tool;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("cannot start " + exe);
  if (pid == 0) {
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const int null_fd = ::open("/dev/null", O_RDONLY);
    if (fd < 0 || null_fd < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
    ::dup2(null_fd, 0);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("lost track of " + exe);
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return run;
}

std::filesystem::path own_bin_dir() {
  return std::filesystem::canonical("/proc/self/exe").parent_path();
}

}  // namespace head_driver
