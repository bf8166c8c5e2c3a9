// Number formatting of the .node file: 6 significant digits in the general format, exactly as
// printf's "%g" in the C locale, whatever locale the process runs in.
#include "tet_text_files.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <random>

namespace {

struct FormatCase {
    double value;
    const char* text;
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.text; }

class FormatGeneral6Test : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatGeneral6Test, WritesGeneralFormat)
{
    EXPECT_EQ(FormatGeneral6(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Values, FormatGeneral6Test,
    testing::Values(FormatCase{12.3456789, "12.3457"}, FormatCase{0.00001, "1e-05"},
                    FormatCase{1234567, "1.23457e+06"}, FormatCase{123.456789, "123.457"},
                    FormatCase{0.0, "0"}, FormatCase{-0.5, "-0.5"}, FormatCase{100000, "100000"},
                    FormatCase{999999.5, "1e+06"}, FormatCase{0.0001, "0.0001"},
                    FormatCase{0.000123456789, "0.000123457"}, FormatCase{1e100, "1e+100"},
                    FormatCase{-1.5e-7, "-1.5e-07"}, FormatCase{2.0, "2"},
                    FormatCase{-87.25, "-87.25"}),
    [](const testing::TestParamInfo<FormatCase>& info) {
        std::string name = std::string("Gives_") + info.param.text;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// Random reals over many magnitudes against the C library's "%g".
TEST(FormatGeneral6, MatchesPrintfGeneralFormat)
{
    std::mt19937_64 random(12345);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-12, 12);
    char expected[64];
    for (int i = 0; i < 200000; ++i) {
        const double value = mantissa(random) * std::pow(10.0, exponent(random));
        std::snprintf(expected, sizeof expected, "%g", value);
        ASSERT_EQ(FormatGeneral6(value), expected) << "value " << value;
    }
}

}  // namespace
