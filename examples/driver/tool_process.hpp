// Running one console tool as a separate process in a working folder.
//
// In:  the folder holding the tool binaries, the tool's name, the working folder.
// Out: exit status or the signal that ended it, and wall time; the tool's standard output and
//      error go to <work>/<tool>.log (emptied as the tool starts). An interrupting signal (INT,
//      TERM, HUP) that reaches the driver while the tool runs is passed on to the tool; once the
//      tool has ended, the driver ends by the same signal, so nothing writes into the folder
//      after it. For a tool that did not end with 0, a line saying how it ended.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace head_driver {

struct ToolRun {
  std::string tool;
  int status = -1;       // exit status, or -1 when the tool did not exit normally
  int signal = 0;        // the signal that ended it, 0 when it exited
  double seconds = 0.0;  // wall time
};

ToolRun run_tool_process(const std::filesystem::path& bin_dir, const std::string& tool,
                         const std::filesystem::path& work_dir);

// How a tool that did not end with 0 ended, `what` (such as " reading x") after its name and
// the figure: "convertMesh failed with status 65<what>:", or "solvePotential was ended by signal
// 9 (SIGKILL)<what>: " and the signal's description, with what sends that signal when a limit
// is reached (a memory limit or a hard CPU-time limit for SIGKILL, a CPU-time limit for SIGXCPU).
std::string ending_line(const ToolRun& run, const std::string& what = {});

// Runs `work` with the interrupting signals (INT, TERM, HUP) held back: one that arrives
// meanwhile takes effect once `work` is done or has thrown.
void with_interrupts_held(const std::function<void()>& work);

// The folder of the running executable (where the tools are built beside it).
std::filesystem::path own_bin_dir();

}  // namespace head_driver
