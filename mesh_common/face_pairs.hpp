// The pair scan over sorted faces: faces that occur once, and pairs of equal keys.
//
// In:  SortedFaces (face_sort.hpp).
// Out: calls on_single(i) for every sorted position i whose face occurs once and on_pair(i)
//      for every pair of equal keys at positions i and i + 1, both in ascending position.
// The scan enters a group of equal keys at its first position and takes its members two at a
// time; in a group of odd size the last member is compared with the next key, which differs,
// so it counts as single, except when the group ends the list: then it equals the member
// before it and is reported nowhere. Only a non-conforming mesh has such groups.
#pragma once

#include <cstdint>

#include "face_sort.hpp"

namespace mesh_common {

template <class OnSingle, class OnPair>
void scan_face_pairs(const SortedFaces& sorted, OnSingle on_single, OnPair on_pair) {
  const int64_t n = sorted.size();
  int64_t i = 0;
  while (i + 1 < n) {
    if (sorted.same_key(i, i + 1)) {
      on_pair(i);
      i += 2;
    } else {
      on_single(i);
      i += 1;
    }
  }
  // The loop looks at the last position only as the second member of a pair.
  if (n >= 2 && !sorted.same_key(n - 1, n - 2)) on_single(n - 1);
}

}  // namespace mesh_common
