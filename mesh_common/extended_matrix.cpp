// Extended pattern and matrix for the mesh with electrodes.
#include "extended_matrix.hpp"

#include <algorithm>
#include <limits>

#include "diagnostics.hpp"

namespace mesh_common {

std::vector<uint8_t> rebuilt_node_flags(int64_t na, const VolumeMesh& updated) {
  const size_t n = updated.nodes();
  const size_t head = count_or_zero(na);
  std::vector<uint8_t> flag(n + 1, 0);
  for (size_t i = head + 1; i <= n; ++i) flag[i] = 1;
  const size_t m = updated.tets();
  for (size_t e = 0; e < m; ++e) {
    const int32_t* t = &updated.tet_nodes[4 * e];
    if (t[0] > na || t[1] > na || t[2] > na || t[3] > na)
      for (int k = 0; k < 4; ++k) flag[t[k]] = 1;
  }
  return flag;
}

namespace {

// The larger neighbours of each rebuilt node: bucket of node s holds, for every tetrahedron
// with s as a corner, its corners larger than s (with repeats; sorted and made unique later).
struct UpperNeighbours {
  std::vector<int64_t> start;  // node s's bucket: larger[start[s-1] .. start[s])
  std::vector<int32_t> larger;
};

UpperNeighbours gather_upper_neighbours(const VolumeMesh& updated, const std::vector<uint8_t>& rebuilt) {
  const size_t n = updated.nodes();
  const size_t m = updated.tets();
  UpperNeighbours u;
  u.start.assign(n + 1, 0);
  for (size_t e = 0; e < m; ++e) {
    const int32_t* t = &updated.tet_nodes[4 * e];
    for (int k = 0; k < 4; ++k) {
      if (!rebuilt[t[k]]) continue;
      for (int j = 0; j < 4; ++j)
        if (t[j] > t[k]) ++u.start[t[k]];
    }
  }
  for (size_t s = 1; s <= n; ++s) u.start[s] += u.start[s - 1];
  u.larger.resize(static_cast<size_t>(u.start[n]));
  std::vector<int64_t> fill(u.start.begin(), u.start.end() - 1);
  for (size_t e = 0; e < m; ++e) {
    const int32_t* t = &updated.tet_nodes[4 * e];
    for (int k = 0; k < 4; ++k) {
      if (!rebuilt[t[k]]) continue;
      for (int j = 0; j < 4; ++j)
        if (t[j] > t[k]) u.larger[fill[t[k] - 1]++] = t[j];
    }
  }
  return u;
}

}  // namespace

CsrUpper extend_base_matrix(int64_t na, const PatternRows& base_pattern, const CsrUpper& base_matrix,
                            const VolumeMesh& updated) {
  const size_t n = updated.nodes();
  const size_t head = std::min(count_or_zero(na), n);
  const std::vector<uint8_t> rebuilt = rebuilt_node_flags(na, updated);

  // 1. Rebuilt rows: the node, then its distinct larger neighbours ascending.
  UpperNeighbours u = gather_upper_neighbours(updated, rebuilt);
  std::vector<int64_t> row_len(n + 1, 0);
  for (size_t s = 1; s <= n; ++s) {
    if (s <= head && !rebuilt[s]) {
      row_len[s] = static_cast<int64_t>(base_pattern.row(s).size());
      continue;
    }
    int32_t* b = u.larger.data() + u.start[s - 1];
    int32_t* e = u.larger.data() + u.start[s];
    std::sort(b, e);
    row_len[s] = 1 + (std::unique(b, e) - b);
  }

  // 2. Row starts.
  CsrUpper m;
  m.ia.resize(n + 1);
  int64_t total = 0;
  for (size_t s = 1; s <= n; ++s) {
    m.ia[s - 1] = static_cast<int32_t>(total + 1);
    total += row_len[s];
    if (total >= std::numeric_limits<int32_t>::max()) fatal_out_of_memory();
  }
  m.ia[n] = static_cast<int32_t>(total + 1);
  m.nnz = static_cast<int32_t>(total);
  m.ja.resize(static_cast<size_t>(total));
  m.a.assign(static_cast<size_t>(total), 0.0);

  // 3. Columns and values, row by row.
  for (size_t s = 1; s <= n; ++s) {
    int32_t* cols = m.ja.data() + (m.ia[s - 1] - 1);
    double* vals = m.a.data() + (m.ia[s - 1] - 1);
    if (s <= head && !rebuilt[s]) {
      // A head row that no new node touches: columns and values as they are.
      auto row = base_pattern.row(s);
      std::copy(row.begin(), row.end(), cols);
      std::copy_n(base_matrix.a.data() + (base_matrix.ia[s - 1] - 1), row.size(), vals);
      continue;
    }
    cols[0] = static_cast<int32_t>(s);
    std::copy_n(u.larger.data() + u.start[s - 1], row_len[s] - 1, cols + 1);
    if (s > head) continue;  // new node: values stay 0.0
    // A rebuilt head row keeps the head value of every column the head row had.
    const int32_t* base_cols = base_matrix.ja.data() + (base_matrix.ia[s - 1] - 1);
    const double* base_vals = base_matrix.a.data() + (base_matrix.ia[s - 1] - 1);
    const int64_t base_len = static_cast<int64_t>(base_pattern.row(s).size());
    for (int64_t k = 0; k < row_len[s]; ++k)
      for (int64_t q = 0; q < base_len; ++q)
        if (base_cols[q] == cols[k]) {
          vals[k] = base_vals[q];
          break;
        }
  }
  return m;
}

}  // namespace mesh_common
