// sort_columns: order of row 1, the exchanges seen through the index vector, rows travelling.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "column_sort.hpp"

using mesh_common::sort_columns;

namespace {

struct ColumnCase {
  const char* name;
  std::vector<int32_t> row1;
  std::vector<int32_t> want_index;  // 1-based start positions after the sort
};
void PrintTo(const ColumnCase& c, std::ostream* os) { *os << c.name; }

class ColumnSortCases : public testing::TestWithParam<ColumnCase> {};

// Each case is sorted as a 3-row matrix whose rows 2 and 3 hold the column's start position
// and its negative, so that the rows can be checked to have moved with their column.
TEST_P(ColumnSortCases, IndexAndRowsFollowTheExchanges) {
  const ColumnCase& c = GetParam();
  const int64_t n = static_cast<int64_t>(c.row1.size());
  std::vector<int32_t> matrix, index(n);
  for (int64_t j = 0; j < n; ++j) matrix.insert(matrix.end(), {c.row1[j], int32_t(j + 1), -int32_t(j + 1)});
  std::iota(index.begin(), index.end(), 1);
  sort_columns(3, n, matrix.data(), index.data());
  EXPECT_EQ(index, c.want_index);
  for (int64_t j = 0; j < n; ++j) {
    EXPECT_EQ(matrix[3 * j], c.row1[index[j] - 1]) << "column " << j + 1;
    EXPECT_EQ(matrix[3 * j + 1], index[j]);
    EXPECT_EQ(matrix[3 * j + 2], -index[j]);
    if (j > 0) {
      EXPECT_LE(matrix[3 * (j - 1)], matrix[3 * j]);
    }
  }
}

// Expected index vectors worked out by hand from the exchange rules.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColumnSortCases,
    testing::Values(
        ColumnCase{"empty", {}, {}},
        ColumnCase{"one", {5}, {1}},
        // Six columns: exchange sort alone.
        ColumnCase{"six_mixed", {2, 1, 2, 1, 2, 1}, {2, 4, 6, 1, 5, 3}},
        ColumnCase{"six_descending", {6, 5, 4, 3, 2, 1}, {6, 5, 4, 3, 2, 1}},
        ColumnCase{"six_equal", {7, 7, 7, 7, 7, 7}, {1, 2, 3, 4, 5, 6}},
        // Seven columns: one partition around row 1 of column 4, then two exchange sorts.
        ColumnCase{"seven_mixed", {2, 1, 2, 1, 2, 1, 2}, {6, 4, 2, 3, 5, 1, 7}},
        ColumnCase{"seven_ascending", {1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 6, 7}},
        ColumnCase{"seven_descending", {7, 6, 5, 4, 3, 2, 1}, {7, 6, 5, 4, 3, 2, 1}},
        // All equal: the partition swaps from both ends towards the middle.
        ColumnCase{"seven_equal", {3, 3, 3, 3, 3, 3, 3}, {7, 6, 5, 4, 3, 2, 1}},
        ColumnCase{"twenty_descending",
                   {20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
                   {20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}}),
    [](const testing::TestParamInfo<ColumnCase>& i) { return std::string(i.param.name); });

// Partitioning must end on long runs of equal keys and long sorted stretches.
TEST(ColumnSort, LargeEqualAndSortedInputsEndSorted) {
  for (int kind = 0; kind < 3; ++kind) {
    const int64_t n = 100000;
    std::vector<int32_t> row(n), index(n);
    for (int64_t j = 0; j < n; ++j) row[j] = kind == 0 ? 9 : kind == 1 ? int32_t(j) : int32_t(j % 3);
    std::iota(index.begin(), index.end(), 0);
    const std::vector<int32_t> original = row;
    sort_columns(1, n, row.data(), index.data());
    for (int64_t j = 0; j < n; ++j) {
      ASSERT_EQ(row[j], original[index[j]]);
      if (j > 0) {
        ASSERT_LE(row[j - 1], row[j]);
      }
    }
    std::vector<int32_t> seen = index;
    std::sort(seen.begin(), seen.end());
    for (int64_t j = 0; j < n; ++j) ASSERT_EQ(seen[j], j);
  }
}

// The 2-row form used inside runs moves both rows together.
TEST(ColumnSort, TwoRowsMoveTogether) {
  std::vector<int32_t> m = {3, 30, 1, 10, 2, 20, 1, 11};
  std::vector<int32_t> index = {1, 2, 3, 4};
  sort_columns(2, 4, m.data(), index.data());
  EXPECT_EQ(m, (std::vector<int32_t>{1, 10, 1, 11, 2, 20, 3, 30}));
  EXPECT_EQ(index, (std::vector<int32_t>{2, 4, 3, 1}));
}

}  // namespace
