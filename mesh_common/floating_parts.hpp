// Parts of the potential system that no fixed potential reaches.
//
// In:  the patched matrix before the fixed potentials are imposed (upper triangle, 1-based)
//      and a flag per node (index 1..n) that is fixed.
// Out: how many connected parts of the system float: a part is a set of nodes joined by
//      non-zero couplings (entries off the diagonal whose value is not 0); it floats when
//      some entry of it, its diagonal included, is non-zero and none of its nodes is fixed.
//      Such a system is singular whatever the rounding. Nodes without any non-zero entry
//      float in no part (their potential is 0).
// One pass over the entries (union-find with path halving); two arrays of n entries.
#pragma once

#include <cstdint>
#include <vector>

#include "csr_upper.hpp"

namespace mesh_common {

int64_t count_floating_parts(const CsrUpper& matrix, const std::vector<uint8_t>& fixed);

}  // namespace mesh_common
