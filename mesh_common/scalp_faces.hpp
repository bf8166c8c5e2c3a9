// Outer boundary triangles and the faces of the top-labelled region, from corners and labels.
//
// In:  tet_nodes (4 x n int32, node numbers >= 1) and tet_region (n int32) of a mesh; no
//      coordinates and no node count.
// Out: ScalpFaces: boundary_faces = every face that belongs to one tetrahedron only, in its
//      tetrahedron's corner order; top_region_faces = for every face of a tetrahedron carrying
//      the largest label (the top region) that it shares with a tetrahedron of another label,
//      one record: the face as the top-region tetrahedron lists it and that tetrahedron's
//      1-based number. Both lists ascend in the lexicographic order of the sorted corners.
// A top-region position is tested forward and backward against its equal-key neighbours; on a
// non-conforming mesh (three or more faces on one key) one face can so give two records, and
// the record list grows to hold every record the tests produce.
#pragma once

#include <cstdint>
#include <vector>

#include "electrode_bundle.hpp"
#include "face_sort.hpp"

namespace mesh_common {

struct ScalpFaces {
  std::vector<int32_t> boundary_faces;         // 3 per triangle
  std::vector<OwnedFace> top_region_faces;
  int64_t nb() const { return static_cast<int64_t>(boundary_faces.size() / 3); }
  int64_t nq() const { return static_cast<int64_t>(top_region_faces.size()); }
};

ScalpFaces extract_scalp_faces(int64_t n, const std::vector<int32_t>& tet_nodes,
                               const std::vector<int32_t>& tet_region,
                               FaceSortRoute route = FaceSortRoute::fastest);

}  // namespace mesh_common
