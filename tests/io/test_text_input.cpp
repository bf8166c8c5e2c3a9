// List-directed text reads: values, separators, repeats, names, and the diagnostics of bad input.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "text_input.hpp"
#include "tool_run.hpp"

using namespace mesh_common;
using test_support::RunDir;

namespace {

// Reads `reads` (one string of kinds per read: i = int32, f = float64, n = name) from `text`
// and returns every target's final value as text ("-" for an int target never filled).
std::vector<std::string> read_all(const std::string& text, const std::vector<std::string>& reads) {
  RunDir dir;
  dir.write_text("in.txt", text);
  // One input serves all reads, so each string in reads is a read statement resuming where the
  // last one stopped.
  TextInput in = TextInput::open(dir / "in.txt");
  std::vector<std::string> out;
  for (const std::string& kinds : reads) {
    // -999 marks a target the read never filled; the cases expect empty values to leave targets as
    // they were.
    std::vector<int32_t> ints(kinds.size(), -999);
    std::vector<double> reals(kinds.size(), -999.0);
    // All three vectors are sized to kinds.size() so index k lines up with kinds[k]; none is
    // resized afterwards, as the targets refer into them.
    std::vector<NameField> names(kinds.size());
    std::vector<Target> targets;
    for (size_t k = 0; k < kinds.size(); ++k) {
      if (kinds[k] == 'i') targets.push_back(Target::i32(ints[k]));
      if (kinds[k] == 'f') targets.push_back(Target::f64(reals[k]));
      if (kinds[k] == 'n') targets.push_back(Target::name(names[k]));
    }
    // Widths 1, 2, 3, 4 and 6 cover every read in the case tables; any other width fails the test.
    switch (targets.size()) {  // reads take a braced list of targets
      case 1: in.read({targets[0]}); break;
      case 2: in.read({targets[0], targets[1]}); break;
      case 3: in.read({targets[0], targets[1], targets[2]}); break;
      case 4: in.read({targets[0], targets[1], targets[2], targets[3]}); break;
      case 6: in.read({targets[0], targets[1], targets[2], targets[3], targets[4], targets[5]}); break;
      default: ADD_FAILURE() << "unsupported read width";
    }
    for (size_t k = 0; k < kinds.size(); ++k) {
      if (kinds[k] == 'i') out.push_back(ints[k] == -999 ? "-" : std::to_string(ints[k]));
      if (kinds[k] == 'f') {
        char b[64];
        // %.17g prints enough digits to tell doubles apart, so rounding cases see the exact value,
        // e.g. 0.1 as 0.10000000000000001.
        std::snprintf(b, sizeof b, "%.17g", reals[k]);
        // Compared after formatting, so an unfilled real shows as "-" just like an int.
        out.push_back(reals[k] == -999.0 ? "-" : b);
      }
      // A name is shown as its path text, so an unfilled name shows as an empty string.
      if (kinds[k] == 'n') out.push_back(names[k].path().string());
    }
  }
  return out;
}

struct ReadCase {
  const char* what;
  std::string text;
  std::vector<std::string> reads;
  std::vector<std::string> expected;
};

class Reads : public ::testing::TestWithParam<ReadCase> {};

TEST_P(Reads, GiveTheListedValues) {
  const ReadCase& c = GetParam();
  // c.what labels the failing case in the output.
  EXPECT_EQ(read_all(c.text, c.reads), c.expected) << c.what;
}

// In the second case the six values are 1 to 5 and 6, the rest of that line (7) is dropped, and
// the next read starts at 8. In "int truncation" -2.5 gives -2: values go toward zero. In "correct
// rounding" 9007199254740993 lies halfway between two doubles and goes to the even one.
INSTANTIATE_TEST_SUITE_P(
    ValuesAndRecords, Reads,
    ::testing::Values(
        ReadCase{"rest of a line is ignored", "5 3 0 0\n7\n", {"i", "i"}, {"5", "7"}},
        ReadCase{"a read runs on to the next line and ignores the rest of it",
                 "1 2 3 4 5\n6 7\n8\n", {"iiiiii", "i"}, {"1", "2", "3", "4", "5", "6", "8"}},
        ReadCase{"blank lines are skipped", "\n   \n\t\n4\n\n5", {"i", "i"}, {"4", "5"}},
        ReadCase{"CR LF and LF read alike; no line end at the end", "1\r\n2\r\n3", {"i", "i", "i"},
                 {"1", "2", "3"}},
        ReadCase{"commas and tabs separate", "1,2\t3 , 4\n", {"iiii"}, {"1", "2", "3", "4"}},
        ReadCase{"doubled comma gives an empty value", "1,,3\n", {"iii"}, {"1", "-", "3"}},
        ReadCase{"a comma opening the read gives an empty value", ",5\n", {"ii"}, {"-", "5"}},
        ReadCase{"a comma opening a later line after a value only separates", "1\n,2\n", {"ii"},
                 {"1", "2"}},
        ReadCase{"slash ends the read", "1 / 2\n3\n", {"ii", "i"}, {"1", "-", "3"}},
        ReadCase{"repeat count", "3*7 8\n", {"iiii"}, {"7", "7", "7", "8"}},
        ReadCase{"repeat of empty values", "2* 9\n", {"iii"}, {"-", "-", "9"}},
        ReadCase{"float forms", "1.0D0 1E-3 -.5 +2\n1.5-3 2+2 5. 1.0q1\n", {"ffff", "ffff"},
                 {"1", "0.001", "-0.5", "2", "0.0015", "200", "5", "10"}},
        ReadCase{"repeated zero", "3*0.0\n", {"fff"}, {"0", "0", "0"}},
        ReadCase{"infinities and NaN", "Inf -Infinity nan\n", {"fff"}, {"inf", "-inf", "nan"}},
        ReadCase{"int truncation", "3.7 -3.7 1E3 -2.5\n", {"iiii"}, {"3", "-3", "1000", "-2"}},
        ReadCase{"int32 limits", "2147483647 -2147483648\n", {"ii"},
                 {"2147483647", "-2147483648"}},
        ReadCase{"correct rounding", "0.1 9007199254740993 2.2250738585072011e-308\n", {"fff"},
                 {"0.10000000000000001", "9007199254740992", "2.2250738585072009e-308"}},
        ReadCase{"underflow rounds to zero", "1e-400\n", {"f"}, {"0"}}),
    test_support::case_name<ReadCase>);

// An unquoted name stops at a blank, comma or slash; quotes keep those, may span lines with the
// line end dropped, and a doubled quote gives one quote.
INSTANTIATE_TEST_SUITE_P(
    Names, Reads,
    ::testing::Values(
        ReadCase{"name ends at a blank", "mesh.bin  more words\n", {"n"}, {"mesh.bin"}},
        ReadCase{"name ends at a comma", "a,b\n", {"n"}, {"a"}},
        ReadCase{"unquoted name ends at a slash", "dir/mesh.bin\n", {"n"}, {"dir"}},
        ReadCase{"quoted name keeps slashes and blanks", "'dir/my mesh.bin' x\n", {"n"},
                 {"dir/my mesh.bin"}},
        ReadCase{"doubled quote", "\"a\"\"b\"\n", {"n"}, {"a\"b"}},
        ReadCase{"quoted name over two lines", "'ab\r\ncd'\nnext\n", {"n", "n"}, {"abcd", "next"}},
        ReadCase{"names from non-blank lines", "one\n\ntwo\n", {"n", "n"}, {"one", "two"}},
        ReadCase{"name cut to 100 characters", std::string(120, 'x') + "\n", {"n"},
                 {std::string(100, 'x')}}),
    test_support::case_name<ReadCase>);

struct FailCase {
  const char* what;
  std::string text;
  std::string kinds;
  int status;
};

class ReadFailures : public ::testing::TestWithParam<FailCase> {};

TEST_P(ReadFailures, EndTheToolWithTheDiagnostic) {
  const FailCase& c = GetParam();
  // Parentheses are escaped because the text is a regex matched against the child's standard
  // error.
  std::string pattern = "severe \\(" + std::to_string(c.status) + "\\)";
  // EXPECT_EXIT runs read_all in a child, whose exit status must equal c.status.
  EXPECT_EXIT(read_all(c.text, {c.kinds}), ::testing::ExitedWithCode(c.status), pattern) << c.what;
}

// In these cases 24 comes from running out of input, 59 from malformed text, 64 from out-of-range
// values and a sign inside int digits, and 65 from the byte-order mark.
INSTANTIATE_TEST_SUITE_P(
    Diagnostics, ReadFailures,
    ::testing::Values(FailCase{"empty file", "", "i", 24},
                      FailCase{"only blank lines", "\n  \n\n", "i", 24},
                      FailCase{"too few values", "1 2\n", "iii", 24},
                      FailCase{"letter in a number", "1.0x\n", "f", 59},
                      FailCase{"comment where a number is expected", "# nodes\n", "i", 59},
                      FailCase{"second point", "1.2.3\n", "f", 59},
                      FailCase{"exponent letter first", "E5\n", "f", 59},
                      FailCase{"sign after sign", "+-1\n", "f", 59},
                      FailCase{"exponent without digits", "1e\n", "f", 59},
                      FailCase{"lone sign", "-\n", "f", 59},
                      FailCase{"quoted text for a number", "'12'\n", "i", 59},
                      FailCase{"quote open at the end", "'abc\n", "n", 59},
                      FailCase{"text value over 2049 characters", std::string(2050, 'a'), "n", 59},
                      FailCase{"int above int32", "2147483648\n", "i", 64},
                      FailCase{"sign inside int digits", "12-3\n", "i", 64},
                      FailCase{"float overflow", "1e999\n", "f", 64},
                      FailCase{"UTF-8 byte-order mark before a number", "\xEF\xBB\xBF" "5\n", "i", 65},
                      FailCase{"UTF-8 byte-order mark before a name", "\xEF\xBB\xBF" "mesh.bin\n", "n", 65}),
    test_support::case_name<FailCase>);

// Anchored at both ends, so the child's whole standard error must be this one line, ending in CR
// LF.
TEST(Diagnostic, LineNamesToolNumberTextAndAbsolutePath) {
  RunDir dir;
  dir.write_text("bad.txt", "x\n");
  EXPECT_EXIT(
      {
        TextInput in = TextInput::open(dir / "bad.txt");
        in.read_int32();
      },
      ::testing::ExitedWithCode(59),
      "^tool: severe \\(59\\): list-directed I/O syntax error, unit 1, file " +
          (dir / "bad.txt").string() + "\r\n$");
}

}  // namespace
