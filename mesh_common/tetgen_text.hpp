// The TetGen node and element text files of a head mesh.
//
// node_file: "nn ..." then one line per node "index x y z ..." (index discarded).
// ele_file:  "ne p q ..." then one line per tetrahedron "index c1 c2 c3 c4 label ...".
// Out: a VolumeMesh holding the values as read (no renumbering). Diagnostic 65 names the node
//      and line of a coordinate that is not finite, and the tetrahedron and line of a corner or
//      label that its line does not give (an empty value or a slash). Arrays grow as records
//      arrive, so a count larger than the file holds ends with end-of-file, not a large
//      allocation.
#pragma once

#include <filesystem>

#include "volume_mesh.hpp"

namespace mesh_common {

VolumeMesh read_node_ele_files(const std::filesystem::path& node_file,
                               const std::filesystem::path& ele_file);

// Makes a 0-based mesh 1-based: when the smallest corner number (from 10000000 down) is
// exactly 0, every corner gains 1; independently, the same for the region labels. Returns
// whether the corners were shifted.
bool shift_zero_based_numbering(VolumeMesh& mesh);

// Diagnostic 65 unless every corner lies in 1..nn after the shift. A shifted mesh that also
// used node nn held both corner 0 and corner nn: the diagnostic names the first tetrahedron
// with corner 0 and the first with corner nn.
void check_converted_corners(const VolumeMesh& mesh, bool shifted, const std::filesystem::path& file);

}  // namespace mesh_common
