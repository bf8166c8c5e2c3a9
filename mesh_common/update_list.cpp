// Marking the update list's nodes and selecting the tetrahedra around them.
#include "update_list.hpp"

namespace mesh_common {

// One flag per node plus an unused slot 0, so flags are indexed directly by 1-based node number.
ListedNodes::ListedNodes(const VolumeMesh& mesh, std::span<const int32_t> update_node_list)
    : listed_(mesh.nodes() + 1, 0) {
  for (int32_t v : update_node_list)
    if (v >= 1 && v <= mesh.nn) listed_[static_cast<size_t>(v)] = 1;
}

std::vector<int32_t> select_reassembled_tets(const VolumeMesh& updated,
                                             std::span<const int32_t> update_node_list) {
  const ListedNodes listed(updated, update_node_list);
  std::vector<int32_t> tets;
  const size_t m = updated.tets();
  // any_corner_of indexes the flags by corner number, so every corner must lie in 0..nodes(); e +
  // 1 gives 1-based numbers in ascending order.
  for (size_t e = 0; e < m; ++e)
    if (listed.any_corner_of(&updated.tet_nodes[4 * e])) tets.push_back(static_cast<int32_t>(e + 1));
  return tets;
}

}  // namespace mesh_common
