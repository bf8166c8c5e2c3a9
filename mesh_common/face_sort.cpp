// Face sort: the exact three-pass route and the bucket route.
#include "face_sort.hpp"

#include <algorithm>
#include <limits>
#include <new>
#include <utility>

#include "column_sort.hpp"

namespace mesh_common {
namespace {

// Calls fn(k, key) for every face column k in ascending order.
template <class Fn>
void for_each_face_key(const int32_t* tet_nodes, int64_t ne, Fn fn) {
  for (int f = 0; f < 4; ++f) {
    const int* c = tet_face_table[f];
    const int64_t base = f * ne;
    for (int64_t e = 0; e < ne; ++e) {
      const int32_t* t = tet_nodes + 4 * e;
      fn(base + e, ascending({t[c[0]], t[c[1]], t[c[2]]}));
    }
  }
}

// Column stores for the sort engine.
struct KeyIndex {
  int32_t key;
  uint32_t index;
};
struct Pass1Columns {  // row 1 and the carried index, side by side
  KeyIndex* p;
  int32_t key(int64_t i) const { return p[i].key; }
  void swap(int64_t i, int64_t j) { std::swap(p[i], p[j]); }
};
// Inside a run the rows before `row` are equal, so exchanging whole records is the same as
// exchanging the rows from `row` on together with the index.
template <int Row>
struct RunColumns {
  SortedFace* p;
  int32_t key(int64_t i) const { return p[i].key[Row]; }
  void swap(int64_t i, int64_t j) { std::swap(p[i], p[j]); }
};

// End (exclusive) of the run of equal key[row] that starts at s.
template <int Row>
int64_t run_end(const SortedFace* p, int64_t s, int64_t n) {
  int64_t t = s + 1;
  while (t < n && p[t].key[Row] == p[s].key[Row]) ++t;
  return t;
}

SortedFaces sort_exact(const int32_t* tet_nodes, int64_t ne) {
  const int64_t n = 4 * ne;
  SortedFaces s;
  s.ne = ne;
  // Pass 1 on row 1 with the index carried along.
  LargeArray<KeyIndex> row1(n);
  for_each_face_key(tet_nodes, ne, [&](int64_t k, const FaceNodes& key) {
    row1[k] = {key[0], static_cast<uint32_t>(k)};
  });
  Pass1Columns c1{row1.data()};
  if (n > 1) column_sort_detail::sort_range(c1, 0, n - 1);
  s.faces.resize(n);
  for (int64_t i = 0; i < n; ++i) {
    const uint32_t k = row1[i].index;
    s.faces[i] = {face_key(tet_nodes, ne, k), k};
  }
  row1 = {};
  // Passes 2 and 3 inside the runs of equal row 1.
  SortedFace* p = s.faces.data();
  for (int64_t a = 0; a < n;) {
    const int64_t b = run_end<0>(p, a, n);
    RunColumns<1> c2{p + a};
    if (b - a > 1) column_sort_detail::sort_range(c2, 0, b - a - 1);
    for (int64_t u = a; u < b;) {
      const int64_t v = run_end<1>(p, u, b);
      RunColumns<2> c3{p + u};
      if (v - u > 1) column_sort_detail::sort_range(c3, 0, v - u - 1);
      u = v;
    }
    a = b;
  }
  return s;
}

// (middle corner, largest corner) as one unsigned number with the same order.
inline uint64_t tail_key(const SortedFace& x) {
  return (uint64_t{uint32_t(x.key[1]) ^ 0x80000000u} << 32) | (uint32_t(x.key[2]) ^ 0x80000000u);
}

bool bucket_less(const SortedFace& x, const SortedFace& y) {
  const uint64_t a = tail_key(x), b = tail_key(y);
  return a != b ? a < b : x.face < y.face;
}

// Sorts one bucket by (middle corner, largest corner, face column). The faces arrive in
// ascending face column, so the stable insertion sort needs to compare the corners only.
// Returns true when a key occurs three times in the bucket.
bool sort_bucket(SortedFace* p, int64_t len) {
  if (len > 32) {
    std::sort(p, p + len, bucket_less);
  } else {
    for (int64_t j = 1; j < len; ++j) {
      const SortedFace x = p[j];
      const uint64_t kx = tail_key(x);
      int64_t i = j;
      for (; i > 0 && kx < tail_key(p[i - 1]); --i) p[i] = p[i - 1];
      p[i] = x;
    }
  }
  for (int64_t i = 0; i + 2 < len; ++i)
    if (tail_key(p[i]) == tail_key(p[i + 2])) return true;
  return false;
}

// Buckets by smallest corner lo..hi (every corner of the mesh lies in lo..hi). Sets
// `three_on_a_key` when some key occurs three or more times.
SortedFaces sort_by_buckets(const int32_t* tet_nodes, int64_t ne, int32_t lo, int32_t hi,
                            bool& three_on_a_key) {
  const int64_t n = 4 * ne;
  const int64_t buckets = int64_t{hi} - lo + 1;
  std::vector<uint32_t> end(buckets + 1, 0);
  for_each_face_key(tet_nodes, ne, [&](int64_t, const FaceNodes& key) { ++end[key[0] - lo + 1]; });
  for (int64_t b = 1; b <= buckets; ++b) end[b] += end[b - 1];
  // end[b] is now the start of bucket b; distributing advances it to the bucket's end.
  SortedFaces s;
  s.ne = ne;
  s.faces.resize(n);
  SortedFace* p = s.faces.data();
  for_each_face_key(tet_nodes, ne, [&](int64_t k, const FaceNodes& key) {
    p[end[key[0] - lo]++] = {key, static_cast<uint32_t>(k)};
  });
  three_on_a_key = false;
  uint32_t start = 0;
  for (int64_t b = 0; b < buckets; ++b) {
    three_on_a_key |= sort_bucket(p + start, end[b] - start);
    start = end[b];
  }
  return s;
}

}  // namespace

bool has_key_three_times(const SortedFaces& sorted) {
  for (int64_t i = 0; i + 2 < sorted.size(); ++i)
    if (sorted.same_key(i, i + 2)) return true;
  return false;
}

SortedFaces sort_faces(const int32_t* tet_nodes, int64_t ne, FaceSortRoute route) {
  if (ne <= 0) return SortedFaces{};
  // Face columns are held as uint32.
  if (4 * ne > int64_t{std::numeric_limits<uint32_t>::max()}) throw std::bad_alloc();
  if (route == FaceSortRoute::exact) return sort_exact(tet_nodes, ne);
  const auto [lo, hi] = std::minmax_element(tet_nodes, tet_nodes + 4 * ne);
  if (int64_t{*hi} - *lo + 1 <= 4 * ne + 65536) {
    bool three_on_a_key = false;
    SortedFaces s = sort_by_buckets(tet_nodes, ne, *lo, *hi, three_on_a_key);
    if (!three_on_a_key) return s;
  }
  return sort_exact(tet_nodes, ne);
}

}  // namespace mesh_common
