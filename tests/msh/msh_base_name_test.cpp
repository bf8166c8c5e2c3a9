// Where a conversion writes its outputs: in the folder of the file, named by the file name less a
// final ".msh" in any letter case, else by the whole file name; a path that names a folder or a
// file called ".msh" alone is refused. Each path is converted twice, as typed (relative to the
// working folder) and as an absolute path, and nothing but the two outputs may appear anywhere.
#include "msh_convert.h"
#include "msh_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fs = std::filesystem;
using namespace msh_test;

namespace {

struct OutputNameCase {
    const char* name;
    const char* file;      // made as a copy of small.msh, relative to a scratch folder
    const char* typed;     // the path given to the conversion, relative to the same folder
    const char* node;      // the two outputs expected; null when the path is refused
    const char* ele;
    const char* refusal = nullptr;  // part of the message of a refused path
};

void PrintTo(const OutputNameCase& c, std::ostream* out) { *out << '"' << c.typed << '"'; }

// Every entry under 'folder' that is not a folder, as a path relative to it, sorted.
std::vector<std::string> FilesUnder(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (!entry.is_directory()) names.push_back(entry.path().lexically_relative(folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

// Makes 'folder' the working folder for the life of the object.
class WorkingFolder {
public:
    explicit WorkingFolder(const fs::path& folder) : before_(fs::current_path())
    {
        fs::current_path(folder);
    }
    ~WorkingFolder() { fs::current_path(before_); }

private:
    fs::path before_;
};

// The conversion, without the counts it prints.
void ConvertQuietly(const std::string& path)
{
    testing::internal::CaptureStdout();
    try {
        ConvertMshFile(path);
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
    testing::internal::GetCapturedStdout();
}

class MshOutputNameTest : public testing::TestWithParam<OutputNameCase> {};

TEST_P(MshOutputNameTest, WritesBesideTheFileOrRefuses)
{
    const OutputNameCase& c = GetParam();
    for (const bool absolute : {false, true}) {
        SCOPED_TRACE(absolute ? "absolute path" : "path relative to the working folder");
        ScratchFolder folder;
        fs::create_directories((folder / c.file).parent_path());
        fs::copy_file(FixturePath("small.msh"), folder / c.file);
        const WorkingFolder here(folder.path());
        const std::string typed = absolute ? folder.path().string() + "/" + c.typed : c.typed;

        if (c.node == nullptr) {
            ExpectRefusal([&] { ConvertQuietly(typed); }, typed, c.refusal);
            EXPECT_EQ(FilesUnder(folder.path()), std::vector<std::string>{c.file});
            continue;
        }
        ConvertQuietly(typed);
        std::vector<std::string> expected = {c.file, c.node, c.ele};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(FilesUnder(folder.path()), expected);
        EXPECT_EQ(ReadWhole(folder / c.node), ReadWhole(FixturePath("small.expected.node")));
        EXPECT_EQ(ReadWhole(folder / c.ele), ReadWhole(FixturePath("small.expected.ele")));
    }
}

const char kFolder[] = "names a folder, not a .msh file";

INSTANTIATE_TEST_SUITE_P(
    Paths, MshOutputNameTest,
    testing::Values(
        OutputNameCase{"Lower", "data/head.msh", "data/head.msh", "data/head.node", "data/head.ele"},
        OutputNameCase{"Upper", "data/HEAD.MSH", "data/HEAD.MSH", "data/HEAD.node", "data/HEAD.ele"},
        OutputNameCase{"Mixed", "data/head.MsH", "data/head.MsH", "data/head.node", "data/head.ele"},
        OutputNameCase{"NoFolderPart", "head.msh", "head.msh", "head.node", "head.ele"},
        // A folder whose name ends in ".msh" is not the file.
        OutputNameCase{"InFolderNamedMsh", "x.msh/HEAD.MSH", "x.msh/HEAD.MSH", "x.msh/HEAD.node",
                       "x.msh/HEAD.ele"},
        OutputNameCase{"NoExtensionInFolderNamedMsh", "x.msh/head", "x.msh/head",
                       "x.msh/head.node", "x.msh/head.ele"},
        // Without ".msh" the whole name is kept, however long it is.
        OutputNameCase{"NoExtension", "meshes/headfile", "meshes/headfile",
                       "meshes/headfile.node", "meshes/headfile.ele"},
        OutputNameCase{"NoExtensionFourChars", "data/head", "data/head", "data/head.node",
                       "data/head.ele"},
        OutputNameCase{"NoExtensionTwoChars", "data/sub/ab", "data/sub/ab", "data/sub/ab.node",
                       "data/sub/ab.ele"},
        OutputNameCase{"NoExtensionNoFolderPart", "abc", "abc", "abc.node", "abc.ele"},
        OutputNameCase{"OtherExtension", "data/head.mesh", "data/head.mesh", "data/head.mesh.node",
                       "data/head.mesh.ele"},
        OutputNameCase{"LongerExtension", "data/head.msh2", "data/head.msh2", "data/head.msh2.node",
                       "data/head.msh2.ele"},
        // Only the final ".msh" goes.
        OutputNameCase{"TwoExtensions", "data/head.msh.msh", "data/head.msh.msh",
                       "data/head.msh.node", "data/head.msh.ele"},
        // Names and folders in UTF-8 ("가" is three bytes) are kept byte for byte.
        OutputNameCase{"MultiByteNoExtension", "data/머리가가가가", "data/머리가가가가",
                       "data/머리가가가가.node", "data/머리가가가가.ele"},
        OutputNameCase{"MultiByteUpper", "머리/머리.MSH", "머리/머리.MSH", "머리/머리.node",
                       "머리/머리.ele"},
        // Paths that name no file, or leave nothing to name the outputs by: nothing is written.
        OutputNameCase{"EndsInSlash", "data/head.msh", "data/", nullptr, nullptr, kFolder},
        OutputNameCase{"FileThenSlash", "data/head.msh", "data/head.msh/", nullptr, nullptr,
                       kFolder},
        OutputNameCase{"Dot", "data/head.msh", "data/.", nullptr, nullptr, kFolder},
        OutputNameCase{"DotDot", "data/sub/head.msh", "data/sub/..", nullptr, nullptr, kFolder},
        OutputNameCase{"OnlyExtension", "data/.MSH", "data/.MSH", nullptr, nullptr,
                       "the file name \".MSH\" leaves no name for the .node and .ele files"}),
    [](const testing::TestParamInfo<OutputNameCase>& info) { return std::string(info.param.name); });

}  // namespace
