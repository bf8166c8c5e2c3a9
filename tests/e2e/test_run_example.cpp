// The example driver as a user starts it: its options, typed as "--option value" or
// "--option=value", and --help; options it cannot build electrodes from, and inputs or a working
// folder it cannot use, end it before (or as soon as) the run shows them, with one line on
// standard error that names what the user gave and why, and exit status 1. A run again into the same folder that is
// interrupted leaves only results and logs of its own.
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "diagnostics.hpp"
#include "dir_snapshot.hpp"
#include "run_inputs.hpp"
#include "run_report.hpp"
#include "slab_mesh.hpp"
#include "tool_run.hpp"

namespace fs = std::filesystem;
using test_support::RunDir;

namespace {

const std::string sphere_prefix = std::string(EXAMPLES_DIR) + "/sphere_head/sphere_head";

struct DriverCase {
  const char* what;
  std::vector<std::string> args;  // after "--work work --no-views", in a fresh folder holding the files below
  std::string message;            // the line on standard error ("run_example: " + this), "{dir}" the folder,
                                  // "{why}" the reason the read-only folder gives; empty: the help text on
                                  // standard output and exit status 0
  bool tools_run;                 // whether the refusal comes after the first tools ran
  const char* work = "work";      // the working folder the run takes
  bool read_only = false;         // whether the folder "ro" (holding an earlier run's summary) is read-only
  bool as_root = false;           // whether the case needs root (whom access() lets write anywhere)
  const char* tool = nullptr;     // a tool that the run takes from a tools folder of its own: this shell script
  const char* script = nullptr;   // ("{bin}" the folder of the built tools)
};

// The tools' own exits that these cases fake: a tool that a signal ends, and a scaleGradient that
// scales the solution to twice the current asked of it and ends with 0.
const char* const killed_by_signal_9 = "kill -9 $$";
const char* const killed_by_sigxcpu = "kill -XCPU $$";
const char* const killed_by_sigsegv = "kill -SEGV $$";
const char* const scales_to_twice_the_current =
    "awk '{ printf \"%s %.17g\\n\", $1, 2 * $2 }' ele_size.txt >ele_size.new && mv ele_size.new ele_size.txt && "
    "exec {bin}/scaleGradient";

const DriverCase driver_cases[] = {
    {"thickness negative", {"--thickness", "-2"}, "--thickness -2: must be a positive finite number (mm)", false},
    {"thickness zero", {"--thickness", "0"}, "--thickness 0: must be a positive finite number (mm)", false},
    {"radius negative", {"--radius", "-3"}, "--radius -3: must be a positive finite number (mm)", false},
    {"current negative", {"--current", "-1"}, "--current -1: must be a positive finite number (mA)", false},
    {"current not finite", {"--current", "inf"}, "--current inf: must be a positive finite number (mA)", false},
    {"current with a unit", {"--current", "1mA"}, "--current 1mA: must be a positive finite number (mA)", false},
    {"radius hexadecimal", {"--radius", "0x10"}, "--radius 0x10: must be a positive finite number (mm)", false},
    {"thickness after a blank", {"--thickness", " 6"}, "--thickness  6: must be a positive finite number (mm)", false},
    // A plain decimal with an exponent is a number: the run takes a radius of 0.1 mm.
    {"radius with an exponent", {"--radius", "1E-1"},
     "electrode 1 covers no scalp triangle: none that faces outwards has its centroid within the radius 0.1 mm of scalp "
     "node 71",
     true},
    {"electrode direction zero", {"--electrode", "0,0,0", "--electrode", "1,0,1"},
     "--electrode 0,0,0: the direction must not be 0,0,0", false},
    {"electrode two numbers", {"--electrode", "1,2"}, "--electrode 1,2: must be a direction X,Y,Z of three finite numbers",
     false},
    {"electrode blank after a comma", {"--electrode", "1, 0,1"},
     "--electrode 1, 0,1: must be a direction X,Y,Z of three finite numbers", false},
    {"mesh missing", {"--mesh", "nohead"}, "--mesh nohead: nohead.node: No such file or directory", false},
    {"mesh element file missing", {"--mesh", "half"}, "--mesh half: half.ele: No such file or directory", false},
    {"sigma missing", {"--sigma", "nosigma.txt"}, "--sigma nosigma.txt: No such file or directory", false},
    {"sigma a folder", {"--sigma", "folder"}, "--sigma folder: is a folder", false},
    {"sigma not a number", {"--sigma", "words.txt"},
     "--sigma words.txt: line 3 reads \"skull\": the conductivity of label 2 must be a finite number", false},
    {"conductivity with a letter", {"--sigma", "typo.txt"},
     "--sigma typo.txt: line 6 reads \"0.l26\": the conductivity of label 5 must be a finite number", false},
    {"electrode conductivity not finite", {"--sigma", "infinite.txt"},
     "--sigma infinite.txt: line 7 reads \"inf\": the conductivity of the electrodes (label 6) must be a finite number",
     false},
    {"conductivity decimal comma", {"--sigma", "comma.txt"},
     "--sigma comma.txt: line 4 reads \"1,654\": write decimal points; a comma separates values", false},
    // A comma followed by a blank, by text or by the line's end separates values: the run goes on.
    {"conductivity comma before text", {"--sigma", "commas.txt", "--mesh", "slab"},
     "slab.ele: the mesh has no faces between labels 3 and 4 (the cortex)", true},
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
    {"conductivity negative", {"--sigma", "negative.txt"},
     "--sigma negative.txt: line 5 gives label 3 the conductivity -0.2; conductivities must not be negative", false},
    {"electrodes of conductivity 0", {"--sigma", "open.txt"},
     "--sigma open.txt: line 7 gives the electrodes (label 6) the conductivity 0; the electrodes must conduct", false},
    {"electrodes of negative conductivity", {"--sigma", "reversed.txt"},
     "--sigma reversed.txt: line 7 gives the electrodes (label 6) the conductivity -1.4; conductivities must not be "
     "negative",
     false},
    // Conductivity 0 for a label of the head passes to the run, which stops at the slab's missing cortex.
    {"head label of conductivity 0", {"--sigma", "zero.txt", "--mesh", "slab"},
     "slab.ele: the mesh has no faces between labels 3 and 4 (the cortex)", true},
    {"help", {"--help"}, "", false},
    {"help short", {"-h"}, "", false},
    {"radius after an equals sign", {"--radius=0.1"},
     "electrode 1 covers no scalp triangle: none that faces outwards has its centroid within the radius 0.1 mm of scalp "
     "node 71",
     true},
    {"work after an equals sign", {"--work=elsewhere", "--mesh", "slab"},
     "slab.ele: the mesh has no faces between labels 3 and 4 (the cortex)", true, "elsewhere"},
    {"flag with a value", {"--no-views=yes"}, "--no-views takes no value", false},
    {"work empty", {"--work", ""}, "--work \"\": the folder name is empty", false},
    {"work a file", {"--work", "words.txt"}, "--work words.txt: is a file, not a folder", false},
    {"work inside a file", {"--work", "words.txt/run"}, "--work words.txt/run: words.txt is a file, not a folder", false},
    {"work read-only", {"--work", "ro"}, "--work ro: cannot write into this folder: {why}", false, "work", true},
    {"work inside a read-only folder", {"--work", "ro/run/1"}, "--work ro/run/1: cannot create this folder in ro: {why}",
     false, "work", true},
    // Writable as far as access() tells root, but takes no folder: named by the path the run uses.
    {"work in /proc", {"--work", "/proc/no-such-run"},
     "--work /proc/no-such-run: cannot create this folder: No such file or directory", false, "work", false, true},
    {"unknown option", {"--radius4"}, "unknown option --radius4 (run_example --help lists the options)", false},
    // The example's own head convention, judged before any tool runs: millimetres, label 1 outside.
    {"head in metres", {"--mesh", "metres"},
     "--mesh metres: the head is 0.184 x 0.184 x 0.184 mm across (x, y, z), smaller than any head (20 mm): are its "
     "coordinates in metres? The tools take millimetres",
     false},
    {"head numbered from the inside out", {"--mesh", "reversed"},
     "--mesh reversed: label 1 holds 0 of the 4592 triangles of the head's outer surface, label 5 the most (4592): "
     "the example takes label 1 as the outermost tissue (the scalp; the cortex lies between labels 3 and 4); is the "
     "head numbered the other way?",
     false},
    // The head is read as convertMesh reads it: a damaged file ends the run before any tool, in one line.
    {"mesh with a coordinate not a number", {"--mesh", "damaged"},
     "severe (65): data out of range, unit 1, file {dir}/damaged.node; y of node 3 on line 4 is NaN", false},
    {"head with its inner tissues outside", {"--mesh", "layers"},
     "--mesh layers: label 1 holds 66 of the 156 triangles of the head's outer surface, label 1 the most, then label 4 "
     "(42): the example takes label 1 as the outermost tissue, around all others (the scalp; the cortex lies between "
     "labels 3 and 4); do other tissues reach the head's outside?",
     false},
    {"conductivity table with a label column", {"--sigma", "labels.txt"},
     "--sigma labels.txt: line 2 reads \"1 0.465\": one value per line: label k on line k + 1; a label column is not "
     "read",
     false},
    {"conductivity with a number after a comma", {"--sigma", "pairs.txt"},
     "--sigma pairs.txt: line 3 reads \"0.01, 2\": one value per line: label k on line k + 1; a label column is not "
     "read",
     false},
    // A tool that a signal ends is named with the signal and what commonly sends it.
    {"tool ended by SIGKILL", {},
     "solvePotential was ended by signal 9 (SIGKILL): Killed; a memory limit (such as a job's or a container's) ends "
     "a process that exceeds it this way, and so does a hard CPU-time limit",
     true, "work", false, false, "solvePotential", killed_by_signal_9},
    {"tool ended by SIGXCPU", {},
     "solvePotential was ended by signal 24 (SIGXCPU): CPU time limit exceeded; a CPU-time limit (such as a job's, or "
     "ulimit -t) ends a process that reaches it this way",
     true, "work", false, false, "solvePotential", killed_by_sigxcpu},
    {"tool ended by SIGSEGV", {}, "findSurfaces was ended by signal 11 (SIGSEGV): Segmentation fault", true, "work",
     false, false, "findSurfaces", killed_by_sigsegv},
    // The run's own check of the current the electrodes carry, whatever the tools said.
    {"electrodes carry another current", {},
     "electrode 1 carries +2.0000001 mA into the head and electrode 2 -2.0000001 mA, not +1 and -1 mA within 1e-6 of the current: "
     "the results do not hold the current requested",
     true, "work", false, false, "scaleGradient", scales_to_twice_the_current},
};

// A tools folder of the run's own: a copy of run_example (which runs the tools beside its own
// file), the built tools linked, and `tool` as the shell script given.
fs::path tools_with(const RunDir& dir, const std::string& tool, std::string script) {
  const fs::path tools = dir / "tools";
  fs::create_directory(tools);
  const std::string bin = test_support::tool_path("run_example").parent_path().string();
  for (size_t at; (at = script.find("{bin}")) != std::string::npos;) script.replace(at, 5, bin);
  for (const char* name : {"convertMesh", "findSurfaces", "buildPattern", "assembleStiffness", "findScalpFaces",
                           "solvePotential", "scaleGradient"}) {
    if (name == tool) {
      std::ofstream(tools / name) << "#!/bin/sh\n" << script << "\n";
      fs::permissions(tools / name, fs::perms::owner_all);
    } else {
      fs::create_symlink(test_support::tool_path(name), tools / name);
    }
  }
  fs::copy_file(test_support::tool_path("run_example"), tools / "run_example");
  return tools / "run_example";
}

// The bundled head's TetGen text with each line passed through `edit` (given the line's
// fields), the header lines as they are.
void write_edited(const fs::path& from, const fs::path& to,
                  const std::function<std::string(const std::vector<std::string>&)>& edit) {
  std::ifstream in(from);
  std::ofstream out(to);
  std::string line;
  for (bool header = true; std::getline(in, line); header = false) {
    std::istringstream words(line);
    const std::vector<std::string> fields{std::istream_iterator<std::string>(words), {}};
    out << (header || fields.empty() ? line : edit(fields)) << "\n";
  }
}

// Every option the help text lists, each with its default (the electrode's on a later line).
void expect_help(const std::string& out) {
  for (const char* option : {"--mesh PREFIX", "--sigma FILE", "--work DIR", "--radius MM", "--thickness MM",
                             "--current MA", "--electrode X,Y,Z", "--no-views", "-h, --help"}) {
    const size_t at = out.find("\n  " + std::string(option));
    ASSERT_NE(at, std::string::npos) << option << " missing in:\n" << out;
    const size_t next = out.find("\n  -", at + 1);
    if (std::string(option) != "-h, --help") {
      EXPECT_NE(out.substr(at, next - at).find("default"), std::string::npos) << option << " without its default";
    }
  }
}

// Makes `folder` one that the run cannot write into, holding an earlier run's summary: a
// read-only file system mounted there (in a mount namespace of this test process's own) where
// the test may mount one, else a folder without write permission, which binds all but root.
// reason() is what the run is expected to say, empty when neither could be made.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const fs::path& folder) : folder_(folder) {
    fs::create_directory(folder_);
    if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=64k") == 0) {
      mounted_ = true;
      std::ofstream(folder_ / "summary.txt") << "an earlier run\n";
      if (::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0) reason_ = "Read-only file system";
    } else if (::geteuid() != 0) {
      std::ofstream(folder_ / "summary.txt") << "an earlier run\n";
      fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
      reason_ = "Permission denied";
    }
  }
  ~ReadOnlyFolder() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    std::error_code ec;
    fs::permissions(folder_, fs::perms::owner_all, ec);
  }
  const std::string& reason() const { return reason_; }

 private:
  fs::path folder_;
  bool mounted_ = false;
  std::string reason_;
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
  dir.write_text("negative.txt", "6\n0.465\n0.01\n\n-0.2\n0.275\n0.126\n1.4\n");  // label 3 on line 5
  dir.write_text("open.txt", "6\n0.465\n0.01\n1.654\n0.275\n0.126\n0\n");
  dir.write_text("reversed.txt", "6\n0.465\n0.01\n1.654\n0.275\n0.126\n-1.4\n");
  dir.write_text("zero.txt", "3\n0\n0.5\n1.4\n");
  dir.write_text("typo.txt", "6\n0.465\n0.01\n1.654\n0.275\n0.l26\n1.4\n");
  dir.write_text("infinite.txt", "6\n0.465\n0.01\n1.654\n0.275\n0.126\ninf\n");
  dir.write_text("comma.txt", "6\r\n0.465\r\n0.01\r\n1,654\r\n0.275\r\n0,126\r\n1,4\r\n");  // as written on Windows
  dir.write_text("commas.txt", "3\n0.465, scalp\n0.01,skull\n1.4,\n");
  e2e::write_tetgen_text(e2e::layered_slab(20, 20, 3, 3, {{4, 2, 1}, {4, 2, 2}}), dir / "slab.node", dir / "slab.ele");
  dir.write_text("damaged.node", "3\n1 0 0 0\n2 1 0 0\n3 0 nan 0\n");
  dir.write_text("damaged.ele", "1 4 1\n1 1 2 3 4 1\n");
  // Four layers stacked, label 1 on top: every label reaches the outside.
  e2e::write_tetgen_text(e2e::layered_slab(20, 20, 3, 3, {{4, 1, 4}, {4, 1, 3}, {4, 1, 2}, {8, 2, 1}}),
                         dir / "layers.node", dir / "layers.ele");
  dir.write_text("labels.txt", "6\n1 0.465\n2 0.01\n3 1.654\n4 0.275\n5 0.126\n6 1.4\n");
  dir.write_text("pairs.txt", "6\n0.465\n0.01, 2\n1.654\n0.275\n0.126\n1.4\n");
  // The bundled head in metres, and numbered from the inside out (white matter 1 ... scalp 5).
  write_edited(sphere_prefix + ".node", dir / "metres.node", [](const std::vector<std::string>& f) {
    std::string line = f[0];
    for (int k = 1; k <= 3; ++k) line.append(" ").append(mesh_common::number_text(std::stod(f[k]) * 0.001));
    return line;
  });
  fs::copy_file(sphere_prefix + ".ele", dir / "metres.ele");
  fs::copy_file(sphere_prefix + ".node", dir / "reversed.node");
  write_edited(sphere_prefix + ".ele", dir / "reversed.ele", [](const std::vector<std::string>& f) {
    return f[0] + " " + f[1] + " " + f[2] + " " + f[3] + " " + f[4] + " " + std::to_string(6 - std::stoi(f[5]));
  });
  const std::string run_example = c.tool ? tools_with(dir, c.tool, c.script).string() : "run_example";
  if (c.as_root && ::geteuid() != 0) GTEST_SKIP() << "a user other than root is refused by the access check";
  std::optional<ReadOnlyFolder> read_only;
  if (c.read_only) {
    read_only.emplace(dir / "ro");
    if (read_only->reason().empty()) GTEST_SKIP() << "no read-only file system can be mounted, and root writes anywhere";
  }
  const std::map<std::string, std::string> before = test_support::dir_snapshot(dir.path());

  std::vector<std::string> args = {"--work", "work", "--no-views"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const test_support::ToolResult r =
      test_support::run_tool(run_example, dir.path(), {}, test_support::RunLimits{120, 0}, {}, args);
  if (c.message.empty()) {
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    expect_help(r.out);
  } else {
    std::string expected = "run_example: " + c.message;
    if (const size_t at = expected.find("{dir}"); at != std::string::npos)
      expected.replace(at, 5, fs::canonical(dir.path()).string());
    if (const size_t at = expected.find("{why}"); at != std::string::npos) expected.replace(at, 5, read_only->reason());
    EXPECT_EQ(r.status, 1);
    std::string err = r.err;
    err.erase(std::remove(err.begin(), err.end(), '\r'), err.end());
    EXPECT_EQ(err, expected + "\n");
    EXPECT_EQ(r.out, "");
  }
  // A refusal before the run creates and removes nothing; the run takes the folder given last.
  if (!c.tools_run) {
    // Named by the entries that changed: the whole snapshots of a run that went on hold its files.
    const std::map<std::string, std::string> after = test_support::dir_snapshot(dir.path());
    std::string changed;
    for (const auto& [name, content] : after)
      if (!before.contains(name) || before.at(name) != content) changed += " " + name;
    for (const auto& [name, content] : before)
      if (!after.contains(name)) changed += " " + name + " (removed)";
    EXPECT_EQ(changed, "");
  } else {
    EXPECT_TRUE(fs::is_directory(dir / c.work));
  }
  if (std::string(c.work) != "work") {
    EXPECT_FALSE(fs::exists(dir / "work"));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RunExampleRefuses, ::testing::ValuesIn(driver_cases),
                         test_support::case_name<DriverCase>);

// Where each electrode landed, in the summary: the centre of its contact triangles in the mesh's
// own coordinates, and its direction from the node mean as --electrode takes one. The bundled
// head (a sphere of radius 92 mm about the origin) moved 100 mm along x, as in a scanner's frame:
// each centre lies where the direction asked for, seen from the node mean, meets the scalp, and
// its direction is the one asked for up to the spacing of the scalp nodes.
TEST(RunExampleSummary, NamesWhereEachElectrodeLies) {
  RunDir dir;
  std::array<double, 3> mean{0, 0, 0};
  int nodes = 0;
  write_edited(sphere_prefix + ".node", dir / "moved.node", [&](const std::vector<std::string>& f) {
    const std::array<double, 3> p{std::stod(f[1]) + 100, std::stod(f[2]), std::stod(f[3])};
    for (int j = 0; j < 3; ++j) mean[j] += p[j];
    ++nodes;
    return f[0] + " " + mesh_common::number_text(p[0]) + " " + f[2] + " " + f[3];
  });
  for (double& m : mean) m /= nodes;
  fs::copy_file(sphere_prefix + ".ele", dir / "moved.ele");
  // The default electrodes, 45 degrees either side of +z in the x-z plane, where the bundled
  // head's scalp is finely meshed.
  const std::array<double, 3> asked[2] = {{1, 0, 1}, {-1, 0, 1}};
  const test_support::ToolResult r = test_support::run_tool(
      "run_example", dir.path(), {}, test_support::RunLimits{300, 0}, {}, {"--work", "work", "--no-views", "--mesh", "moved"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.read_text("work/summary.txt"), r.out);
  const std::array<double, 3> centre{100, 0, 0};
  const double radius = 92;
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE("electrode " + std::to_string(k + 1));
    const std::string head = "\nElectrode " + std::to_string(k + 1) + " at (";
    const size_t at = r.out.find(head);
    ASSERT_NE(at, std::string::npos) << r.out;
    std::array<double, 3> p{}, d{}, m{};
    ASSERT_EQ(std::sscanf(r.out.c_str() + at + head.size(),
                          "%lf, %lf, %lf) mm, direction %lf,%lf,%lf from the node mean (%lf, %lf, %lf) mm", &p[0],
                          &p[1], &p[2], &d[0], &d[1], &d[2], &m[0], &m[1], &m[2]),
              9)
        << r.out.substr(at);
    // Where the ray from the node mean along the direction asked for leaves the sphere.
    const double len = std::hypot(asked[k][0], asked[k][1], asked[k][2]);
    std::array<double, 3> u{}, w{};
    for (int j = 0; j < 3; ++j) u[j] = asked[k][j] / len, w[j] = mean[j] - centre[j];
    const double b = u[0] * w[0] + u[1] * w[1] + u[2] * w[2];
    const double t = -b + std::sqrt(b * b - (w[0] * w[0] + w[1] * w[1] + w[2] * w[2] - radius * radius));
    double cos_angle = 0;
    for (int j = 0; j < 3; ++j) {
      EXPECT_NEAR(p[j], mean[j] + t * u[j], 1.5) << "coordinate " << j;
      EXPECT_NEAR(m[j], mean[j], 0.051) << "coordinate " << j;
      cos_angle += d[j] * u[j];
    }
    EXPECT_NEAR(std::hypot(d[0], d[1], d[2]), 1.0, 0.002);
    EXPECT_GT(cos_angle, std::cos(1 * M_PI / 180)) << "more than 1 degree from the direction asked for";
  }
}

// Processes whose working folder is `dir` (the tools run in the run's folder).
std::vector<pid_t> processes_in(const fs::path& dir) {
  std::vector<pid_t> found;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code link_ec;
    if (fs::read_symlink(e.path() / "cwd", link_ec) == dir) found.push_back(std::stoi(name));
  }
  return found;
}

// A finished run, then a run again into the same folder with another current, stopped by
// SIGINT while solvePotential runs: no result of the first run is left, no log holds its
// output, no temporary file remains, and no tool goes on running once the driver has ended.
TEST(RunExampleAgain, InterruptedLeavesOnlyItsOwnResultsAndLogs) {
  RunDir dir;
  const fs::path work = dir / "work";
  const test_support::RunLimits limits{300, 0};
  const test_support::ToolResult first = test_support::run_tool("run_example", dir.path(), {}, limits, {}, {"--work", "work"});
  ASSERT_EQ(first.status, 0) << first.err;
  const std::map<std::string, std::string> earlier = test_support::dir_snapshot(work);
  const std::string marker = "(the earlier run)\n";
  for (const auto& [name, content] : earlier)  // content: "file " and the bytes
    if (name.ends_with(".log")) dir.write_text("work/" + name, content.substr(5) + marker);

  const pid_t pid = test_support::start_tool("run_example", dir.path(), {}, limits, dir / "out2", dir / "err2",
                                             {"--work", "work", "--current", "2"});
  // Once solvePotential has started (its log is new), the driver gets SIGINT.
  auto solve_started = [&] {
    std::ifstream log(work / "solvePotential.log", std::ios::binary);  // absent until the tool starts
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    return log.is_open() && text.find(marker) == std::string::npos;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  for (;;) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) FAIL() << "the run ended before solvePotential started";
    if (solve_started()) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      FAIL() << "solvePotential did not start";
    }
    const timespec pause{0, 1'000'000};
    ::nanosleep(&pause, nullptr);
  }
  ::kill(pid, SIGINT);
  const test_support::ChildEnd end = test_support::wait_child(pid, 120);
  EXPECT_EQ(end.signal, SIGINT) << "status " << end.status << ": " << dir.read_text("err2");
  EXPECT_EQ(processes_in(fs::canonical(work)), std::vector<pid_t>{});

  const head_driver::RunFileNames names;
  const head_driver::ReportFileNames report;
  const std::vector<std::string> results = {report.summary, report.cortex, report.volume, report.picture,
                                            names.potential_file, names.cortex_field_file};
  for (const auto& [name, content] : test_support::dir_snapshot(work)) {
    EXPECT_FALSE(name.starts_with(".")) << "temporary file left: " << name;
    if (name.ends_with(".log")) {
      EXPECT_EQ(content.find(marker), std::string::npos) << name << " holds the earlier run";
    }
    if (std::find(results.begin(), results.end(), name) != results.end()) {
      EXPECT_TRUE(content != earlier.at(name)) << name << " is the earlier run's";
    }
    if (name == report.summary) {
      EXPECT_NE(content.find(" 2 mA requested"), std::string::npos) << content.substr(5);
    }
  }
}

// Inputs kept in the run's folder under the names the run gives them, with the run started
// there again: the run reads them where they are and leaves them as they were.
TEST(RunExampleAgain, InputsInItsFolderStayAsTheyWere) {
  RunDir dir;
  const head_driver::RunFileNames names;
  fs::create_directory(dir / "work");
  const std::vector<std::string> inputs = {"work/" + names.node_file, "work/" + names.ele_file,
                                           "work/" + names.conductivity_table};
  fs::copy_file(sphere_prefix + ".node", dir / inputs[0]);
  fs::copy_file(sphere_prefix + ".ele", dir / inputs[1]);
  dir.write_text(inputs[2], "6\n0.465\n0.01\n1.654\n0.275\n0.126\n1.4\n");
  const auto contents = [&] {
    std::vector<std::string> text;
    for (const std::string& name : inputs) text.push_back(dir.read_text(name));
    return text;
  };
  const std::vector<std::string> before = contents();
  const fs::path node = dir / inputs[0];
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const test_support::ToolResult r =
        test_support::run_tool("run_example", dir.path(), {}, test_support::RunLimits{300, 0}, {},
                               {"--work", "work", "--no-views", "--mesh", (node.parent_path() / node.stem()).string(),
                                "--sigma", inputs[2]});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(contents(), before);
  }
}

}  // namespace
