// List helpers and the pseudo-random-pivot integer sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "list_sort.hpp"

using namespace mesh_common;

TEST(AddUnique, AppendsOnlyNewValues) {
  std::vector<int32_t> list;
  add_unique(7, list);
  EXPECT_EQ(list, (std::vector<int32_t>{7}));
  list = {5, 3, 9};
  add_unique(3, list);
  EXPECT_EQ(list, (std::vector<int32_t>{5, 3, 9}));
  add_unique(4, list);
  EXPECT_EQ(list, (std::vector<int32_t>{5, 3, 9, 4}));
}

TEST(InList, SearchesOnlyTheFirstNEntries) {
  const int32_t list[] = {5, 3, 9};
  EXPECT_TRUE(in_list(9, 3, list));
  EXPECT_FALSE(in_list(4, 3, list));
  EXPECT_FALSE(in_list(9, 2, list));
  EXPECT_FALSE(in_list(5, 0, list));
  EXPECT_FALSE(in_list(5, -1, list));
}

TEST(SortIntsRandomPivot, PartitionElementsFollowTheFixedSequence) {
  // Eight entries: one partition, element at position 1 + floor(8 * 1663 / 7875) = 2.
  std::vector<int32_t> v = {8, 1, 7, 2, 6, 3, 5, 4};
  std::vector<int64_t> pivots;
  sort_ints_random_pivot(8, v.data(), &pivots);
  EXPECT_EQ(pivots, (std::vector<int64_t>{2}));
  EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));

  // Twenty descending values: partitions of 1..20, 1..15 and 1..8 take positions 5, 12, 4.
  std::vector<int32_t> w(20);
  for (int i = 0; i < 20; ++i) w[i] = 20 - i;
  pivots.clear();
  sort_ints_random_pivot(20, w.data(), &pivots);
  ASSERT_GE(pivots.size(), 3u);
  EXPECT_EQ(std::vector<int64_t>(pivots.begin(), pivots.begin() + 3), (std::vector<int64_t>{5, 12, 4}));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(w[i], i + 1);
}

TEST(SortIntsRandomPivot, ShortVectorsUseInsertionOnly) {
  for (int n = 0; n <= 7; ++n) {
    std::vector<int32_t> v(n);
    for (int i = 0; i < n; ++i) v[i] = (i * 5) % 7 - 3;
    std::vector<int64_t> pivots;
    sort_ints_random_pivot(n, v.data(), &pivots);
    EXPECT_TRUE(pivots.empty()) << n;
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end())) << n;
  }
}

TEST(SortIntsRandomPivot, SortsEveryShapeAndRepeatsItsMoves) {
  std::mt19937 rng(12345);
  for (int n : {8, 9, 20, 100, 301, 1000, 5000}) {
    for (int shape = 0; shape < 5; ++shape) {
      std::vector<int32_t> v(n);
      for (int i = 0; i < n; ++i) {
        switch (shape) {
          case 0: v[i] = i; break;                          // ascending
          case 1: v[i] = n - i; break;                      // descending
          case 2: v[i] = 42; break;                         // all equal
          case 3: v[i] = static_cast<int32_t>(rng() % 5); break;  // many repeats
          default: v[i] = static_cast<int32_t>(rng()); break;     // random, full range
        }
      }
      std::vector<int32_t> expected = v, again = v;
      std::sort(expected.begin(), expected.end());
      std::vector<int64_t> p1, p2;
      sort_ints_random_pivot(n, v.data(), &p1);
      sort_ints_random_pivot(n, again.data(), &p2);
      EXPECT_EQ(v, expected) << "n=" << n << " shape=" << shape;
      EXPECT_EQ(p1, p2);
    }
  }
}
