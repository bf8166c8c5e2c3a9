// List and sort helpers.
#include "list_sort.hpp"

#include "diagnostics.hpp"

namespace mesh_common {

// Linear scan of the whole list on every call.
void add_unique(int32_t value, std::vector<int32_t>& list) {
  for (int32_t x : list)
    if (x == value) return;
  list.push_back(value);
}

bool in_list(int32_t value, int64_t n, const int32_t* list) {
  for (int64_t i = 0; i < n; ++i)
    if (list[i] == value) return true;
  return false;
}

void sort_ints_random_pivot(int64_t n, int32_t* vec, std::vector<int64_t>* pivots) {
  if (n <= 1) return;
  constexpr int kStackPairs = 25;
  // 8726283 * 2^-36: the single-precision 1.2698413E-4 used to scale fx into a position.
  constexpr double c = 8726283.0 / 68719476736.0;
  // Pending (l, r) stretches, two entries per pair.
  int64_t stack[2 * kStackPairs];
  int top = 0;
  int64_t fx = 0;
  // 1-based positions, as the algorithm is stated.
  int32_t* v = vec - 1;
  int64_t l = 1, r = n;
  for (;;) {
    // A stretch of at most seven entries (r - l < 7) is insertion-sorted, then the next pending
    // stretch is popped.
    if (r - l < 7) {
      for (int64_t j = l + 1; j <= r; ++j) {
        int32_t a = v[j];
        int64_t i = j - 1;
        while (i >= l && v[i] > a) {
          v[i + 1] = v[i];
          --i;
        }
        v[i + 1] = a;
      }
      if (top == 0) return;
      r = stack[--top];
      l = stack[--top];
      continue;
    }
    // fx stays in 0..7874 and fx * c stays below 1, so q lies in l..r; e.g. on the first pass fx =
    // 1663, fx * c ≈ 0.211, and for l = 1, r = 10 this gives q = 1 + 2 = 3.
    fx = (211 * fx + 1663) % 7875;
    int64_t q = l + static_cast<int64_t>(static_cast<double>(r - l + 1) * (static_cast<double>(fx) * c));
    if (pivots) pivots->push_back(q);
    // The pivot is lifted out, leaving a hole at l that entries from the right and left ends fill
    // in turn; p is where the pivot finally lands.
    int32_t a = v[q];
    v[q] = v[l];
    int64_t i = l, j = r, p;
    for (;;) {
      while (j >= l && v[j] > a) --j;
      if (j <= i) {
        v[i] = a;
        p = i;
        break;
      }
      v[i] = v[j];
      ++i;
      while (i <= r && v[i] < a) ++i;
      if (j <= i) {
        v[j] = a;
        p = j;
        break;
      }
      v[j] = v[i];
      --j;
    }
    if (top >= 2 * kStackPairs) {
      // Unreachable for fewer than 301,989,887 entries: the longer part is always pushed.
      fatal_data_range("(sort)", "NSTACK too small!");
    }
    // The longer part is pushed and the shorter one is sorted next, so each pushed stretch is at
    // least as long as the one still being worked on.
    if (r - p >= p - l) {
      stack[top++] = p + 1;
      stack[top++] = r;
      r = p - 1;
    } else {
      stack[top++] = l;
      stack[top++] = p - 1;
      l = p + 1;
    }
  }
}

}  // namespace mesh_common
