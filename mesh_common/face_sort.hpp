// The lexicographic face sort: every face of every tetrahedron, keyed by its three corners
// ascending, brought into ascending order while each sorted position remembers its face.
//
// In:  tet_nodes (4 x ne int32) of a mesh.
// Out: SortedFaces, 4 ne entries in ascending lexicographic order of key, each with the face
//      column (face_table.hpp numbering) whose key stands there (the carried `face_order`).
//
// The exact route is the three-pass sort: sort_columns on row 1 of all keys, then on row 2
// inside every run of equal row 1, then on row 3 inside every run of equal rows 1 and 2. It
// fixes the order among faces with equal keys. Pass 1 sorts (row 1, index) pairs alone; rows
// 2 and 3 never influence an exchange, so gathering them afterwards through the carried index
// puts them exactly where travelling with their column would have.
//
// The fast route distributes the faces by smallest corner (one counting pass, one
// distribution pass) and sorts every bucket by (middle corner, largest corner, face column).
// It yields the same keys in the same order; only the order among equal keys can differ. That
// order decides nothing as long as no key occurs three times: equal keys then come as pairs,
// and the pair scan (face_pairs.hpp) treats both members of a pair alike whichever stands
// first. So the fast route is kept only when no key occurs three or more times; otherwise (a
// non-conforming mesh) the exact route is run. Corner numbers spread too widely for buckets
// also go to the exact route.
#pragma once

#include <cstdint>
#include <vector>

#include "face_table.hpp"
#include "large_array.hpp"

namespace mesh_common {

struct SortedFace {
  FaceNodes key;  // the face's corners ascending
  uint32_t face;  // its face column (0-based), face_nodes() gives its corners in table order
};
static_assert(sizeof(SortedFace) == 16);

struct SortedFaces {
  int64_t ne = 0;
  LargeArray<SortedFace> faces;
  int64_t size() const { return static_cast<int64_t>(faces.size()); }
  bool same_key(int64_t i, int64_t j) const { return faces[i].key == faces[j].key; }
};

enum class FaceSortRoute {
  fastest,  // the fast route where it gives the same results, else the exact route
  exact,    // always the three passes of sort_columns
};

SortedFaces sort_faces(const int32_t* tet_nodes, int64_t ne,
                       FaceSortRoute route = FaceSortRoute::fastest);

// True when some key occurs at three or more sorted positions.
bool has_key_three_times(const SortedFaces& sorted);

}  // namespace mesh_common
