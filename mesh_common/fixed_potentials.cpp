// Elimination of the fixed potentials.
#include "fixed_potentials.hpp"

#include <cstdint>

namespace mesh_common {

namespace {

// For every fixed node n, the positions of the entries (r, n) with r < n, rows ascending.
struct FixedColumns {
  std::vector<int64_t> start;     // node n's entries: pos[start[n-1] .. start[n])
  std::vector<int64_t> pos;       // 0-based positions in ja / a
  std::vector<int32_t> row;       // the row r of each position
};

FixedColumns index_fixed_columns(const CsrUpper& m, const std::vector<uint8_t>& fixed) {
  const size_t n = m.rows();
  FixedColumns f;
  f.start.assign(n + 1, 0);
  for (size_t r = 1; r <= n; ++r)
    for (int64_t p = m.ia[r - 1]; p < m.ia[r] - 1; ++p)  // entries after the diagonal
      if (fixed[m.ja[p]]) ++f.start[m.ja[p]];
  for (size_t s = 1; s <= n; ++s) f.start[s] += f.start[s - 1];
  f.pos.resize(static_cast<size_t>(f.start[n]));
  f.row.resize(f.pos.size());
  std::vector<int64_t> fill(f.start.begin(), f.start.end() - 1);
  for (size_t r = 1; r <= n; ++r)
    for (int64_t p = m.ia[r - 1]; p < m.ia[r] - 1; ++p)
      if (fixed[m.ja[p]]) {
        const int64_t slot = fill[m.ja[p] - 1]++;
        f.pos[slot] = p;
        f.row[slot] = static_cast<int32_t>(r);
      }
  return f;
}

}  // namespace

std::vector<double> impose_fixed_potentials(CsrUpper& m, std::span<const FixedNodePair> pairs,
                                            std::span<const double> potentials) {
  const size_t n = m.rows();
  std::vector<double> rhs(n, 0.0);
  if (pairs.empty()) return rhs;
  std::vector<uint8_t> fixed(n + 1, 0);
  for (const FixedNodePair& pair : pairs) fixed[pair.node] = 1;
  const FixedColumns col = index_fixed_columns(m, fixed);

  for (const FixedNodePair& pair : pairs) {
    const int32_t node = pair.node;
    const double d = potentials[pair.index() - 1];
    const int64_t diag = m.ia[node - 1] - 1;
    // 1. Diagonal.
    m.a[diag] = 1.0;
    // 2. Column n above the diagonal, rows ascending.
    for (int64_t k = col.start[node - 1]; k < col.start[node]; ++k) {
      const int64_t p = col.pos[k];
      const int32_t r = col.row[k];
      rhs[r - 1] = m.a[p] * d + rhs[r - 1];
      m.a[p] = 0.0;
    }
    // 3. Row n after the diagonal.
    for (int64_t p = diag + 1; p < m.ia[node] - 1; ++p) {
      const int32_t j = m.ja[p];
      rhs[j - 1] = d * m.a[p] + rhs[j - 1];
      m.a[p] = 0.0;
    }
    // 4. The node's own equation.
    rhs[node - 1] = -d;
  }
  return rhs;
}

}  // namespace mesh_common
