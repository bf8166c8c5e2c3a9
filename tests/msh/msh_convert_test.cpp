// ConvertMshFile on gmsh-made and crafted files: the text it writes, the counts it prints, and
// the failures that leave every file as it was.
#include "fixed_record_reference.h"
#include "msh_convert.h"
#include "msh_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace msh_test;

namespace {

// The exact text printed after a successful conversion, with LF line ends, unlike the CR LF of the
// written files.
std::string Counts(int nodes, int triangles, int tetrahedra)
{
    return "# nodes: " + std::to_string(nodes) + "\n# triangles: " + std::to_string(triangles) +
           "\n# tetrahedra: " + std::to_string(tetrahedra) + "\n";
}

// Runs the conversion and returns what it printed. A refused conversion must print nothing: the
// counts stand for outputs in place.
std::string Convert(const fs::path& path)
{
    // Capture must end on every path: the catch reads it back before rethrowing, or a later
    // capture in the same process would fail.
    testing::internal::CaptureStdout();
    try {
        ConvertMshFile(path.string());
    } catch (...) {
        // Counts mean the outputs are in place, so a refusal that printed anything fails here even
        // when its error is the expected one.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "printed by a refused conversion";
        // Rethrown so ExpectRefusal or EXPECT_THROW in the caller sees the error.
        throw;
    }
    return testing::internal::GetCapturedStdout();
}

struct FixtureCase {
    const char* msh;       // in tests/fixtures/msh
    // Several inputs share a stem: head.msh and head_simnibs.msh hold the same mesh in other
    // layouts and must give the same text.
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
    // A stale mesh.node shows the conversion replaces an existing output rather than leaving it or
    // appending to it.
    WriteWhole(folder / "mesh.node", "stale\r\n");  // replaced by the conversion

    EXPECT_EQ(Convert(folder / "mesh.msh"), Counts(c.nodes, c.triangles, c.tetrahedra));
    const std::string stem = c.expected;
    EXPECT_EQ(ReadWhole(folder / "mesh.node"), ReadWhole(FixturePath(stem + ".expected.node")));
    EXPECT_EQ(ReadWhole(folder / "mesh.ele"), ReadWhole(FixturePath(stem + ".expected.ele")));
    // Exactly three entries: no temporary or kept copy may stay behind.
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
        // The test name is the fixture name up to its first dot, e.g. small_grouped.msh gives
        // small_grouped, which keeps names unique and valid for gtest.
        std::string name = info.param.msh;
        return name.substr(0, name.find('.'));
    });

// Files that the old fixed-record reader read correctly (SimNIBS's layout) give byte-identical
// output.
TEST(ConvertMshFile, MatchesFixedRecordReaderOnSimnibsLayout)
{
    // Only the two fixtures in the layout the fixed-record reference reads correctly; on others
    // the comparison would not hold.
    for (const char* name : {"head_simnibs.msh", "small_simnibs.msh"}) {
        SCOPED_TRACE(name);
        ScratchFolder folder;
        fs::create_directory(folder / "new");
        fs::create_directory(folder / "old");
        // Separate folders, so each side writes its own mesh.node and mesh.ele without meeting the
        // other.
        fs::copy_file(FixturePath(name), folder / "new" / "mesh.msh");
        Convert(folder / "new" / "mesh.msh");
        // The reference reads the fixture in place and derives old/mesh.node and old/mesh.ele from
        // the base name.
        FixedRecordReference(FixturePath(name).string(), (folder / "old" / "mesh").string());
        EXPECT_EQ(ReadWhole(folder / "new" / "mesh.node"), ReadWhole(folder / "old" / "mesh.node"));
        EXPECT_EQ(ReadWhole(folder / "new" / "mesh.ele"), ReadWhole(folder / "old" / "mesh.ele"));
    }
}

// Region labels 6 - first tag (tags 1 to 5 give labels 5 to 1, tags 0 and below labels 6 and
// up, the most negative tag still in range the largest int32), six-digit reals, triangles
// counted but not written, quadrangles and 6-node triangles passed over.
TEST(ConvertMshFile, WritesLabelsAndRealsOfCraftedFile)
{
    // Values chosen for %g's six significant digits: 123.456789 becomes 123.457, 1234567 becomes
    // 1.23457e+06 and 0.00001 becomes 1e-05.
    const std::vector<MshNode> nodes = {{1, 123.456789, 0.00001, 1234567},
                                        {2, -0.5, 0, 12.3456789},
                                        {3, 1, 2, 3},
                                        {4, 1e-300, -1e22, 100000},
                                        {5, 0.1, 0.2, 0.3}};
    std::vector<MshElementBlock> blocks;
    // Each block is element type, tag count and the flat record ints: number, two tags, then
    // corners. Type 2 with 12 ints is two triangles, numbered 1 and 2, with corners 1 2 3 and 2 3
    // 4.
    blocks.push_back({2, 2, {1, 1, 7, 1, 2, 3, 2, 1, 7, 2, 3, 4}});
    blocks.push_back({3, 2, {3, 1, 7, 1, 2, 3, 4}});
    // Nine ints: number, two tags and six corners, so the reader must size each record from its
    // type to stay in step.
    blocks.push_back({9, 2, {4, 1, 7, 1, 2, 3, 4, 5, 1}});
    int k = 0;
    // Nine tetrahedra numbered 11 to 19; tags 1 to 5 give labels 5 to 1 and tags 0, -1, -2, -3
    // give 6 to 9, as the first nine rows of tags.ele show.
    for (int tag : {1, 2, 3, 4, 5, 0, -1, -2, -3}) {
        ++k;
        // Odd k uses corner 4 and even k corner 5, so rows alternate between 1 2 3 4 and 1 2 3 5
        // and can be told apart.
        blocks.push_back({4, 2, {10 + k, tag, 99, 1, 2, 3, k % 2 ? 4 : 5}});
    }
    // 6 - (-2147483641) = 2147483647, the largest int32, so this is the most negative tag whose
    // label still fits.
    blocks.push_back({4, 2, {20, -2147483641, 99, 1, 2, 3, 4}});
    ScratchFolder folder;
    // 14 elements in the header: 2 triangles, the two passed-over elements and 10 tetrahedra.
    WriteWhole(folder / "tags.msh", BuildMsh(nodes, blocks, 14));

    // Both triangles are counted though none is written; the tetrahedra are the 9 tagged ones plus
    // element 20.
    EXPECT_EQ(Convert(folder / "tags.msh"), Counts(5, 2, 10));
    EXPECT_EQ(ReadWhole(folder / "tags.node"),
              "5 3 0 0\r\n"
              "1 123.457 1e-05 1.23457e+06\r\n"
              "2 -0.5 0 12.3457\r\n"
              "3 1 2 3\r\n"
              "4 1e-300 -1e+22 100000\r\n"
              "5 0.1 0.2 0.3\r\n");
    // Rows are renumbered 1 to 10 in file order, not by the element numbers 11 to 20.
    EXPECT_EQ(ReadWhole(folder / "tags.ele"),
              "10 4 1\r\n"
              "1 1 2 3 4 5\r\n"
              "2 1 2 3 5 4\r\n"
              "3 1 2 3 4 3\r\n"
              "4 1 2 3 5 2\r\n"
              "5 1 2 3 4 1\r\n"
              "6 1 2 3 5 6\r\n"
              "7 1 2 3 4 7\r\n"
              "8 1 2 3 5 8\r\n"
              "9 1 2 3 4 9\r\n"
              "10 1 2 3 4 2147483647\r\n");
}

// ---------------------------------------------------------------------------------------------
// Failures: a message naming the file and the problem; no output written, old outputs intact.

std::string SmallMsh() { return ReadWhole(FixturePath("small.msh")); }

// The bytes of small.msh up to the first marker plus shift; shift 0 cuts just before the marker,
// 20 keeps 20 bytes from its start.
std::string CutAt(const std::string& marker, long shift)
{
    const std::string bytes = SmallMsh();
    return bytes.substr(0, bytes.find(marker) + shift);
}

// Replaces only the first occurrence.
std::string Replace(std::string bytes, const std::string& from, const std::string& to)
{
    bytes.replace(bytes.find(from), from.size(), to);
    return bytes;
}

// Nodes 1 to 4, enough for one tetrahedron with corners 1 2 3 4.
std::vector<MshNode> FourNodes()
{
    return {{1, 0, 0, 0}, {2, 1, 0, 0}, {3, 0, 1, 0}, {4, 0, 0, 1}};
}

// How mesh.msh reaches the conversion.
enum class Input { File, Fifo, LinkToDevZero };

struct FailureCase {
    const char* name;
    // A callable rather than bytes, so fixture files are read when the case runs, not when the
    // suite is instantiated.
    std::function<std::string()> bytes;  // content of mesh.msh; no file when null
    const char* problem;                 // part of the message
    // File writes the bytes; Fifo sends them through a pipe, which has no file size; LinkToDevZero
    // makes mesh.msh a link to /dev/zero.
    Input input = Input::File;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class ConvertFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(ConvertFailureTest, ReportsAndWritesNothing)
{
    const FailureCase& c = GetParam();
    ScratchFolder folder;
    // Held by pointer so it can be destroyed right after the conversion, before the folder is
    // listed.
    std::unique_ptr<FeedingFifo> fifo;
    // A File case with null bytes writes nothing, giving the Missing case its absent file.
    if (c.input == Input::File && c.bytes) WriteWhole(folder / "mesh.msh", c.bytes());
    if (c.input == Input::Fifo) fifo = std::make_unique<FeedingFifo>(folder / "mesh.msh", c.bytes());
    if (c.input == Input::LinkToDevZero) fs::create_symlink("/dev/zero", folder / "mesh.msh");
    // Old outputs exist before the run, so the checks below prove a refusal leaves them untouched.
    WriteWhole(folder / "mesh.node", "old node\r\n");
    WriteWhole(folder / "mesh.ele", "old ele\r\n");
    const std::vector<std::string> before = FolderEntries(folder.path());
    const std::string path = (folder / "mesh.msh").string();

    ExpectRefusal([&] { Convert(path); }, path, c.problem);
    fifo.reset();
    // The entry list, mesh.msh included, must be unchanged: no temporary and no partial output.
    EXPECT_EQ(FolderEntries(folder.path()), before);
    EXPECT_EQ(ReadWhole(folder / "mesh.node"), "old node\r\n");
    EXPECT_EQ(ReadWhole(folder / "mesh.ele"), "old ele\r\n");
}

// CutInNodes keeps 500 bytes from the start of $Nodes, ending inside the node records;
// NodeCountTooSmall turns 220 into 219, leaving one record over; BlockLongerThanCount holds two
// tetrahedra while the file's element count is 1. NodeCountHuge: 2147483647 node records of 28
// bytes (a 4-byte number and three 8-byte reals) need 60129542116 bytes, far beyond the file.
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
                    "element 7 (tetrahedron 1 of the file) names node 9"},
        // 6 - tag gives 2147483654, which no tool reads as a label.
        FailureCase{"TagBeyondLabelRange",
                    [] {
                        // 6 - (-2147483648) = 2147483654, beyond the largest int32 2147483647.
                        return BuildMsh(FourNodes(),
                                        {{4, 2, {7, std::numeric_limits<std::int32_t>::min(), 1,
                                                 1, 2, 3, 4}}}, 1);
                    },
                    "element 7 (tetrahedron 1 of the file) has first tag -2147483648, which "
                    "gives the region label 2147483654"},
        // 6 - tag below 1 would make convertMesh shift every label by one.
        FailureCase{"Tag6",
                    [] { return BuildMsh(FourNodes(), {{4, 2, {7, 6, 1, 1, 2, 3, 4}}}, 1); },
                    "element 7 (tetrahedron 1 of the file) has first tag 6, which gives the "
                    "region label 0 (6 - tag), below 1; the first tags taken are 1 to 5 (labels "
                    "5 to 1) and 0 or below (labels 6 and up)"},
        FailureCase{"Tag7",
                    [] { return BuildMsh(FourNodes(), {{4, 2, {7, 7, 1, 1, 2, 3, 4}}}, 1); },
                    "element 7 (tetrahedron 1 of the file) has first tag 7, which gives the "
                    "region label -1 (6 - tag), below 1"},
        // Tetrahedra with tags 1, 5, 0 and a triangle with tag 6 (triangles carry no label)
        // come before it: element 6 of the file is its fifth tetrahedron.
        FailureCase{"Tag6AfterValidOnes",
                    [] {
                        // Seven elements over three blocks and an element count of 7; the triangle
                        // is element 4 and is no tetrahedron, so element 6 is tetrahedron 5.
                        return BuildMsh(FourNodes(),
                                        {{4, 2, {1, 1, 1, 1, 2, 3, 4, 2, 5, 1, 1, 2, 3, 4,
                                                 3, 0, 1, 1, 2, 3, 4}},
                                         {2, 2, {4, 6, 1, 1, 2, 3}},
                                         {4, 2, {5, 2, 1, 1, 2, 3, 4, 6, 6, 1, 1, 2, 3, 4,
                                                 7, 3, 1, 1, 2, 3, 4}}}, 7);
                    },
                    "element 6 (tetrahedron 5 of the file) has first tag 6, which gives the "
                    "region label 0"},
        FailureCase{"DuplicateNodeNumber",
                    [] {
                        // Number 2 appears twice and 3 never; the corners 1 2 2 4 name only
                        // numbers that exist, so the duplicate itself must be refused.
                        return BuildMsh({{1, 0, 0, 0}, {2, 1, 0, 0}, {2, 0, 1, 0}, {4, 0, 0, 1}},
                                        {{4, 2, {1, 1, 1, 1, 2, 2, 4}}}, 1);
                    },
                    "node number 2 occurs twice"},
        // Counts far beyond the file: refused before anything is sized by them.
        FailureCase{"NodeCountHuge",
                    [] { return Replace(SmallMsh(), "\n220\n", "\n2147483647\n"); },
                    "node count 2147483647 needs 60129542116 bytes"},
        FailureCase{"ElementCountHuge",
                    [] { return Replace(SmallMsh(), "$Elements\n1245\n", "$Elements\n2147483647\n"); },
                    "element count 2147483647 needs"},
        // Without a file size the records are taken as they come.
        FailureCase{"FifoNodeCountHuge",
                    [] { return Replace(SmallMsh(), "\n220\n", "\n2147483647\n"); },
                    "truncated: it ends inside the node records", Input::Fifo},
        FailureCase{"DevZero", nullptr, "more than 4096 characters", Input::LinkToDevZero},
        FailureCase{"LongFormatLine",
                    [] { return "$MeshFormat\n" + std::string(100000, '2') + "\n"; },
                    "more than 4096 characters"},
        // A surface mesh (gmsh -2), and a file whose elements hold no tetrahedron at all: an
        // empty mesh would replace the old outputs.
        FailureCase{"SurfaceMesh", [] { return ReadWhole(FixturePath("small_surface.msh")); },
                    "the file holds 484 triangles and no tetrahedra: only a volume mesh can become "
                    "a head mesh; save the mesh with its tetrahedra"},
        FailureCase{"NoElements", [] { return BuildMsh(FourNodes(), {}, 0); },
                    "the file holds 0 triangles and no tetrahedra"},
        // Volume elements other than 4-node tetrahedra would be left out (a head without its
        // scalp) or make the file look empty: each type is named with its count.
        FailureCase{"PrismLayer", [] { return ReadWhole(FixturePath("prism_layer.msh")); },
                    "the file holds 4 prisms besides its 24 tetrahedra: only 4-node tetrahedra "
                    "can become a head mesh; mesh those volumes with tetrahedra"},
        FailureCase{"SecondOrder", [] { return ReadWhole(FixturePath("second_order.msh")); },
                    "the file holds 24 10-node tetrahedra (second order): only 4-node tetrahedra "
                    "can become a head mesh; save the mesh with first-order elements"},
        // Prisms in two blocks are counted together; points, lines, triangles and quadrangles
        // are passed over.
        FailureCase{"OtherVolumesCounted",
                    [] {
                        // One block of count elements of a type, each numbered 100 + e, with tags
                        // 1 and 1 and corners copies of node 1.
                        const auto block = [](std::int32_t type, int count, int corners) {
                            MshElementBlock b{type, 2, {}};
                            for (int e = 0; e < count; ++e) {
                                b.ints.insert(b.ints.end(), {100 + e, 1, 1});
                                // The (count, value) form of insert: corners copies of 1.
                                b.ints.insert(b.ints.end(), corners, 1);
                            }
                            return b;
                        };
                        // 12383 elements in all; the two prism blocks of type 6 add 12000 + 372 =
                        // 12,372, the count the message prints with a thousands separator.
                        return BuildMsh(FourNodes(),
                                        {block(15, 1, 1), block(1, 1, 2), block(2, 1, 3),
                                         block(3, 1, 4), block(6, 12000, 6), block(4, 1, 4),
                                         block(17, 3, 20), block(7, 2, 5), block(5, 1, 8),
                                         block(6, 372, 6)},
                                        12383);
                    },
                    "the file holds 1 hexahedron, 12,372 prisms, 2 pyramids and 3 20-node "
                    "hexahedra (second order) besides its 1 tetrahedron: only 4-node tetrahedra "
                    "can become a head mesh; mesh those volumes with tetrahedra and save the mesh "
                    "with first-order elements"},
        FailureCase{"NanCoordinate",
                    [] {
                        // nodes[2] is node number 3 and record 3 of $Nodes; its y becomes NaN.
                        auto nodes = FourNodes();
                        nodes[2].y = std::numeric_limits<double>::quiet_NaN();
                        return BuildMsh(nodes, {{4, 2, {1, 1, 1, 1, 2, 3, 4}}}, 1);
                    },
                    "node 3 (record 3 of $Nodes) has y = nan"},
        FailureCase{"InfCoordinate",
                    [] {
                        auto nodes = FourNodes();
                        // Number 40 differs from record position 4, so the message must give both;
                        // the tetrahedron's corner 40 keeps the node in use.
                        nodes[3].number = 40;
                        nodes[3].z = -std::numeric_limits<double>::infinity();
                        return BuildMsh(nodes, {{4, 2, {1, 1, 1, 1, 2, 3, 40}}}, 1);
                    },
                    "node 40 (record 4 of $Nodes) has z = -inf"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(ConvertMshFile, RefusesEmptyPath)
{
    // An empty path must throw MshConvertError; Convert also checks that nothing was printed.
    EXPECT_THROW(Convert(""), MshConvertError);
}

// When one output cannot be written or put in place, both stay as they were and no counts are
// printed (Convert checks that).
TEST(ConvertMshFile, KeepsBothWhenAnOutputCannotBeReplaced)
{
    // Three ways to block an output: a folder with its name, a FIFO with no reader, a link to
    // /dev/full.
    enum class Block { Folder, FifoWithoutReader, FullDisk };
    struct Blocked {
        const char* name;
        Block block;
        const char* problem;
    };
    for (const Blocked blocked :
         {Blocked{"mesh.node", Block::Folder, "mesh.node: cannot replace it: it is a folder"},
          Blocked{"mesh.ele", Block::Folder, "mesh.ele: cannot replace it: it is a folder"},
          Blocked{"mesh.ele", Block::FifoWithoutReader, "mesh.ele: cannot write to it"},
          // A link to /dev/full: every write fails as on a full disk, after the .node text is
          // complete.
          Blocked{"mesh.ele", Block::FullDisk, "mesh.ele: cannot write: No space left on device"}}) {
        SCOPED_TRACE(blocked.problem);
        ScratchFolder folder;
        fs::copy_file(FixturePath("small.msh"), folder / "mesh.msh");
        // The output not blocked holds "old" and must still hold it afterwards, even if its text
        // was complete first.
        const std::string other = blocked.name == std::string("mesh.ele") ? "mesh.node" : "mesh.ele";
        WriteWhole(folder / other, "old\r\n");
        // mkfifo makes the FIFO with no process reading it.
        if (blocked.block == Block::FifoWithoutReader)
            ASSERT_EQ(mkfifo((folder / blocked.name).c_str(), 0600), 0);
        else if (blocked.block == Block::FullDisk)
            fs::create_symlink("/dev/full", folder / blocked.name);
        else
            fs::create_directory(folder / blocked.name);
        try {
            Convert(folder / "mesh.msh");
            // Reached only when Convert returns normally, which counts as a failure here.
            ADD_FAILURE() << "no failure reported";
        } catch (const MshConvertError& error) {
            // The message must contain the case's problem text.
            EXPECT_NE(std::string(error.what()).find(blocked.problem), std::string::npos)
                << error.what();
        }
        // The blocking entry stays where it was, and no temporary remains beside the three names.
        EXPECT_EQ(FolderEntries(folder.path()),
                  (std::vector<std::string>{"mesh.ele", "mesh.msh", "mesh.node"}));
        EXPECT_EQ(ReadWhole(folder / other), "old\r\n");
    }
}

// Outputs that are links, FIFOs or files with their own permissions: the link stays and its
// target is replaced, the FIFO receives the text, the permission bits stay.
struct OutputCase {
    // Case label used by PrintTo and as the test name.
    const char* name;
    // Prepares mesh.node / mesh.ele in the folder; returns the check run after the conversion.
    std::function<std::function<void()>(const fs::path&)> arrange;
};

void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.name; }

class ConvertOutputTest : public testing::TestWithParam<OutputCase> {};

TEST_P(ConvertOutputTest, ReplacesWhatTheOutputNames)
{
    ScratchFolder folder;
    fs::copy_file(FixturePath("small.msh"), folder / "mesh.msh");
    // arrange prepares the outputs before the conversion; the check it returns runs after, with
    // the folder path captured by value.
    const std::function<void()> check = GetParam().arrange(folder.path());
    Convert(folder / "mesh.msh");
    check();
}

const std::string& SmallNode()
{
    // Function-local static, so each expected file is read once on first use and shared by all
    // cases.
    static const std::string text = ReadWhole(FixturePath("small.expected.node"));
    return text;
}

const std::string& SmallEle()
{
    static const std::string text = ReadWhole(FixturePath("small.expected.ele"));
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, ConvertOutputTest,
    testing::Values(
        OutputCase{"LinkToFile",
                   [](const fs::path& f) -> std::function<void()> {
                       fs::create_directory(f / "sub");
                       WriteWhole(f / "sub" / "real.node", "old\r\n");
                       fs::create_symlink("sub/real.node", f / "mesh.node");
                       return [f] {
                           // The link text stays as written, so the link itself was not replaced
                           // by a file.
                           EXPECT_EQ(fs::read_symlink(f / "mesh.node"), "sub/real.node");
                           EXPECT_EQ(ReadWhole(f / "sub" / "real.node"), SmallNode());
                           // Only real.node in sub: nothing was left beside the link target.
                           EXPECT_EQ(FolderEntries(f / "sub"), std::vector<std::string>{"real.node"});
                           EXPECT_EQ(ReadWhole(f / "mesh.ele"), SmallEle());
                       };
                   }},
        OutputCase{"DanglingLink",
                   [](const fs::path& f) -> std::function<void()> {
                       fs::create_directory(f / "sub");
                       // An absolute link to a file that does not yet exist; the conversion must
                       // create sub/new.ele through it.
                       fs::create_symlink(f / "sub" / "new.ele", f / "mesh.ele");
                       return [f] {
                           EXPECT_TRUE(fs::is_symlink(f / "mesh.ele"));
                           EXPECT_EQ(ReadWhole(f / "sub" / "new.ele"), SmallEle());
                       };
                   }},
        OutputCase{"EleIsFifo",
                   [](const fs::path& f) -> std::function<void()> {
                       // Held by shared_ptr because the returned std::function must be copyable,
                       // and the FIFO must live until the check runs.
                       auto fifo = std::make_shared<DrainingFifo>(f / "mesh.ele");
                       return [f, fifo] {
                           EXPECT_EQ(fifo->Take(), SmallEle());
                           // Still a FIFO after the run, not a regular file put in its place.
                           EXPECT_TRUE(fs::is_fifo(f / "mesh.ele"));
                           EXPECT_EQ(ReadWhole(f / "mesh.node"), SmallNode());
                       };
                   }},
        OutputCase{"KeepsPermissions",
                   [](const fs::path& f) -> std::function<void()> {
                       WriteWhole(f / "mesh.node", "old\r\n");
                       WriteWhole(f / "mesh.ele", "old\r\n");
                       // Two different modes, so each output must keep its own bits rather than
                       // one shared value.
                       fs::permissions(f / "mesh.node", fs::perms(0600));
                       fs::permissions(f / "mesh.ele", fs::perms(0640));
                       return [f] {
                           EXPECT_EQ(fs::status(f / "mesh.node").permissions(), fs::perms(0600));
                           EXPECT_EQ(fs::status(f / "mesh.ele").permissions(), fs::perms(0640));
                           EXPECT_EQ(ReadWhole(f / "mesh.node"), SmallNode());
                           // Only the three names: no temporary was left.
                           EXPECT_EQ(FolderEntries(f),
                                     (std::vector<std::string>{"mesh.ele", "mesh.msh", "mesh.node"}));
                       };
                   }}),
    [](const testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

// A line of another section longer than any line the reader keeps is skipped whole, even when
// what follows the cut looks like the section's end.
TEST(ConvertMshFile, SkipsLongLinesOfOtherSections)
{
    ScratchFolder folder;
    // 4097 x's with no line end, so "$EndComments" closes the same over-long line of 4109
    // characters and only the next "$EndComments" really ends the section.
    const std::string comment =
        "$Comments\n" + std::string(4097, 'x') + "$EndComments\n$EndComments\n";
    // The comment section goes right before $Nodes, so the reader must pass it to reach the nodes.
    WriteWhole(folder / "mesh.msh", Replace(SmallMsh(), "$Nodes\n", comment + "$Nodes\n"));
    // Counts and output are those of small.msh alone, so the nodes were found after the long line.
    EXPECT_EQ(Convert(folder / "mesh.msh"), Counts(220, 484, 761));
    EXPECT_EQ(ReadWhole(folder / "mesh.ele"), SmallEle());
}

}  // namespace
