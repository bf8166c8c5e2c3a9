// Boundary faces and top-region records over the sorted faces.
#include "scalp_faces.hpp"

#include <algorithm>

#include "face_pairs.hpp"

namespace mesh_common {

ScalpFaces extract_scalp_faces(int64_t n, const std::vector<int32_t>& tet_nodes,
                               const std::vector<int32_t>& tet_region, FaceSortRoute route) {
  ScalpFaces out;
  if (n <= 0) return out;
  const int32_t top_label = *std::max_element(tet_region.begin(), tet_region.begin() + n);
  const SortedFaces sorted = sort_faces(tet_nodes.data(), n, route);
  const int64_t f = sorted.size();
  // A neighbour's label differs from the top label exactly when it is not the top label.
  const TetFlags top(tet_region, n, top_label);
  auto top_at = [&](int64_t i) { return top[face_owner(sorted.faces[i].face, n)]; };

  // Faces that occur once; shared faces give nothing here, whatever their labels.
  scan_face_pairs(
      sorted,
      [&](int64_t i) {
        const FaceNodes c = face_nodes(tet_nodes.data(), n, sorted.faces[i].face);
        out.boundary_faces.insert(out.boundary_faces.end(), c.begin(), c.end());
      },
      [](int64_t) {});

  // Top-region positions, each tested against the equal key after it and the one before it.
  for (int64_t i = 0; i < f; ++i) {
    if (!top_at(i)) continue;
    const uint32_t face = sorted.faces[i].face;
    const bool forward = i + 1 < f && sorted.same_key(i, i + 1) && !top_at(i + 1);
    const bool backward = i > 0 && sorted.same_key(i - 1, i) && !top_at(i - 1);
    const int count = int{forward} + int{backward};
    if (count == 0) continue;
    const FaceNodes c = face_nodes(tet_nodes.data(), n, face);
    const OwnedFace record{{c[0], c[1], c[2]}, static_cast<int32_t>(face_owner(face, n) + 1)};
    for (int r = 0; r < count; ++r) out.top_region_faces.push_back(record);
  }
  return out;
}

}  // namespace mesh_common
