// The run list `filelist.dat`: one file name per non-blank line, read in order.
//
// In:  `filelist.dat` in the working directory (must exist) and how many names the tool needs.
// Out: the first k names; fewer non-blank lines give the end-of-file diagnostic.
#pragma once

#include <filesystem>
#include <vector>

namespace mesh_common {

// Lines of the run list, 1-based as users count them.
enum RunListLine : int {
  node_file_line = 1,
  ele_file_line = 2,
  mesh_file_line = 3,
  pattern_file_line = 4,
  matrix_file_line = 5,
  surface_file_line = 6,
  conductivity_table_line = 7,
  electrode_bundle_file_line = 8,
  electrode_potential_table_line = 9,
  dirichlet_node_table_line = 10,
  potential_file_line = 11,
  cortex_field_file_line = 12,
};

class RunList {
 public:
  // Reads the first `count` names of `filelist.dat`.
  static RunList read(int count);
  // The file named on 1-based line `line`.
  const std::filesystem::path& operator[](int line) const { return names_.at(line - 1); }

 private:
  std::vector<std::filesystem::path> names_;
};

}  // namespace mesh_common
