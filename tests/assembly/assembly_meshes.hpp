// Small meshes for the assembly tests: the unit tetrahedron and a jittered block of cubes.
#pragma once

#include <cstdint>
#include <vector>

#include "volume_mesh.hpp"

namespace assembly_test {

// (P2 - P1) . ((P3 - P1) x (P4 - P1)) of tetrahedron e (0-based): > 0 for right-handed corners.
double triple_product(const mesh_common::VolumeMesh& mesh, size_t e);

// Nodes 1..4 at (0,0,0), (1,0,0), (0,1,0), (0,0,1) times `scale`, one tetrahedron with the given
// corners and label.
mesh_common::VolumeMesh unit_tet_mesh(std::vector<int32_t> corners, int32_t label = 1,
                                      double scale = 1.0);

// n x n x n cubes of edge 10, six tetrahedra each, nodes moved by up to +-1 in each coordinate
// (fixed seed), labels 1..3 by layer. Every tetrahedron is right-handed.
mesh_common::VolumeMesh block_mesh(int n);

// Exchanges corners k1 and k2 (0-based positions) of tetrahedron e (0-based).
void exchange_corners(mesh_common::VolumeMesh& mesh, size_t e, int k1, int k2);

}  // namespace assembly_test
