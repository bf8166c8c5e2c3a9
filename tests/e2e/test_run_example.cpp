// The example driver as a user starts it: options it cannot build electrodes from, and inputs it
// cannot use, end it before (or as soon as) the run shows them, with one line on standard error
// that names what the user gave and why, and exit status 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "slab_mesh.hpp"
#include "tool_run.hpp"

namespace fs = std::filesystem;
using test_support::RunDir;

namespace {

const std::string sphere_prefix = std::string(EXAMPLES_DIR) + "/sphere_head/sphere_head";

struct DriverCase {
  const char* what;
  std::vector<std::string> args;  // run in a fresh folder holding the files below
  std::string message;            // the line on standard error ("run_example: " + this), "{dir}" the folder
  bool tools_run;                 // whether the refusal comes after the first tools ran
};

const DriverCase driver_cases[] = {
    {"thickness negative", {"--thickness", "-2"}, "--thickness -2: must be a positive finite number (mm)", false},
    {"thickness zero", {"--thickness", "0"}, "--thickness 0: must be a positive finite number (mm)", false},
    {"radius negative", {"--radius", "-3"}, "--radius -3: must be a positive finite number (mm)", false},
    {"current negative", {"--current", "-1"}, "--current -1: must be a positive finite number (mA)", false},
    {"current not finite", {"--current", "inf"}, "--current inf: must be a positive finite number (mA)", false},
    {"current with a unit", {"--current", "1mA"}, "--current 1mA: must be a positive finite number (mA)", false},
    {"electrode direction zero", {"--electrode", "0,0,0", "--electrode", "1,0,1"},
     "--electrode 0,0,0: the direction must not be 0,0,0", false},
    {"electrode two numbers", {"--electrode", "1,2"}, "--electrode 1,2: must be a direction X,Y,Z of three finite numbers",
     false},
    {"mesh missing", {"--mesh", "nohead"}, "--mesh nohead: nohead.node: No such file or directory", false},
    {"mesh element file missing", {"--mesh", "half"}, "--mesh half: half.ele: No such file or directory", false},
    {"sigma missing", {"--sigma", "nosigma.txt"}, "--sigma nosigma.txt: No such file or directory", false},
    {"sigma a folder", {"--sigma", "folder"}, "--sigma folder: is a folder", false},
    {"sigma not a number", {"--sigma", "words.txt"},
     "severe (59): list-directed I/O syntax error, unit 1, file {dir}/words.txt", false},
    {"sigma without the electrode", {"--sigma", "five.txt"},
     "conductivity table five.txt has 5 values, but the labels of " + sphere_prefix +
         ".ele reach 5 and the electrodes need label 6: give one conductivity per label, the electrode material's last",
     true},
    {"radius below the scalp triangles", {"--radius", "0.1"},
     "electrode 1 covers no scalp triangle: none that faces outwards has its centroid within the radius 0.1 mm of scalp "
     "node 71",
     true},
    {"mesh without a cortex", {"--mesh", "slab"}, "slab.ele: the mesh has no faces between labels 3 and 4 (the cortex)",
     true},
};

class RunExampleRefuses : public ::testing::TestWithParam<DriverCase> {};

TEST_P(RunExampleRefuses, WithOneLineNamingWhatWasGiven) {
  const DriverCase& c = GetParam();
  RunDir dir;
  // The inputs the cases name: a node file without its element file, a folder, tables, and a
  // two-layer slab (labels 1 and 2 only).
  dir.write_text("half.node", "1 3 0 0\n1 0 0 0\n");
  fs::create_directory(dir / "folder");
  dir.write_text("words.txt", "6\n0.465\nskull\n");
  dir.write_text("five.txt", "5\n0.465\n0.01\n1.654\n0.275\n0.126\n");
  e2e::write_tetgen_text(e2e::layered_slab(20, 20, 3, 3, {{4, 2, 1}, {4, 2, 2}}), dir / "slab.node", dir / "slab.ele");

  std::vector<std::string> args = c.args;
  args.insert(args.end(), {"--work", "work", "--no-views"});
  const test_support::ToolResult r =
      test_support::run_tool("run_example", dir.path(), {}, test_support::RunLimits{120, 0}, {}, args);
  std::string expected = "run_example: " + c.message;
  if (const size_t at = expected.find("{dir}"); at != std::string::npos)
    expected.replace(at, 5, fs::canonical(dir.path()).string());
  EXPECT_EQ(r.status, 1);
  std::string err = r.err;
  err.erase(std::remove(err.begin(), err.end(), '\r'), err.end());
  EXPECT_EQ(err, expected + "\n");
  EXPECT_EQ(r.out, "");
  // A refusal before the run leaves no work folder behind.
  EXPECT_EQ(fs::exists(dir / "work"), c.tools_run);
}

INSTANTIATE_TEST_SUITE_P(Cases, RunExampleRefuses, ::testing::ValuesIn(driver_cases),
                         test_support::case_name<DriverCase>);

}  // namespace
