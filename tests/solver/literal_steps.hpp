// The solver's matrix steps done the slow, literal way (every full row from a scan of all
// tetrahedra, every fixed column from a search of every row above it), as a reference for the
// indexed implementation on small meshes.
#pragma once

#include <algorithm>
#include <vector>

#include "csr_upper.hpp"
#include "fixed_potential_tables.hpp"
#include "list_sort.hpp"
#include "pattern_rows.hpp"
#include "volume_mesh.hpp"

namespace solver_test {

inline mesh_common::CsrUpper literal_extend(int32_t na, const mesh_common::PatternRows& bp,
                                            const mesh_common::CsrUpper& bm,
                                            const mesh_common::VolumeMesh& up) {
  using namespace mesh_common;
  const int32_t n = up.nn;
  std::vector<std::vector<int32_t>> rows(static_cast<size_t>(n) + 1);
  for (int32_t i = 1; i <= na; ++i) rows[i].assign(bp.row(i).begin(), bp.row(i).end());
  auto full_row = [&](int32_t s) {
    std::vector<int32_t> r{s};
    for (size_t e = 1; e <= up.tets(); ++e) {
      int first = -1;
      for (int k = 0; k < 4 && first < 0; ++k)
        if (up.corner(e, k) == s) first = k;
      if (first < 0) continue;
      for (int k = 0; k < 4; ++k)
        if (k != first) add_unique(up.corner(e, k), r);
    }
    sort_ints_random_pivot(static_cast<int64_t>(r.size()), r.data());
    return r;
  };
  for (int32_t s = na + 1; s <= n; ++s) rows[s] = full_row(s);
  std::vector<int32_t> rebuilt;
  for (int32_t s = na + 1; s <= n; ++s)
    for (int32_t v : rows[s]) add_unique(v, rebuilt);
  for (int32_t s : rebuilt) {
    rows[s] = full_row(s);
    const auto p = std::find(rows[s].begin(), rows[s].end(), s);
    rows[s].erase(rows[s].begin(), p);
  }
  CsrUpper m;
  m.ia.push_back(1);
  for (int32_t i = 1; i <= n; ++i) {
    m.ja.insert(m.ja.end(), rows[i].begin(), rows[i].end());
    m.ia.push_back(static_cast<int32_t>(m.ja.size()) + 1);
  }
  m.nnz = static_cast<int32_t>(m.ja.size());
  m.a.assign(m.ja.size(), 0.0);
  for (int32_t i = 1; i <= na; ++i) {
    const int32_t start = m.ia[i - 1] - 1, base_start = bm.ia[i - 1] - 1;
    if (!in_list(i, static_cast<int64_t>(rebuilt.size()), rebuilt.data())) {
      for (int32_t k = 0; k < m.ia[i] - m.ia[i - 1]; ++k) m.a[start + k] = bm.a[base_start + k];
      continue;
    }
    for (int32_t k = 0; k < m.ia[i] - m.ia[i - 1]; ++k)
      for (int32_t q = 0; q < bp.ncols[i - 1]; ++q)
        if (bm.ja[base_start + q] == m.ja[start + k]) {
          m.a[start + k] = bm.a[base_start + q];
          break;
        }
  }
  return m;
}

inline std::vector<double> literal_eliminate(mesh_common::CsrUpper& m,
                                             const std::vector<mesh_common::FixedNodePair>& pairs,
                                             const std::vector<double>& potentials) {
  std::vector<double> rhs(m.rows(), 0.0);
  for (const auto& pair : pairs) {
    const int32_t n = pair.node;
    const double d = potentials[-pair.minus_index - 1];
    m.a[m.ia[n - 1] - 1] = 1.0;
    for (int32_t r = 1; r < n; ++r)
      for (int32_t p = m.ia[r - 1] - 1; p < m.ia[r] - 1; ++p)
        if (m.ja[p] == n) {
          rhs[r - 1] = m.a[p] * d + rhs[r - 1];
          m.a[p] = 0.0;
          break;
        }
    for (int32_t p = m.ia[n - 1]; p < m.ia[n] - 1; ++p) {
      rhs[m.ja[p] - 1] = d * m.a[p] + rhs[m.ja[p] - 1];
      m.a[p] = 0.0;
    }
    rhs[n - 1] = -d;
  }
  return rhs;
}

}  // namespace solver_test
