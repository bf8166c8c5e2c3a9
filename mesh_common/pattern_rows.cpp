// Building, writing and reading the neighbour pattern.
//
// The rows depend only on the set of node pairs that share a tetrahedron, so they are built
// by bucketing each tetrahedron edge under its smaller node and sorting each bucket: linear
// in the mesh size, with no per-row capacity.
#include "pattern_rows.hpp"

#include <string>

#include <algorithm>

#include "binary_file.hpp"
#include "list_sort.hpp"

namespace mesh_common {

PatternRows build_node_adjacency(int64_t nn, std::span<const int32_t> tet_nodes) {
  const size_t nodes = count_or_zero(nn);
  const size_t ne = tet_nodes.size() / 4;
  static constexpr int pair_a[6] = {0, 0, 0, 1, 1, 2};
  static constexpr int pair_b[6] = {1, 2, 3, 2, 3, 3};

  // 1. Count the larger ends of every edge under its smaller node.
  std::vector<int64_t> bucket(nodes + 1, 0);
  for (size_t e = 0; e < ne; ++e) {
    const int32_t* t = &tet_nodes[4 * e];
    for (int k = 0; k < 6; ++k) {
      int32_t a = t[pair_a[k]], b = t[pair_b[k]];
      if (a != b) ++bucket[std::min(a, b)];
    }
  }
  // 2. Bucket offsets: bucket of node i starts at bucket[i-1] (exclusive scan).
  int64_t running = 0;
  for (size_t i = 1; i <= nodes; ++i) {
    int64_t c = bucket[i];
    bucket[i - 1] = running;
    running += c;
  }
  bucket[nodes] = running;
  std::vector<int32_t> larger(static_cast<size_t>(running));
  std::vector<int64_t> fill(bucket.begin(), bucket.end() - 1);
  for (size_t e = 0; e < ne; ++e) {
    const int32_t* t = &tet_nodes[4 * e];
    for (int k = 0; k < 6; ++k) {
      int32_t a = t[pair_a[k]], b = t[pair_b[k]];
      if (a != b) larger[fill[std::min(a, b) - 1]++] = std::max(a, b);
    }
  }
  fill.clear();
  fill.shrink_to_fit();

  // 3. Each row: the node, then its distinct larger neighbours ascending (compacted in place).
  PatternRows rows;
  rows.ncols.resize(nodes);
  rows.start.resize(nodes + 1);
  // Duplicates (an edge is listed once per tetrahedron around it) are dropped first with a
  // per-node stamp, so that only the distinct neighbours are sorted.
  std::vector<int32_t> seen_in_row(nodes + 1, 0);
  int64_t out = 0;
  for (size_t i = 1; i <= nodes; ++i) {
    int64_t b = bucket[i - 1], end = bucket[i];
    int32_t* r = larger.data() + b;
    int64_t unique = 0;
    for (int64_t k = 0; k < end - b; ++k) {
      const int32_t v = r[k];
      if (seen_in_row[v] != static_cast<int32_t>(i)) {
        seen_in_row[v] = static_cast<int32_t>(i);
        r[unique++] = v;
      }
    }
    sort_ints_random_pivot(unique, r);
    rows.start[i - 1] = out;
    rows.ncols[i - 1] = static_cast<int32_t>(unique + 1);
    out += unique + 1;
  }
  rows.start[nodes] = out;
  rows.cols.resize(static_cast<size_t>(out));
  for (size_t i = 1; i <= nodes; ++i) {
    int32_t* dst = rows.cols.data() + rows.start[i - 1];
    dst[0] = static_cast<int32_t>(i);
    std::copy_n(larger.data() + bucket[i - 1], rows.ncols[i - 1] - 1, dst + 1);
  }
  return rows;
}

void write_pattern_file(const std::filesystem::path& path, const PatternRows& rows) {
  BinaryOutput out = BinaryOutput::create(path);
  out.write(rows.ncols);
  out.write(rows.cols);
  out.close();
}

PatternRows read_pattern_file(const std::filesystem::path& path, int64_t nn) {
  BinaryInput in = BinaryInput::open_existing(path);
  PatternRows rows;
  rows.ncols = in.read_vector<int32_t>(nn);
  rows.start.resize(rows.ncols.size() + 1);
  int64_t total = 0;
  for (size_t i = 0; i < rows.ncols.size(); ++i) {
    rows.start[i] = total;
    total += std::max<int32_t>(rows.ncols[i], 0);
  }
  rows.start[rows.ncols.size()] = total;
  rows.cols = in.read_vector<int32_t>(total);
  in.close_at_end({.counts = "the row lengths of the mesh file's " + std::to_string(rows.ncols.size()) + " nodes",
                   .sized_by_mesh = true});
  return rows;
}

}  // namespace mesh_common
