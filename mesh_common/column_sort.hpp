// Sorting the columns of an int32 matrix by their first row, carrying an index vector.
//
// In:  an m x n int32 matrix stored column by column, and an index vector of n entries.
// Out: the columns in ascending order of row 1; every exchange of two columns is also applied
//      to the index vector, so a caller that starts it as 1..n learns where each column came
//      from. Only row 1 is compared. The sort is a quicksort whose partition value is row 1 of
//      the middle column ((lo + hi) / 2), with a Hoare partition, and an exchange sort for
//      every range of at most six columns. It is not stable, but the sequence of exchanges is
//      fixed, so the order among equal keys is reproducible for a given input.
//
// The engine is a template over a column store (key(i), swap(i, j)) so that callers can sort
// any layout with exactly the same exchanges, e.g. a key row and an index packed side by side.
#pragma once

#include <cstdint>

namespace mesh_common {

// Sorts columns 1..n of matrix (m rows) by row 1; index[0..n) moves with its column.
void sort_columns(int m, int64_t n, int32_t* matrix, int32_t* index);

namespace column_sort_detail {

// Exchange sort of positions lo..hi (0-based, inclusive).
template <class Columns>
void sort_small(Columns& c, int64_t lo, int64_t hi) {
  for (int64_t i = lo; i < hi; ++i)
    for (int64_t j = i + 1; j <= hi; ++j)
      if (c.key(i) > c.key(j)) c.swap(i, j);
}

// Quicksort of positions lo..hi. The two parts of a partition are disjoint and each is sorted
// by the same rules whatever happens to the other, so the order in which pending parts are
// handled does not change the result: the longer part waits on a stack (at most 64 deep)
// while the shorter one is sorted.
template <class Columns>
void sort_range(Columns& c, int64_t lo, int64_t hi) {
  int64_t stack[2 * 64];
  int top = 0;
  for (;;) {
    if (hi < lo + 6) {
      sort_small(c, lo, hi);
      if (top == 0) return;
      hi = stack[--top];
      lo = stack[--top];
      continue;
    }
    const auto p = c.key((lo + hi) / 2);
    int64_t i = lo - 1, j = hi + 1;
    for (;;) {
      do ++i; while (c.key(i) < p);
      do --j; while (c.key(j) > p);
      if (i >= j) break;
      c.swap(i, j);
    }
    // Parts lo..j and j + 1..hi.
    if (j - lo < hi - j - 1) {
      stack[top++] = j + 1;
      stack[top++] = hi;
      hi = j;
    } else {
      stack[top++] = lo;
      stack[top++] = j;
      lo = j + 1;
    }
  }
}

}  // namespace column_sort_detail
}  // namespace mesh_common
