// Connected parts of a mesh and of the potential system, and the fixed nodes that anchor them.
#include "floating_parts.hpp"

namespace mesh_common {

NodeParts conducting_parts(const VolumeMesh& mesh, std::span<const double> sigma_by_region) {
  NodeParts parts(mesh.nodes());
  for (size_t e = 0; e < mesh.tets(); ++e) {
    if (sigma_by_region[static_cast<size_t>(mesh.tet_region[e] - 1)] == 0.0) continue;
    const int32_t* c = &mesh.tet_nodes[4 * e];
    for (int k = 1; k < 4; ++k) parts.join(c[0] - 1, c[k] - 1);
  }
  return parts;
}

FloatingParts find_floating_parts(const CsrUpper& m, const std::vector<uint8_t>& fixed) {
  const size_t n = m.rows();
  NodeParts parts(n);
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
  FloatingParts out;
  for (size_t v = 0; v < n; ++v)
    if (parts.root(static_cast<int32_t>(v)) == static_cast<int32_t>(v) && flags[v] == has_entry) {
      if (out.count++ == 0) out.first_node = static_cast<int32_t>(v + 1);
    }
  // 3. The size of the first floating part (roots are smallest nodes: none lies before it).
  if (out.count > 0)
    for (size_t v = static_cast<size_t>(out.first_node - 1); v < n; ++v)
      out.first_part_nodes += parts.root(static_cast<int32_t>(v)) == out.first_node - 1;
  return out;
}

}  // namespace mesh_common
