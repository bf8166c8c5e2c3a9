// Base names of the output files: first ".msh" in any letter case, else four characters less.
#include "msh_base_name.h"

#include <gtest/gtest.h>

namespace {

struct BaseNameCase {
    const char* path;
    const char* base;
};

class MshBaseNameTest : public testing::TestWithParam<BaseNameCase> {};

TEST_P(MshBaseNameTest, GivesBase)
{
    EXPECT_EQ(MshBaseName(GetParam().path), GetParam().base);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, MshBaseNameTest,
    testing::Values(BaseNameCase{"/data/head.msh", "/data/head"},
                    BaseNameCase{"/data/HEAD.MSH", "/data/HEAD"},
                    BaseNameCase{"/data/head.MsH", "/data/head"},
                    BaseNameCase{"/x.msh/head.msh", "/x"},          // first ".msh" wins
                    BaseNameCase{"/data/head.mesh", "/data/head."},  // no ".msh": four fewer
                    BaseNameCase{"/data/head.msh2", "/data/head"},
                    BaseNameCase{"head", ""},
                    BaseNameCase{"abc", ""},
                    BaseNameCase{"", ""},
                    BaseNameCase{".msh", ""},
                    // Four characters, not four bytes: "가" is three bytes in UTF-8.
                    BaseNameCase{"/data/머리가가가가", "/data/머리"},
                    BaseNameCase{"/data/머리.MSH", "/data/머리"}));

}  // namespace
