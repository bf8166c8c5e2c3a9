// What a run on a damaged input may end with, checked against what it did end with.
//
// In:  how the child ended, the tool (or ConvertMshFile), the run folder before and after.
// Out: a list of problems, empty when the run is acceptable: exit 0 with only finite numbers in
//      its outputs, or exactly one diagnostic line naming a file whose status is the exit
//      status (solvePotential's solver failures: one CHOLMOD line on standard output, statuses
//      251-255, and for 253 one line of its reason on standard error), no signal, no hang, and
//      every file of the folder unchanged after a failure.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "limited_run.hpp"

namespace robustness {

// Every file of a folder (not recursive): content, or "link to <target>" for a symbolic link.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const std::filesystem::path& dir);

// Console tools: `dir` is the run folder.
std::vector<std::string> check_tool_run(const std::string& tool, const ChildOutcome& r,
                                        const std::filesystem::path& dir, const Snapshot& before);

// ConvertMshFile's child exit statuses.
inline constexpr int msh_converted = 0, msh_refused = 1, msh_other_exception = 2, msh_unknown_exception = 3;

std::vector<std::string> check_msh_run(const ChildOutcome& r, const std::filesystem::path& dir,
                                       const Snapshot& before);

}  // namespace robustness
