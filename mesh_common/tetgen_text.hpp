// The TetGen node and element text files of a head mesh.
//
// node_file: "nn ..." then one line per node "index x y z ..." (index discarded).
// ele_file:  "ne p q ..." then one line per tetrahedron "index c1 c2 c3 c4 label ...".
// Out: a VolumeMesh holding the values as read (no renumbering).
#pragma once

#include <filesystem>

#include "volume_mesh.hpp"

namespace mesh_common {

VolumeMesh read_node_ele_files(const std::filesystem::path& node_file,
                               const std::filesystem::path& ele_file);

// Makes a 0-based mesh 1-based: when the smallest corner number (from 10000000 down) is
// exactly 0, every corner gains 1; independently, the same for the region labels.
void shift_zero_based_numbering(VolumeMesh& mesh);

}  // namespace mesh_common
