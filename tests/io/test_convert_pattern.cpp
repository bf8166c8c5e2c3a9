// convertMesh and buildPattern run as processes: outputs, run-list handling and diagnostics.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tool_run.hpp"

using namespace test_support;

namespace {

// Node file text for the unit tetrahedron: a header of count 4, dimension 3, no attributes and no
// markers, then nodes 1 to 4 at the origin and at the three unit points on the axes.
const char* kUnitTetNodes = "4 3 0 0\n1 0 0 0\n2 1 0 0\n3 0 1 0\n4 0 0 1\n";

// Run list in the order the tools use it: node text, element text, the mesh file that convertMesh
// writes and buildPattern reads, then the pattern file that buildPattern writes.
void write_filelist4(const RunDir& dir) {
  dir.write_filelist({"node.node", "ele.ele", "mesh.bin", "pattern.bin"});
}

// Layout of mesh.bin: two int32 counts, then 3·nn doubles, 4·ne int32 corners and ne int32 labels.
struct MeshFile {
  int32_t nn, ne;
  std::vector<double> coords;
  std::vector<int32_t> corners, labels;
};

// Negative counts are clamped to zero, so they read as empty arrays. Any byte left after the
// labels fails the test. For example, nn=2 and ne=0 is exactly 8 + 48 bytes.
MeshFile read_mesh(const std::filesystem::path& p) {
  ByteReader r(p);
  MeshFile m;
  m.nn = r.i32();
  m.ne = r.i32();
  m.coords = r.f64s(3 * std::max(m.nn, 0));
  m.corners = r.i32s(4 * std::max(m.ne, 0));
  m.labels = r.i32s(std::max(m.ne, 0));
  EXPECT_EQ(r.remaining(), 0u);
  return m;
}

// ---------------------------------------------------------------- convertMesh

struct ConvertCase {
  const char* what;
  std::string node, ele;
  std::vector<int32_t> corners, labels;
};

class ConvertMesh : public ::testing::TestWithParam<ConvertCase> {};

// The progress line on stdout must match exactly, leading blank included, before the written
// corners and labels are compared.
TEST_P(ConvertMesh, WritesCornersAndLabels) {
  const ConvertCase& c = GetParam();
  RunDir dir;
  write_filelist4(dir);
  dir.write_text("node.node", c.node);
  dir.write_text("ele.ele", c.ele);
  ToolResult r = run_tool("convertMesh", dir.path());
  ASSERT_EQ(r.status, 0) << c.what << "\n" << r.err;
  EXPECT_EQ(r.out, " Generating binary files..\n");
  MeshFile m = read_mesh(dir / "mesh.bin");
  EXPECT_EQ(m.corners, c.corners) << c.what;
  EXPECT_EQ(m.labels, c.labels) << c.what;
}

// These cases show that corners are shifted by one when the nodes are numbered from 0. Labels are
// shifted only when their smallest value is 0 (0,5 becomes 1,6). A smallest label of -1 or above 0
// leaves every label as written.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertMesh,
    ::testing::Values(
        ConvertCase{"1-based mesh unchanged", kUnitTetNodes, "1 4 1\n1 1 2 3 4 1\n", {1, 2, 3, 4}, {1}},
        ConvertCase{"0-based corners and labels shift", "4 3 0 0\n0 0 0 0\n1 1 0 0\n2 0 1 0\n3 0 0 1\n",
                    "2 4 1\n0 0 1 2 3 0\n1 3 2 1 0 5\n", {1, 2, 3, 4, 4, 3, 2, 1}, {1, 6}},
        ConvertCase{"labels shift independently of corners", kUnitTetNodes,
                    "2 4 1\n1 1 2 3 4 0\n2 1 2 4 3 4\n", {1, 2, 3, 4, 1, 2, 4, 3}, {1, 5}},
        ConvertCase{"smallest label -1 shifts nothing", kUnitTetNodes, "2 4 1\n1 1 2 3 4 -1\n2 1 2 3 4 2\n",
                    {1, 2, 3, 4, 1, 2, 3, 4}, {-1, 2}},
        ConvertCase{"header of one value; attributes and markers ignored",
                    "4\n1 0 0 0 7 1\n2 1 0 0 7 1\n3 0 1 0 7 0\n4 0 0 1 7 0\n",
                    "1 4 2\n1 1 2 3 4 3 99\n", {1, 2, 3, 4}, {3}},
        ConvertCase{"lines after the last records are never read", kUnitTetNodes + std::string("# end\n"),
                    "1 4 1\n1 1 2 3 4 1\n# generated\n", {1, 2, 3, 4}, {1}},
        ConvertCase{"CR LF line ends and tabs", "4\t3\t0\t0\r\n1\t0\t0\t0\r\n2\t1\t0\t0\r\n3\t0\t1\t0\r\n4\t0\t0\t1\r\n",
                    "1\t4\t1\r\n1\t1\t2\t4\t3\t2\r\n", {1, 2, 4, 3}, {2}},
        ConvertCase{"no tetrahedra", kUnitTetNodes, "0 4 1\n", {}, {}}),
    test_support::case_name<ConvertCase>);

// The text is read list-directed. "1.0D2" takes a D exponent and gives 100. "3*7" repeats 7 twice,
// filling node 2. The size is 8 header bytes plus 2 nodes of 3 doubles, with no tetrahedra.
TEST(ConvertMesh, CoordinatesAreTheConvertedTextBitForBit) {
  RunDir dir;
  write_filelist4(dir);
  dir.write_text("node.node", "2 3 0 0\n1 0.1 -1.5e-3 123456.789\n2 1.0D2 3*7\n");
  dir.write_text("ele.ele", "0 4 1\n");
  ASSERT_EQ(run_tool("convertMesh", dir.path()).status, 0);
  MeshFile m = read_mesh(dir / "mesh.bin");
  EXPECT_EQ(m.coords, (std::vector<double>{0.1, -1.5e-3, 123456.789, 100.0, 7.0, 7.0}));
  EXPECT_EQ(std::filesystem::file_size(dir / "mesh.bin"), 8u + 24u * 2u);
}

// Each count is written back as read, and no array follows, so the file is just the two 8 header
// bytes.
TEST(ConvertMesh, NegativeCountsGiveEmptyArraysAndAreKept) {
  RunDir dir;
  write_filelist4(dir);
  dir.write_text("node.node", "-3 3 0 0\n");
  dir.write_text("ele.ele", "-1 4 1\n");
  ASSERT_EQ(run_tool("convertMesh", dir.path()).status, 0);
  ByteReader r(dir / "mesh.bin");
  EXPECT_EQ(r.i32(), -3);
  EXPECT_EQ(r.i32(), -1);
  EXPECT_EQ(r.remaining(), 0u);
}

// An empty filelist, node or ele text means that file is not written at all (see below).
struct FailCase {
  const char* what;
  std::string filelist, node, ele;
  int status;
  std::string message;  // expected part of the diagnostic line
  bool console_line;    // whether the progress line came out before the failure
};

class ConvertMeshFailures : public ::testing::TestWithParam<FailCase> {};

// mesh.bin starts as "previous" and must still hold it after the failure. No name containing
// ".tmp." may remain in the folder.
TEST_P(ConvertMeshFailures, DiagnoseAndKeepThePreviousOutput) {
  const FailCase& c = GetParam();
  RunDir dir;
  if (!c.filelist.empty()) dir.write_text("filelist.dat", c.filelist);
  if (!c.node.empty()) dir.write_text("node.node", c.node);
  if (!c.ele.empty()) dir.write_text("ele.ele", c.ele);
  dir.write_text("mesh.bin", "previous");
  ToolResult r = run_tool("convertMesh", dir.path());
  EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
  EXPECT_NE(r.err.find("convertMesh: severe (" + std::to_string(c.status) + "): " + c.message),
            std::string::npos)
      << c.what << "\n" << r.err;
  EXPECT_EQ(r.out, c.console_line ? " Generating binary files..\n" : "") << c.what;
  EXPECT_EQ(dir.read_text("mesh.bin"), "previous") << c.what;
  for (auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find(".tmp."), std::string::npos) << "stray temporary";
}

// Four-line run list, used by the cases whose failure comes after the run list has been read.
const std::string kList = "node.node\nele.ele\nmesh.bin\npattern.bin\n";

// The progress line is expected only when the failure comes after the run list was read. With a
// header of two values, the read of three values takes its third value from the first element
// line. The next record read then meets the end of the file. Without labels, each read of six
// values spans two lines, so the second record runs past the end. 2147483648 is one more than the
// largest int32.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertMeshFailures,
    ::testing::Values(
        FailCase{"no filelist.dat", "", "", "", 29, "file not found, unit 1, file ", false},
        FailCase{"run list too short", "node.node\nele.ele\n\nmesh.bin\n", kUnitTetNodes,
                 "1 4 1\n1 1 2 3 4 1\n", 24, "end-of-file during read, unit 1, file ", false},
        FailCase{"node file missing", kList, "", "1 4 1\n1 1 2 3 4 1\n", 29, "file not found", true},
        FailCase{"fewer node lines than the count", kList, "5 3 0 0\n1 0 0 0\n2 1 0 0\n",
                 "1 4 1\n1 1 2 3 4 1\n", 24, "end-of-file during read", true},
        FailCase{"header with two values swallows the first element line", kList, kUnitTetNodes,
                 "1 4\n1 1 2 3 4 1\n", 24, "end-of-file during read", true},
        FailCase{"element lines without labels", kList, kUnitTetNodes,
                 "2 4 0\n1 1 2 3 4\n2 1 2 4 3\n", 24, "end-of-file during read", true},
        FailCase{"comment line among the nodes", kList, "4 3 0 0\n# first\n1 0 0 0\n", "1 4 1\n", 59,
                 "list-directed I/O syntax error", true},
        FailCase{"count above int32", kList, "2147483648 3 0 0\n", "1 4 1\n", 64,
                 "input conversion error", true},
        FailCase{"corner naming no node", kList, kUnitTetNodes, "1 4 1\n1 1 2 3 9 1\n", 65,
                 "data out of range, unit 1, file ", true}),
    test_support::case_name<FailCase>);

// The whole diagnostic is checked: status, unit, the joined path of the node file, and a CR LF
// line end.
TEST(ConvertMesh, MissingFileIsNamedWithItsAbsolutePath) {
  RunDir dir;
  write_filelist4(dir);
  ToolResult r = run_tool("convertMesh", dir.path());
  EXPECT_EQ(r.status, 29);
  EXPECT_EQ(r.err, "convertMesh: severe (29): file not found, unit 1, file " +
                       (dir / "node.node").string() + "\r\n");
}

// The message gives the corner index, the tetrahedron number, the bad value and the valid range
// 1..nn. No mesh.bin is created.
TEST(ConvertMesh, CornerOutOfRangeNamesTheTetrahedron) {
  RunDir dir;
  write_filelist4(dir);
  dir.write_text("node.node", kUnitTetNodes);
  dir.write_text("ele.ele", "2 4 1\n1 1 2 3 4 1\n2 1 2 3 9 1\n");
  ToolResult r = run_tool("convertMesh", dir.path());
  EXPECT_EQ(r.status, 65);
  EXPECT_NE(r.err.find("; corner 4 of tetrahedron 2 is 9, nodes are 1..4"), std::string::npos) << r.err;
  EXPECT_FALSE(dir.exists("mesh.bin"));
}

// "node.node, extra" keeps only the value before the comma. The last line has no line end. The
// output size is 8 header bytes, 96 coordinate bytes, then 16 corner bytes and 4 label bytes for
// one tetrahedron.
TEST(RunList, CrLfQuotedNamesAndBlankLines) {
  RunDir dir;
  std::filesystem::create_directory(dir / "sub dir");
  // A blank line moves later names up; a quoted name may hold a slash and a blank.
  dir.write_text("filelist.dat", "node.node, extra\r\n\r\nele.ele\r\n'sub dir/out.bin'\r\np.bin");
  dir.write_text("node.node", kUnitTetNodes);
  dir.write_text("ele.ele", "1 4 1\n1 1 2 3 4 1\n");
  ToolResult r = run_tool("convertMesh", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(std::filesystem::file_size(dir / "sub dir" / "out.bin"), 8u + 24u * 4u + 20u);
}

// A run-list name longer than 100 characters is cut to its first 100.
TEST(RunList, NameOf120CharactersUsesTheFirst100) {
  RunDir dir;
  std::string long_name(120, 'm');
  dir.write_filelist({"node.node", "ele.ele", long_name, "p.bin"});
  dir.write_text("node.node", kUnitTetNodes);
  dir.write_text("ele.ele", "1 4 1\n1 1 2 3 4 1\n");
  ASSERT_EQ(run_tool("convertMesh", dir.path()).status, 0);
  EXPECT_TRUE(dir.exists(std::string(100, 'm')));
}

// A quoted path into a missing folder fails with 29. A folder that already bears the output's name
// fails with 9.
TEST(BinaryOutput, MissingFolderAndReadOnlyTarget) {
  RunDir dir;
  dir.write_filelist({"node.node", "ele.ele", "'no/such/mesh.bin'", "p.bin"});
  dir.write_text("node.node", kUnitTetNodes);
  dir.write_text("ele.ele", "1 4 1\n1 1 2 3 4 1\n");
  EXPECT_EQ(run_tool("convertMesh", dir.path()).status, 29);
  std::filesystem::create_directory(dir / "mesh.bin");
  dir.write_filelist({"node.node", "ele.ele", "mesh.bin", "p.bin"});
  EXPECT_EQ(run_tool("convertMesh", dir.path()).status, 9);  // a folder of that name
}

// ---------------------------------------------------------------- buildPattern

void write_mesh(const RunDir& dir, int32_t nn, const std::vector<int32_t>& corners,
                const std::string& trailing = "") {
  Bytes b;
  int32_t ne = static_cast<int32_t>(corners.size() / 4);
  b.i32(nn).i32(ne);
  // Coordinates are i·0.5 and every label is 1. buildPattern reads them but the patterns depend
  // only on the corners.
  for (int32_t i = 0; i < 3 * nn; ++i) b.f64(i * 0.5);
  b.i32s(corners);
  for (int32_t e = 0; e < ne; ++e) b.i32(1);
  std::vector<char> data = b.data();
  // Optional bytes after the labels, used to check that the tool refuses surplus data.
  data.insert(data.end(), trailing.begin(), trailing.end());
  write_bytes(dir / "mesh.bin", data);
}

// The pattern file must hold whole int32 values.
std::vector<int32_t> read_pattern_ints(const RunDir& dir) {
  auto bytes = read_bytes(dir / "pattern.bin");
  EXPECT_EQ(bytes.size() % 4, 0u);
  ByteReader r(bytes);
  return r.i32s(bytes.size() / 4);
}

struct PatternCase {
  const char* what;
  int32_t nn;
  std::vector<int32_t> corners;
  std::vector<int32_t> file;  // the whole pattern file as int32 values
};

class BuildPattern : public ::testing::TestWithParam<PatternCase> {};

// As the cases show, the file holds nn row lengths, then the rows in node order. Row i lists node
// i and every neighbour numbered above i, ascending. A lone node has a row of length 1 holding
// only itself. For one tetrahedron this gives lengths 4,3,2,1, then rows 1234, 234, 34, 4.
TEST_P(BuildPattern, WritesUpperTriangleRows) {
  const PatternCase& c = GetParam();
  RunDir dir;
  write_filelist4(dir);
  write_mesh(dir, c.nn, c.corners);
  ToolResult r = run_tool("buildPattern", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, " Analyzing mesh data...\n");
  EXPECT_EQ(read_pattern_ints(dir), c.file) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BuildPattern,
    ::testing::Values(
        PatternCase{"one tetrahedron", 4, {1, 2, 3, 4}, {4, 3, 2, 1, 1, 2, 3, 4, 2, 3, 4, 3, 4, 4}},
        PatternCase{"corner order irrelevant, lone nodes", 8, {4, 2, 7, 1},
                    {4, 3, 1, 2, 1, 1, 1, 1, 1, 2, 4, 7, 2, 4, 7, 3, 4, 7, 5, 6, 7, 8}},
        PatternCase{"shared face listed once", 5, {1, 2, 3, 4, 2, 3, 4, 5},
                    {4, 4, 3, 2, 1, 1, 2, 3, 4, 2, 3, 4, 5, 3, 4, 5, 4, 5, 5}},
        PatternCase{"no tetrahedra", 3, {}, {1, 1, 1, 1, 2, 3}},
        PatternCase{"no nodes", 0, {}, {}}),
    test_support::case_name<PatternCase>);

// Surplus bytes are refused with 65 and no pattern.bin is written. Dropping the last 8 bytes, the
// two labels, is accepted and gives the same pattern.
TEST(BuildPattern, ReadsUpToTheLabelsButRefusesBytesAfterThem) {
  RunDir a, b;
  write_filelist4(a);
  write_filelist4(b);
  write_mesh(a, 5, {1, 2, 3, 4, 2, 3, 4, 5});
  write_mesh(b, 5, {1, 2, 3, 4, 2, 3, 4, 5}, "trailing bytes");
  ASSERT_EQ(run_tool("buildPattern", a.path()).status, 0);
  const ToolResult r = run_tool("buildPattern", b.path());
  EXPECT_EQ(r.status, 65) << r.err;
  EXPECT_NE(r.err.find("mesh.bin; it holds"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(b / "pattern.bin"));
  // Without its labels, which it does not use, the mesh gives the same pattern.
  const std::vector<char> whole = read_bytes(a / "mesh.bin");
  write_bytes(b / "mesh.bin", std::vector<char>(whole.begin(), whole.end() - 8));
  ASSERT_EQ(run_tool("buildPattern", b.path()).status, 0);
  EXPECT_EQ(read_bytes(a / "pattern.bin"), read_bytes(b / "pattern.bin"));
}

// Each tetrahedron is {1, 2+2k, 3+2k, 302}, so node 1 touches nodes 2 to 301 and node 302, which
// is all 302 nodes. Row 1 starts right after the nn row lengths, at index nn.
TEST(BuildPattern, NodeWithManyNeighboursHasAFullRow) {
  // A fan of 150 tetrahedra around node 1: 301 neighbours, more than a 200-slot row would hold.
  RunDir dir;
  write_filelist4(dir);
  std::vector<int32_t> corners;
  const int32_t fan = 150;
  for (int32_t k = 0; k < fan; ++k) corners.insert(corners.end(), {1, 2 + 2 * k, 3 + 2 * k, 2 + 2 * fan});
  write_mesh(dir, 2 + 2 * fan, corners);
  ASSERT_EQ(run_tool("buildPattern", dir.path()).status, 0);
  std::vector<int32_t> p = read_pattern_ints(dir);
  ASSERT_EQ(p[0], 2 + 2 * fan);  // node 1 and all 2*fan+1 others
  const int32_t nn = 2 + 2 * fan;
  for (int32_t k = 0; k < p[0]; ++k) EXPECT_EQ(p[nn + k], k + 1);
}

// The tool leaves an empty mesh.bin behind and ends with 24 at its first read, before any progress
// line. The previous pattern is kept.
TEST(BuildPattern, MissingMeshLeavesAnEmptyFileAndEndsAtItsFirstRead) {
  RunDir dir;
  write_filelist4(dir);
  dir.write_text("pattern.bin", "previous");
  ToolResult r = run_tool("buildPattern", dir.path());
  EXPECT_EQ(r.status, 24);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(dir.exists("mesh.bin"));
  EXPECT_EQ(std::filesystem::file_size(dir / "mesh.bin"), 0u);
  EXPECT_EQ(dir.read_text("pattern.bin"), "previous");
}

// The header promises one tetrahedron but only 3 of its 4 corners follow, which gives 24. Then
// corner 5 in a 4-node mesh gives 65, and no pattern.bin is written.
TEST(BuildPattern, ShortMeshAndOutOfRangeCorners) {
  RunDir dir;
  write_filelist4(dir);
  Bytes().i32(4).i32(1).f64s(std::vector<double>(12, 0.0)).i32s({1, 2, 3}).save(dir / "mesh.bin");
  EXPECT_EQ(run_tool("buildPattern", dir.path()).status, 24);
  write_mesh(dir, 4, {1, 2, 3, 5});
  ToolResult r = run_tool("buildPattern", dir.path());
  EXPECT_EQ(r.status, 65);
  EXPECT_FALSE(dir.exists("pattern.bin"));
}

}  // namespace
