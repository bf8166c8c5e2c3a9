// Connected parts of the potential system and the fixed nodes that anchor them.
#include "floating_parts.hpp"

namespace mesh_common {

namespace {

// Each node's parent towards its part's root; a root is its own parent. Roots are always the
// smallest node of their part, so a part's flags collect on one stable index.
class Parts {
 public:
  explicit Parts(size_t n) : parent_(n) {
    for (size_t v = 0; v < n; ++v) parent_[v] = static_cast<int32_t>(v);
  }
  int32_t root(int32_t v) {
    while (parent_[v] != v) {
      parent_[v] = parent_[parent_[v]];
      v = parent_[v];
    }
    return v;
  }
  void join(int32_t a, int32_t b) {
    a = root(a);
    b = root(b);
    if (a < b) parent_[b] = a;
    else if (b < a) parent_[a] = b;
  }

 private:
  std::vector<int32_t> parent_;
};

}  // namespace

int64_t count_floating_parts(const CsrUpper& m, const std::vector<uint8_t>& fixed) {
  const size_t n = m.rows();
  Parts parts(n);
  // 1. Join the ends of every non-zero coupling; mark the nodes that hold a non-zero entry.
  constexpr uint8_t has_entry = 1, has_fixed = 2;
  std::vector<uint8_t> flags(n, 0);
  for (size_t r = 1; r <= n; ++r)
    for (int32_t p = m.ia[r - 1] - 1; p < m.ia[r] - 1; ++p) {
      if (m.a[p] == 0.0) continue;
      const int32_t c = m.ja[p];
      flags[r - 1] |= has_entry;
      flags[c - 1] |= has_entry;
      if (c != static_cast<int32_t>(r)) parts.join(static_cast<int32_t>(r - 1), c - 1);
    }
  // 2. Collect each part's flags on its root, then count the parts with entries but no fixed node.
  for (size_t v = 0; v < n; ++v) {
    if (fixed[v + 1]) flags[v] |= has_fixed;
    const int32_t root = parts.root(static_cast<int32_t>(v));
    flags[root] |= flags[v];
  }
  int64_t floating = 0;
  for (size_t v = 0; v < n; ++v)
    if (parts.root(static_cast<int32_t>(v)) == static_cast<int32_t>(v) && flags[v] == has_entry) ++floating;
  return floating;
}

}  // namespace mesh_common
