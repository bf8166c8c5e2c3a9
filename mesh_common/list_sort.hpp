// Small list and sort helpers on int32 values.
//
// add_unique appends a value unless the list holds it; in_list tests membership among the
// first n entries; sort_ints_random_pivot sorts ascending in place with a quicksort whose
// partition element comes from a fixed pseudo-random sequence (so two calls on equal input do
// the same moves) and straight insertion for stretches of at most seven entries.
#pragma once

#include <cstdint>
#include <vector>

namespace mesh_common {

// Appends value to list unless one of its entries equals it.
void add_unique(int32_t value, std::vector<int32_t>& list);

// True when value occurs among the first n entries of list (false for n <= 0).
bool in_list(int32_t value, int64_t n, const int32_t* list);

// Sorts v[0..n) ascending in place; n <= 1 leaves it unchanged. When `pivots` is given, the
// 1-based position of every partition element is appended to it, in the order chosen.
void sort_ints_random_pivot(int64_t n, int32_t* v, std::vector<int64_t>* pivots = nullptr);

}  // namespace mesh_common
