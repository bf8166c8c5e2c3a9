// Carries the head mesh's pattern and conduction matrix over to the mesh with electrodes.
//
// In:  nA, the head mesh's pattern rows and matrix, and the mesh with electrodes (nodes
//      1..nA and tetrahedra 1..mA those of the head mesh, new ones after them).
// Out: the upper-triangle matrix of the mesh with electrodes (its pattern is ia/ja). A node is
//      rebuilt when it is new or shares a tetrahedron with a new node. The row of a head node
//      that is not rebuilt is its head row with its values, bit for bit; a rebuilt row is the
//      node followed by every larger node that shares a tetrahedron with it, ascending, and
//      keeps the head value of each column its head row had (0.0 elsewhere); new rows are 0.0.
// Rows are gathered from an index of the tetrahedra around rebuilt nodes, built in two passes
// over the tetrahedra; no row has a fixed capacity.
#pragma once

#include <cstdint>
#include <vector>

#include "csr_upper.hpp"
#include "pattern_rows.hpp"
#include "volume_mesh.hpp"

namespace mesh_common {

// Flag per node (index 1..N; entry 0 unused): 1 when its row is rebuilt.
std::vector<uint8_t> rebuilt_node_flags(int64_t na, const VolumeMesh& updated_mesh);

CsrUpper extend_base_matrix(int64_t na, const PatternRows& base_pattern, const CsrUpper& base_matrix,
                            const VolumeMesh& updated_mesh);

}  // namespace mesh_common
