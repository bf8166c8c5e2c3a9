// Connected parts of a mesh and of the potential system, and the parts that no fixed potential
// reaches.
//
// In:  a volume mesh and its conductivities (conducting_parts), or the patched matrix before the
//      fixed potentials are imposed (upper triangle, 1-based) and a flag per node (index 1..n)
//      that is fixed (find_floating_parts).
// Out: NodeParts, the part of every node; or the parts of the system that float: a part is a
//      set of nodes joined by non-zero couplings (entries off the diagonal whose value is not
//      0); it floats when some entry of it, its diagonal included, is non-zero and none of its
//      nodes is fixed. Such a system is singular whatever the rounding. Nodes without any
//      non-zero entry float in no part (their potential is 0).
// Union-find with path halving; one pass over the tetrahedra or the entries, arrays of n entries.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "csr_upper.hpp"
#include "volume_mesh.hpp"

namespace mesh_common {

// Nodes (0-based indices) joined into parts. Each node's parent leads towards its part's root;
// a root is its own parent and always the smallest node of its part.
class NodeParts {
 public:
  explicit NodeParts(size_t n) : parent_(n) {
    for (size_t v = 0; v < n; ++v) parent_[v] = static_cast<int32_t>(v);
  }
  size_t size() const { return parent_.size(); }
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

// Parts of the mesh joined through its conducting tetrahedra (conductivity not 0): the four
// corners of each such tetrahedron lie in one part. Corners and labels must be in range.
NodeParts conducting_parts(const VolumeMesh& mesh, std::span<const double> sigma_by_region);

// The parts of the system that float, and the first of them (the one whose smallest node is
// smallest).
struct FloatingParts {
  int64_t count = 0;
  int32_t first_node = 0;     // smallest node (1-based) of the first part; 0 when none floats
  int64_t first_part_nodes = 0;  // how many nodes that part holds
};
FloatingParts find_floating_parts(const CsrUpper& matrix, const std::vector<uint8_t>& fixed);

}  // namespace mesh_common
