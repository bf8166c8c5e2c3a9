// The consistent run folder that every damaged case starts from: a small layered slab (five
// labels, 360 tetrahedra) between two plate electrodes, run once through all seven tools by the
// example driver, plus the small MSH fixture converted once to its .node and .ele files.
//
// In:  an empty folder.
// Out: the folder holding every input and output of one healthy run (regular files only).
#pragma once

#include <filesystem>

#include "run_inputs.hpp"

namespace robustness {

// The run list's names used in the folder (the driver's defaults) and the fixed-name files.
inline const head_driver::RunFileNames run_names{};
inline constexpr const char* msh_file = "small.msh";

void make_run_folder(const std::filesystem::path& dir);

}  // namespace robustness
