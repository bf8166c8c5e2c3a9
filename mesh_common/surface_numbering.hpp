// A triangle surface with its own node numbering, from triangles in volume-mesh node numbers.
//
// In:  triangles (3 int32 per triangle, volume-mesh node numbers 1..nn, all in range), the
//      volume mesh's node coordinates (3 per node) and nn.
// Out: SurfaceMesh: global_node_ids = the distinct node numbers in order of first appearance
//      (triangle by triangle, corner by corner), coords copied from the volume mesh,
//      tri_nodes = each corner's 1-based position in that list. Positions come from a dense
//      node -> position map; the renumbering is an OpenMP loop with a static schedule in which
//      triangle t writes only its own three entries, so the result does not depend on the
//      thread count.
#pragma once

#include <cstdint>
#include <vector>

#include "surface_mesh.hpp"

namespace mesh_common {

// `position` is scratch of nn + 1 zeros; it is left all zero again on return.
SurfaceMesh number_surface(const std::vector<int32_t>& triangles, const std::vector<double>& node_coords,
                           std::vector<int32_t>& position);

}  // namespace mesh_common
