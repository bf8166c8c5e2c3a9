// Base names of the output files: first ".msh" in any letter case, else four characters less.
#include "msh_base_name.h"

#include <gtest/gtest.h>

namespace {

struct BaseNameCase {
    const char* name;
    const char* path;
    const char* base;
};

void PrintTo(const BaseNameCase& c, std::ostream* out) { *out << '"' << c.path << '"'; }

class MshBaseNameTest : public testing::TestWithParam<BaseNameCase> {};

TEST_P(MshBaseNameTest, GivesBase)
{
    EXPECT_EQ(MshBaseName(GetParam().path), GetParam().base);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, MshBaseNameTest,
    testing::Values(BaseNameCase{"Lower", "/data/head.msh", "/data/head"},
                    BaseNameCase{"Upper", "/data/HEAD.MSH", "/data/HEAD"},
                    BaseNameCase{"Mixed", "/data/head.MsH", "/data/head"},
                    BaseNameCase{"InFolderName", "/x.msh/head.msh", "/x"},          // first ".msh" wins
                    BaseNameCase{"NoMsh", "/data/head.mesh", "/data/head."},  // no ".msh": four fewer
                    BaseNameCase{"LongerExtension", "/data/head.msh2", "/data/head"},
                    BaseNameCase{"FourChars", "head", ""},
                    BaseNameCase{"ThreeChars", "abc", ""},
                    BaseNameCase{"Empty", "", ""},
                    BaseNameCase{"OnlyExtension", ".msh", ""},
                    // Four characters, not four bytes: "가" is three bytes in UTF-8.
                    BaseNameCase{"MultiByteChars", "/data/머리가가가가", "/data/머리"},
                    BaseNameCase{"MultiByteUpper", "/data/머리.MSH", "/data/머리"}),
    [](const testing::TestParamInfo<BaseNameCase>& info) { return std::string(info.param.name); });

}  // namespace
