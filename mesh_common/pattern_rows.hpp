// Neighbour rows of the upper triangle and the binary `pattern_file`.
//
// Row i (1-based) is i itself followed by every larger node that shares a tetrahedron with i,
// ascending. Rows have any length. pattern_file layout: int32 ncols(1..nn), then the rows
// one after another; it carries no node count (nn comes from the mesh).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace mesh_common {

struct PatternRows {
  std::vector<int32_t> ncols;   // length of each row, per node
  std::vector<int64_t> start;   // row i occupies cols[start[i-1] .. start[i]) (nodes + 1 entries)
  std::vector<int32_t> cols;    // all rows concatenated

  size_t nodes() const { return ncols.size(); }
  std::span<const int32_t> row(size_t i) const {  // 1-based node
    return {cols.data() + start[i - 1], static_cast<size_t>(start[i] - start[i - 1])};
  }
};

// Builds the upper-triangle rows of nn nodes from 4 x ne corners (1-based, in 1..nn).
PatternRows build_node_adjacency(int64_t nn, std::span<const int32_t> tet_nodes);

void write_pattern_file(const std::filesystem::path& path, const PatternRows& rows);
// Reads nn rows; rows of any length. A negative row count is an empty row.
PatternRows read_pattern_file(const std::filesystem::path& path, int64_t nn);

}  // namespace mesh_common
