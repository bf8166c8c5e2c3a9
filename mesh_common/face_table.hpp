// The four faces of a tetrahedron and the face list of a whole mesh.
//
// In:  tet_nodes (4 x ne int32, corners of tetrahedron e at 4e..4e+3) and a face column k.
// Out: the face's three corners in table order, its owner and its key (the corners ascending).
// Face columns are 0-based here: column k = e + f * ne is face f (0..3) of tetrahedron e
// (0..ne-1), so columns 0..ne-1 are the first faces of all tetrahedra, and so on.
// Every face keeps one orientation: for a tetrahedron with det[P2-P1, P3-P1, P4-P1] > 0 the
// right-hand normal of each face, in the listed corner order, points into the tetrahedron.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

namespace mesh_common {

// Corner positions (0-based) of faces 1..4: (1,2,3), (2,1,4), (1,3,4), (2,4,3).
inline constexpr int tet_face_table[4][3] = {{0, 1, 2}, {1, 0, 3}, {0, 2, 3}, {1, 3, 2}};

using FaceNodes = std::array<int32_t, 3>;

// Owner (0-based tetrahedron) of face column k.
inline int64_t face_owner(int64_t k, int64_t ne) {
  // 32-bit division where it suffices (every real mesh): it is several times cheaper.
  if (((k | ne) >> 32) == 0) return static_cast<uint32_t>(k) % static_cast<uint32_t>(ne);
  return k % ne;
}

// The three corners of face column k in table order.
inline FaceNodes face_nodes(const int32_t* tet_nodes, int64_t ne, int64_t k) {
  const int64_t e = k % ne;
  const int* c = tet_face_table[k / ne];
  const int32_t* t = tet_nodes + 4 * e;
  return {t[c[0]], t[c[1]], t[c[2]]};
}

// The three values in ascending order.
inline FaceNodes ascending(FaceNodes v) {
  if (v[0] > v[1]) std::swap(v[0], v[1]);
  if (v[1] > v[2]) std::swap(v[1], v[2]);
  if (v[0] > v[1]) std::swap(v[0], v[1]);
  return v;
}

// Key of face column k: its corners ascending.
inline FaceNodes face_key(const int32_t* tet_nodes, int64_t ne, int64_t k) {
  return ascending(face_nodes(tet_nodes, ne, k));
}

}  // namespace mesh_common
