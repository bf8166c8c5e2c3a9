// VTK XML unstructured-grid files (.vtu, appended raw binary) for viewing results in ParaView.
//
// In:  point coordinates (3 per point), cells as 0-based corner lists of one kind (triangles or
//      tetrahedra), named point and cell arrays.
// Out: one .vtu file, written under a temporary name and renamed into place when complete.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace head_driver {

struct VtuArray {
  std::string name;
  std::vector<double> values;  // one per point or cell
};

enum class VtuCell { triangle = 5, tetrahedron = 10 };

void write_vtu(const std::filesystem::path& path, const std::vector<double>& coords,
               const std::vector<int64_t>& connectivity, VtuCell kind,
               const std::vector<VtuArray>& point_arrays, const std::vector<VtuArray>& cell_arrays);

}  // namespace head_driver
