// Running one console tool as a separate process in a working folder.
//
// In:  the folder holding the tool binaries, the tool's name, the working folder.
// Out: exit status and wall time; the tool's standard output and error go to
//      <work>/<tool>.log (appended).
#pragma once

#include <filesystem>
#include <string>

namespace head_driver {

struct ToolRun {
  std::string tool;
  int status = -1;       // exit status, or -1 when the tool did not exit normally
  double seconds = 0.0;  // wall time
};

ToolRun run_tool_process(const std::filesystem::path& bin_dir, const std::string& tool,
                         const std::filesystem::path& work_dir);

// The folder of the running executable (where the tools are built beside it).
std::filesystem::path own_bin_dir();

}  // namespace head_driver
