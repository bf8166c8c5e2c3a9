// Running a console tool, or a function, in a child process under an address-space limit
// (RLIMIT_AS) and a wall-time limit, and telling how it ended.
//
// In:  the tool binary and its working folder (or a function run in a forked child), the limits.
// Out: how the child ended (exit status, signal, or killed after the time limit) and what it
//      wrote to standard output and error (tools) or to its message pipe (functions).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace robustness {

struct Limits {
  uint64_t address_space = 0;  // bytes; 0: no limit
  double seconds = 5.0;
};

struct ChildOutcome {
  enum class Ending { exited, signalled, hung } ending = Ending::exited;
  int status = 0;   // exit status when exited
  int signal = 0;   // signal number when signalled
  std::string out;  // standard output (tools) or the message (functions)
  std::string err;  // standard error (tools)
};

// Runs `exe` without arguments in `work`; its output streams are captured in files under
// `capture`, which must be another folder. OMP and BLAS threads are set to small fixed counts.
ChildOutcome run_tool_limited(const std::filesystem::path& exe, const std::filesystem::path& work,
                              const std::filesystem::path& capture, const Limits& limits);

// Runs body(fd) in a forked child with standard output discarded; body writes its message to
// fd and returns the child's exit status.
ChildOutcome run_forked_limited(const std::function<int(int fd)>& body, const Limits& limits);

// The smallest address-space limit (to 8 MB) under which healthy(limit) still holds, searched
// between 8 MB and 8 GB; 0 when it fails even at 8 GB.
uint64_t smallest_working_limit(const std::function<bool(uint64_t)>& healthy);

}  // namespace robustness
