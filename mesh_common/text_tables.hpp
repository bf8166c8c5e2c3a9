// Small text tables written by the outside driver: a count, then one value per line.
//
// conductivity_table: nreg, then sigma_1 .. sigma_nreg (float64), one read each.
#pragma once

#include <filesystem>
#include <vector>

namespace mesh_common {

// A count on the first line, then that many float64 values, one read (line) each.
std::vector<double> read_counted_values(const std::filesystem::path& path);

inline std::vector<double> read_conductivity_table(const std::filesystem::path& path) {
  return read_counted_values(path);
}

}  // namespace mesh_common
