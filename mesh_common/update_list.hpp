// The electrode bundle's update list: which tetrahedra the solver assembles anew.
//
// In:  a volume mesh and its update list (node numbers; entries that name no node of the mesh
//      mark nothing).
// Out: ListedNodes, one flag per node, telling whether a tetrahedron has a listed corner; and
//      the numbers (1-based, ascending) of every tetrahedron that has one.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "volume_mesh.hpp"

namespace mesh_common {

class ListedNodes {
 public:
  ListedNodes(const VolumeMesh& mesh, std::span<const int32_t> update_node_list);
  bool any_corner_of(const int32_t corners[4]) const {
    return listed_[corners[0]] || listed_[corners[1]] || listed_[corners[2]] || listed_[corners[3]];
  }

 private:
  std::vector<uint8_t> listed_;  // by 1-based node number
};

std::vector<int32_t> select_reassembled_tets(const VolumeMesh& updated_mesh,
                                             std::span<const int32_t> update_node_list);

}  // namespace mesh_common
