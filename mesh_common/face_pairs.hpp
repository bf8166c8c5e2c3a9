// The pair scan over sorted faces: faces that occur once, and pairs of equal keys.
//
// In:  SortedFaces (face_sort.hpp).
// Out: calls on_single(i) for every sorted position i whose face occurs once and on_pair(i)
//      for every pair of equal keys at positions i and i + 1, both in ascending position.
// The scan enters a group of equal keys at its first position and takes its members two at a
// time; in a group of odd size the last member is compared with the next key, which differs,
// so it counts as single, except when the group ends the list: then it equals the member
// before it and is reported nowhere. Only a non-conforming mesh has such groups.
// TetFlags marks the tetrahedra of one label, for label tests on the owners of sorted faces.
#pragma once

#include <cstdint>
#include <vector>

#include "face_sort.hpp"

namespace mesh_common {

// One flag per tetrahedron, packed 64 to a word so that look-ups by scattered owners stay in
// cache.
class TetFlags {
 public:
  TetFlags(const std::vector<int32_t>& labels, int64_t ne, int32_t label) : bits_((ne + 63) / 64, 0) {
    for (int64_t e = 0; e < ne; ++e)
      if (labels[e] == label) bits_[e >> 6] |= uint64_t{1} << (e & 63);
  }
  bool operator[](int64_t e) const { return (bits_[e >> 6] >> (e & 63)) & 1; }

 private:
  std::vector<uint64_t> bits_;
};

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
