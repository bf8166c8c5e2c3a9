// ConvertMshFile on gmsh-made and crafted files: the text it writes, the counts it prints, and
// the failures that leave every file as it was.
#include "fixed_record_reference.h"
#include "msh_convert.h"
#include "msh_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace fs = std::filesystem;
using namespace msh_test;

namespace {

std::string Counts(int nodes, int triangles, int tetrahedra)
{
    return "# nodes: " + std::to_string(nodes) + "\n# triangles: " + std::to_string(triangles) +
           "\n# tetrahedra: " + std::to_string(tetrahedra) + "\n";
}

// Runs the conversion and returns what it printed.
std::string Convert(const fs::path& path)
{
    testing::internal::CaptureStdout();
    try {
        ConvertMshFile(path.string());
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
    return testing::internal::GetCapturedStdout();
}

struct FixtureCase {
    const char* msh;       // in tests/fixtures/msh
    const char* expected;  // <expected>.expected.node / .ele
    int nodes, triangles, tetrahedra;
};

void PrintTo(const FixtureCase& c, std::ostream* out) { *out << c.msh; }

class ConvertFixtureTest : public testing::TestWithParam<FixtureCase> {};

TEST_P(ConvertFixtureTest, WritesExpectedText)
{
    const FixtureCase& c = GetParam();
    ScratchFolder folder;
    fs::copy_file(FixturePath(c.msh), folder / "mesh.msh");
    WriteWhole(folder / "mesh.node", "stale\r\n");  // replaced by the conversion

    EXPECT_EQ(Convert(folder / "mesh.msh"), Counts(c.nodes, c.triangles, c.tetrahedra));
    const std::string stem = c.expected;
    EXPECT_EQ(ReadWhole(folder / "mesh.node"), ReadWhole(FixturePath(stem + ".expected.node")));
    EXPECT_EQ(ReadWhole(folder / "mesh.ele"), ReadWhole(FixturePath(stem + ".expected.ele")));
    EXPECT_EQ(FolderEntries(folder.path()),
              (std::vector<std::string>{"mesh.ele", "mesh.msh", "mesh.node"}));
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ConvertFixtureTest,
    testing::Values(FixtureCase{"head.msh", "head", 448, 958, 1606},
                    FixtureCase{"small.msh", "small", 220, 484, 761},
                    FixtureCase{"head_simnibs.msh", "head", 448, 958, 1606},
                    FixtureCase{"small_simnibs.msh", "small", 220, 484, 761},
                    // Many elements per block header must read as one header per element.
                    FixtureCase{"small_grouped.msh", "small", 220, 484, 761},
                    // Points, lines, three tags, $PhysicalNames, no line end before $End...
                    FixtureCase{"small_mixed.msh", "small", 220, 484, 761},
                    // Shuffled nodes numbered 1000 + 7k: corners become node positions.
                    FixtureCase{"small_renumbered.msh", "small_renumbered", 220, 484, 761}),
    [](const testing::TestParamInfo<FixtureCase>& info) {
        std::string name = info.param.msh;
        return name.substr(0, name.find('.'));
    });

// Files that the old fixed-record reader read correctly (SimNIBS's layout) give byte-identical
// output.
TEST(ConvertMshFile, MatchesFixedRecordReaderOnSimnibsLayout)
{
    for (const char* name : {"head_simnibs.msh", "small_simnibs.msh"}) {
        SCOPED_TRACE(name);
        ScratchFolder folder;
        fs::create_directory(folder / "new");
        fs::create_directory(folder / "old");
        fs::copy_file(FixturePath(name), folder / "new" / "mesh.msh");
        Convert(folder / "new" / "mesh.msh");
        FixedRecordReference(FixturePath(name).string(), (folder / "old" / "mesh").string());
        EXPECT_EQ(ReadWhole(folder / "new" / "mesh.node"), ReadWhole(folder / "old" / "mesh.node"));
        EXPECT_EQ(ReadWhole(folder / "new" / "mesh.ele"), ReadWhole(folder / "old" / "mesh.ele"));
    }
}

// Outputs go beside the folder whose name holds the first ".msh".
TEST(ConvertMshFile, UsesBaseNameOfPath)
{
    ScratchFolder folder;
    fs::create_directory(folder / "x.msh");
    fs::copy_file(FixturePath("small.msh"), folder / "x.msh" / "HEAD.MSH");
    Convert(folder / "x.msh" / "HEAD.MSH");
    EXPECT_EQ(ReadWhole(folder / "x.ele"), ReadWhole(FixturePath("small.expected.ele")));
    EXPECT_EQ(FolderEntries(folder.path()),
              (std::vector<std::string>{"x.ele", "x.msh", "x.node"}));
}

// Region labels 6 - first tag (tags above 6 give zero and negative labels), six-digit reals,
// triangles counted but not written.
TEST(ConvertMshFile, WritesLabelsAndRealsOfCraftedFile)
{
    const std::vector<MshNode> nodes = {{1, 123.456789, 0.00001, 1234567},
                                        {2, -0.5, 0, 12.3456789},
                                        {3, 1, 2, 3},
                                        {4, 1e-300, -1e22, 100000},
                                        {5, 0.1, 0.2, 0.3}};
    std::vector<MshElementBlock> blocks;
    blocks.push_back({2, 2, {1, 1, 7, 1, 2, 3, 2, 1, 7, 2, 3, 4}});
    for (int tag = 1; tag <= 9; ++tag)
        blocks.push_back({4, 2, {10 + tag, tag, 99, 1, 2, 3, tag % 2 ? 4 : 5}});
    ScratchFolder folder;
    WriteWhole(folder / "tags.msh", BuildMsh(nodes, blocks, 11));

    EXPECT_EQ(Convert(folder / "tags.msh"), Counts(5, 2, 9));
    EXPECT_EQ(ReadWhole(folder / "tags.node"),
              "5 3 0 0\r\n"
              "1 123.457 1e-05 1.23457e+06\r\n"
              "2 -0.5 0 12.3457\r\n"
              "3 1 2 3\r\n"
              "4 1e-300 -1e+22 100000\r\n"
              "5 0.1 0.2 0.3\r\n");
    EXPECT_EQ(ReadWhole(folder / "tags.ele"),
              "9 4 1\r\n"
              "1 1 2 3 4 5\r\n"
              "2 1 2 3 5 4\r\n"
              "3 1 2 3 4 3\r\n"
              "4 1 2 3 5 2\r\n"
              "5 1 2 3 4 1\r\n"
              "6 1 2 3 5 0\r\n"
              "7 1 2 3 4 -1\r\n"
              "8 1 2 3 5 -2\r\n"
              "9 1 2 3 4 -3\r\n");
}

// ---------------------------------------------------------------------------------------------
// Failures: a message naming the file and the problem; no output written, old outputs intact.

std::string SmallMsh() { return ReadWhole(FixturePath("small.msh")); }

std::string CutAt(const std::string& marker, long shift)
{
    const std::string bytes = SmallMsh();
    return bytes.substr(0, bytes.find(marker) + shift);
}

std::string Replace(std::string bytes, const std::string& from, const std::string& to)
{
    bytes.replace(bytes.find(from), from.size(), to);
    return bytes;
}

std::vector<MshNode> FourNodes()
{
    return {{1, 0, 0, 0}, {2, 1, 0, 0}, {3, 0, 1, 0}, {4, 0, 0, 1}};
}

struct FailureCase {
    const char* name;
    std::function<std::string()> bytes;  // content of mesh.msh; no file when null
    const char* problem;                 // part of the message
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class ConvertFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(ConvertFailureTest, ReportsAndWritesNothing)
{
    const FailureCase& c = GetParam();
    ScratchFolder folder;
    if (c.bytes) WriteWhole(folder / "mesh.msh", c.bytes());
    WriteWhole(folder / "mesh.node", "old node\r\n");
    WriteWhole(folder / "mesh.ele", "old ele\r\n");
    const std::vector<std::string> before = FolderEntries(folder.path());
    const std::string path = (folder / "mesh.msh").string();

    try {
        Convert(path);
        FAIL() << "no failure reported";
    } catch (const MshConvertError& error) {
        const std::string message = error.what();
        EXPECT_EQ(message.rfind(path + ": ", 0), 0u) << message;
        EXPECT_NE(message.find(c.problem), std::string::npos) << message;
    }
    EXPECT_EQ(FolderEntries(folder.path()), before);
    EXPECT_EQ(ReadWhole(folder / "mesh.node"), "old node\r\n");
    EXPECT_EQ(ReadWhole(folder / "mesh.ele"), "old ele\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ConvertFailureTest,
    testing::Values(
        FailureCase{"Missing", nullptr, "cannot open the file"},
        FailureCase{"NotMsh", [] { return std::string("solid head\nendsolid\n"); },
                    "not a Gmsh mesh file"},
        FailureCase{"Msh4", [] { return ReadWhole(FixturePath("head_msh4.msh")); },
                    "MSH version 4.1 is not supported"},
        FailureCase{"Ascii", [] { return ReadWhole(FixturePath("head_ascii.msh")); },
                    "ASCII MSH file"},
        FailureCase{"DataSize4", [] { return Replace(SmallMsh(), "2.2 1 8", "2.2 1 4"); },
                    "data size 4"},
        FailureCase{"BigEndian",
                    [] { return Replace(SmallMsh(), std::string("\1\0\0\0", 4),
                                        std::string("\0\0\0\1", 4)); },
                    "big-endian"},
        FailureCase{"TruncatedFixture", [] { return ReadWhole(FixturePath("small_truncated.msh")); },
                    "truncated"},
        FailureCase{"CutInFormat", [] { return CutAt("$MeshFormat", 20); }, "truncated"},
        FailureCase{"CutInNodes", [] { return CutAt("$Nodes", 500); }, "truncated"},
        FailureCase{"CutBeforeEndNodes", [] { return CutAt("$EndNodes", 0); }, "$EndNodes"},
        FailureCase{"CutBeforeElements", [] { return CutAt("$Elements", 0); },
                    "no $Elements section"},
        FailureCase{"CutBeforeEndElements", [] { return CutAt("$EndElements", 0); },
                    "$EndElements"},
        FailureCase{"NodeCountTooSmall", [] { return Replace(SmallMsh(), "\n220\n", "\n219\n"); },
                    "node count and records disagree"},
        FailureCase{"ElementCountTooSmall",
                    [] { return Replace(SmallMsh(), "$Elements\n1245\n", "$Elements\n1244\n"); },
                    "element count and records disagree"},
        FailureCase{"BlockLongerThanCount",
                    [] { return BuildMsh(FourNodes(), {{4, 2, {1, 1, 1, 1, 2, 3, 4,
                                                               2, 1, 1, 1, 2, 3, 4}}}, 1); },
                    "announces 2 elements"},
        FailureCase{"UnknownType",
                    [] { return BuildMsh(FourNodes(), {{200, 2, {1, 1, 1, 1, 2}}}, 1); },
                    "element type 200"},
        FailureCase{"TetWithoutTags",
                    [] { return BuildMsh(FourNodes(), {{4, 0, {1, 1, 2, 3, 4}}}, 1); },
                    "without tags"},
        FailureCase{"CornerNotANode",
                    [] { return BuildMsh(FourNodes(), {{4, 2, {7, 1, 1, 1, 2, 3, 9}}}, 1); },
                    "tetrahedron 7 names node 9"},
        FailureCase{"DuplicateNodeNumber",
                    [] {
                        return BuildMsh({{1, 0, 0, 0}, {2, 1, 0, 0}, {2, 0, 1, 0}, {4, 0, 0, 1}},
                                        {{4, 2, {1, 1, 1, 1, 2, 2, 4}}}, 1);
                    },
                    "node number 2 occurs twice"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(ConvertMshFile, RefusesEmptyPath)
{
    EXPECT_THROW(Convert(""), MshConvertError);
}

// When one output cannot be put in place, neither is.
TEST(ConvertMshFile, WritesNeitherWhenAnOutputCannotBeReplaced)
{
    for (const char* blocked : {"mesh.node", "mesh.ele"}) {
        SCOPED_TRACE(blocked);
        ScratchFolder folder;
        fs::copy_file(FixturePath("small.msh"), folder / "mesh.msh");
        fs::create_directory(folder / blocked);
        try {
            Convert(folder / "mesh.msh");
            FAIL() << "no failure reported";
        } catch (const MshConvertError& error) {
            EXPECT_NE(std::string(error.what()).find(blocked), std::string::npos) << error.what();
        }
        std::vector<std::string> expected = {blocked, "mesh.msh"};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(FolderEntries(folder.path()), expected);
    }
}

}  // namespace
