// findScalpFaces as a process: exact temp1.bin contents, large top regions, failures.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "tool_run.hpp"

using test_support::Bytes;
using test_support::RunDir;

namespace {

struct ScalpCase {
  const char* name;
  std::vector<std::vector<int32_t>> tets;
  std::vector<int32_t> labels;
  std::vector<int32_t> want;  // temp1.bin as int32 values
  std::optional<int32_t> count = {};  // tetrahedron count written, when not tets.size()
};
void PrintTo(const ScalpCase& c, std::ostream* os) { *os << c.name; }

Bytes temp_bin(const ScalpCase& c) {
  Bytes b;
  b.i32(c.count.value_or(int32_t(c.tets.size())));
  for (const auto& t : c.tets) b.i32s(t);
  b.i32s(c.labels);
  return b;
}

std::vector<int32_t> as_ints(const std::vector<char>& bytes) {
  std::vector<int32_t> v(bytes.size() / 4);
  std::memcpy(v.data(), bytes.data(), 4 * v.size());
  return v;
}

class ScalpFaceCases : public testing::TestWithParam<ScalpCase> {};

TEST_P(ScalpFaceCases, ExactFile) {
  const ScalpCase& c = GetParam();
  RunDir dir;
  temp_bin(c).save(dir / "temp.bin");
  // A longer earlier result is replaced whole.
  dir.write_text("temp1.bin", std::string(1000, 'x'));
  const auto r = test_support::run_tool("findScalpFaces", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  const auto bytes = test_support::read_bytes(dir / "temp1.bin");
  EXPECT_EQ(bytes.size() % 4, 0u);
  EXPECT_EQ(as_ints(bytes), c.want);
}

const std::vector<int32_t> kTwoTetBoundary = {6, 1, 2, 3, 2, 1, 4, 1, 3, 4, 3, 2, 5, 2, 4, 5, 3, 5, 4};

std::vector<int32_t> cat(std::vector<int32_t> a, const std::vector<int32_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Three tetrahedra on face 2-3-4; its copies sort as third's (2,4,3), first's, second's.
const std::vector<std::vector<int32_t>> kMiddleTriple = {{2, 3, 4, 5}, {2, 3, 4, 6}, {1, 2, 3, 4}};
const std::vector<int32_t> kMiddleBoundary = {10, 1, 2, 3, 2, 1, 4, 1, 3, 4, 2, 3, 4, 3, 2, 5,
                                              3, 2, 6, 2, 4, 5, 2, 4, 6, 3, 5, 4, 3, 6, 4};
// Three tetrahedra on face 5-6-7, the last key; its copies sort as first's, second's, third's.
const std::vector<std::vector<int32_t>> kEndTriple = {{1, 5, 6, 7}, {2, 5, 6, 7}, {5, 3, 7, 6}};
const std::vector<int32_t> kEndBoundary = {9, 1, 5, 6, 5, 1, 7, 1, 6, 7, 2, 5, 6, 5, 2, 7,
                                           2, 6, 7, 3, 5, 6, 5, 3, 7, 3, 6, 7};

INSTANTIATE_TEST_SUITE_P(
    Cases, ScalpFaceCases,
    testing::Values(
        ScalpCase{"one_tetrahedron", {{1, 2, 3, 4}}, {7}, {4, 1, 2, 3, 2, 1, 4, 1, 3, 4, 2, 4, 3, 0}},
        ScalpCase{"two_labels_1_2", {{1, 2, 3, 4}, {2, 3, 4, 5}}, {1, 2}, cat(kTwoTetBoundary, {1, 2, 3, 4, 2})},
        ScalpCase{"two_labels_2_1", {{1, 2, 3, 4}, {2, 3, 4, 5}}, {2, 1}, cat(kTwoTetBoundary, {1, 2, 4, 3, 1})},
        ScalpCase{"two_labels_1_1", {{1, 2, 3, 4}, {2, 3, 4, 5}}, {1, 1}, cat(kTwoTetBoundary, {0})},
        ScalpCase{"negative_labels", {{1, 2, 3, 4}, {2, 3, 4, 5}}, {-5, -2}, cat(kTwoTetBoundary, {1, 2, 3, 4, 2})},
        ScalpCase{"no_tetrahedra", {}, {}, {0, 0}},
        ScalpCase{"negative_count", {}, {}, {0, 0}, -3},
        // Corners far apart: one face of the key range per tetrahedron.
        ScalpCase{"huge_corner", {{1, 2, 3, 2000000000}}, {1},
                  {4, 1, 2, 3, 2, 1, 2000000000, 1, 3, 2000000000, 2, 2000000000, 3, 0}},
        // Non-conforming: the top face between two other-label copies is recorded forward and
        // backward, so twice; the left-over copy is a boundary triangle in the middle ...
        ScalpCase{"three_on_key_middle", kMiddleTriple, {2, 1, 1}, cat(kMiddleBoundary, {2, 2, 3, 4, 1, 2, 3, 4, 1})},
        // ... and nothing at the end of the list.
        ScalpCase{"three_on_key_end", kEndTriple, {1, 2, 1}, cat(kEndBoundary, {2, 5, 7, 6, 2, 5, 7, 6, 2})},
        // The last sorted position is tested only backwards.
        ScalpCase{"three_on_key_last_top", kEndTriple, {1, 1, 2}, cat(kEndBoundary, {1, 5, 7, 6, 3})}),
    [](const testing::TestParamInfo<ScalpCase>& i) { return std::string(i.param.name); });

// Every tetrahedron in the top region: all face positions are top positions, yet no record.
TEST(FindScalpFaces, SingleLabelGivesNoRecords) {
  RunDir dir;
  Bytes b;
  const std::vector<int32_t> tets = {1, 2, 3, 4, 2, 3, 4, 5, 3, 4, 5, 6};
  b.i32(3).i32s(tets).i32s({6, 6, 6});
  b.save(dir / "temp.bin");
  ASSERT_EQ(test_support::run_tool("findScalpFaces", dir.path()).status, 0);
  const auto v = as_ints(test_support::read_bytes(dir / "temp1.bin"));
  ASSERT_FALSE(v.empty());
  EXPECT_EQ(v[0], 8);
  EXPECT_EQ(v.size(), 1u + 3 * 8 + 1);
  EXPECT_EQ(v.back(), 0);
}

struct ScalpFailure {
  const char* name;
  std::vector<int32_t> content;  // empty with missing = true: no temp.bin at all
  bool missing;
  int status;
};
void PrintTo(const ScalpFailure& c, std::ostream* os) { *os << c.name; }

class FindScalpFacesFails : public testing::TestWithParam<ScalpFailure> {};

TEST_P(FindScalpFacesFails, EarlierResultUntouched) {
  const ScalpFailure& c = GetParam();
  RunDir dir;
  if (!c.missing) Bytes().i32s(c.content).save(dir / "temp.bin");
  dir.write_text("temp1.bin", "earlier");
  const auto r = test_support::run_tool("findScalpFaces", dir.path());
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_NE(r.err.find("temp.bin"), std::string::npos) << r.err;
  EXPECT_EQ(dir.read_text("temp1.bin"), "earlier");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindScalpFacesFails,
    testing::Values(ScalpFailure{"missing", {}, true, 29},
                    ScalpFailure{"empty", {}, false, 24},
                    ScalpFailure{"labels_short", {2, 1, 2, 3, 4, 2, 3, 4, 5, 1}, false, 24},
                    ScalpFailure{"corners_short", {2, 1, 2, 3, 4, 2, 3}, false, 24},
                    ScalpFailure{"corner_zero", {2, 1, 2, 3, 4, 2, 0, 4, 5, 1, 2}, false, 65},
                    ScalpFailure{"corner_negative", {1, 1, 2, -3, 4, 1}, false, 65},
                    // Bytes its count does not account for: another file than the one meant.
                    ScalpFailure{"trailing_bytes", {2, 1, 2, 3, 4, 2, 3, 4, 5, 1, 2, 9, 9, 9}, false, 65},
                    ScalpFailure{"negative_count_then_bytes", {-3, 1, 2, 3, 4, 5}, false, 65}),
    [](const testing::TestParamInfo<ScalpFailure>& i) { return std::string(i.param.name); });

}  // namespace
