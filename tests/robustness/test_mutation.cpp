// Seeded mutation test: a few hundred damaged copies of one consistent run folder, each run
// through the tool that reads the damaged file (or through ConvertMshFile for the MSH file)
// under an address-space limit and a time limit. Every run must end with exit 0 and finite
// outputs, or with one diagnostic naming a file and every earlier output left as it was.
// A failing case prints its seed index, file and damage; rerun it alone with the printed filter.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <unistd.h>

#include "damage.hpp"
#include "file_layout.hpp"
#include "limited_run.hpp"
#include "msh_convert.h"
#include "outcome_checks.hpp"
#include "run_folder.hpp"
#include "tool_run.hpp"

namespace robustness {
namespace {

namespace fs = std::filesystem;
using test_support::RunDir;

constexpr uint64_t seed = 20250612;
constexpr const char* convert_msh = "ConvertMshFile";

struct Input {
  std::string file;
  const char* short_name;
  Format format;
};

struct Tool {
  const char* name;
  const char* short_name;
  std::vector<Input> inputs;
};

const std::vector<Tool>& tools() {
  const auto& n = run_names;
  const Input node{n.node_file, "node", Format::text}, ele{n.ele_file, "ele", Format::text},
      mesh{n.mesh_file, "mesh", Format::mesh}, pattern{n.pattern_file, "patt", Format::pattern},
      matrix{n.matrix_file, "mat", Format::matrix}, surface{n.surface_file, "surf", Format::surface},
      sigma{n.conductivity_table, "sigma", Format::text}, bundle{n.electrode_bundle_file, "bundle", Format::bundle},
      epot{n.electrode_potential_table, "epot", Format::text}, fixed{n.dirichlet_node_table, "fixed", Format::text},
      pot{n.potential_file, "pot", Format::reals}, size{"ele_size.txt", "size", Format::text},
      temp{"temp.bin", "temp", Format::connectivity}, msh{msh_file, "msh", Format::msh};
  static const std::vector<Tool> t = {
      {"convertMesh", "conv", {node, ele}},
      {"findSurfaces", "surfs", {mesh}},
      {"buildPattern", "pattern", {mesh}},
      {"assembleStiffness", "asm", {mesh, pattern, sigma}},
      {"findScalpFaces", "scalp", {temp}},
      {"solvePotential", "solve", {mesh, pattern, matrix, surface, sigma, bundle, epot, fixed}},
      {"scaleGradient", "scale", {bundle, surface, sigma, pot, size}},
      {convert_msh, "msh", {msh}},
  };
  return t;
}

// Cases per damage kind and (tool, file); the MSH file, read by one routine only, gets twice as many.
unsigned repeats(Damage d, Format f) {
  unsigned r = 1;
  switch (d) {
    case Damage::count: r = 5; break;
    case Damage::count_line: r = 4; break;
    case Damage::token: r = 8; break;
    case Damage::index:
    case Damage::real:
    case Damage::truncate:
    case Damage::flip: r = 3; break;
    case Damage::drop_token:
    case Damage::drop_line:
    case Damage::dup_line: r = 2; break;
    default: r = 1;
  }
  return f == Format::msh && r > 1 ? 2 * r : r;
}

struct Case {
  int index;
  size_t tool, input;
  Damage damage;
  unsigned slot;  // which hostile value of the damage's list
  std::string name;
};

std::vector<Case> make_cases() {
  std::mt19937_64 rng(seed);
  std::vector<Case> cases;
  for (size_t t = 0; t < tools().size(); ++t)
    for (size_t i = 0; i < tools()[t].inputs.size(); ++i) {
      const Input& in = tools()[t].inputs[i];
      for (Damage d : damages_for(in.format)) {
        const unsigned salt = static_cast<unsigned>(rng() % 16);
        for (unsigned r = 0; r < repeats(d, in.format); ++r) {
          const int index = static_cast<int>(cases.size());
          cases.push_back({index, t, i, d, salt + r,
                           std::to_string(index) + "_" + tools()[t].short_name + "_" + in.short_name + "_" +
                               std::string(damage_name(d))});
        }
      }
    }
  return cases;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string case_name(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

void copy_folder(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const auto& e : fs::directory_iterator(from)) fs::copy_file(e.path(), to / e.path().filename());
}

int32_t head_nodes(const fs::path& dir) {
  return read_i32(test_support::read_bytes(dir / run_names.mesh_file), 0);
}

// ConvertMshFile in the child: 0 converted; 1 refused with the message on fd; 2/3 another
// exception escaped.
int convert_in_child(const fs::path& msh, int fd) {
  auto send = [fd](const std::string& s) {
    const std::string m = s.substr(0, 4000);
    if (::write(fd, m.data(), m.size()) < 0) return;
  };
  try {
    ConvertMshFile(msh.string());
    return msh_converted;
  } catch (const MshConvertError& e) {
    send(e.what());
    return msh_refused;
  } catch (const std::exception& e) {
    send(std::string(typeid(e).name()) + ": " + e.what());
    return msh_other_exception;
  } catch (...) {
    return msh_unknown_exception;
  }
}

// How the named program runs in a copy of the run folder `dir`; `capture` takes its streams.
ChildOutcome run_in(const std::string& tool, const fs::path& dir, const fs::path& capture, const Limits& limits) {
  if (tool == convert_msh)
    return run_forked_limited([&](int fd) { return convert_in_child(dir / msh_file, fd); }, limits);
  return run_tool_limited(test_support::tool_path(tool), dir, capture, limits);
}

class Mutation : public ::testing::TestWithParam<Case> {
 public:
  // Once: the healthy run folder, and each program's address-space limit: the smallest that a
  // healthy run needs plus a margin far below what a damaged count would make it allocate.
  static void SetUpTestSuite() {
    base_ = std::make_unique<RunDir>();
    try {
      make_run_folder(*base_ / "run");
      nodes_ = head_nodes(*base_ / "run");
      for (const Tool& t : tools()) {
        Limits limits;
        if (test_support::address_limit_supported()) {
          const uint64_t need = smallest_working_limit([&](uint64_t as) {
            RunDir scratch;
            copy_folder(*base_ / "run", scratch / "run");
            const ChildOutcome r = run_in(t.name, scratch / "run", scratch.path(), {as, Limits{}.seconds});
            return r.ending == ChildOutcome::Ending::exited && r.status == 0;
          });
          if (need == 0) throw std::runtime_error(std::string(t.name) + " fails on the healthy run folder");
          limits.address_space = need + margin;
          std::printf("%s: healthy run needs %llu MB of address space; limit %llu MB\n", t.name,
                      static_cast<unsigned long long>(need >> 20),
                      static_cast<unsigned long long>(limits.address_space >> 20));
        }
        limits_[t.name] = limits;
      }
    } catch (const std::exception& e) {
      setup_error_ = e.what();
    }
  }
  static void TearDownTestSuite() { base_.reset(); }

 protected:
  static constexpr uint64_t margin = 256ull << 20;
  static inline std::unique_ptr<RunDir> base_;
  static inline int32_t nodes_ = 0;
  static inline std::map<std::string, Limits> limits_;
  static inline std::string setup_error_;
};

TEST_P(Mutation, EndsCleanly) {
  ASSERT_TRUE(setup_error_.empty()) << "the healthy run folder: " << setup_error_;
  const Case& c = GetParam();
  const Tool& tool = tools()[c.tool];
  const Input& in = tool.inputs[c.input];

  // 1. A copy of the healthy folder with one file damaged.
  RunDir root;
  const fs::path dir = root / "run";
  copy_folder(*base_ / "run", dir);
  const Damaged d = apply_damage(c.damage, in.format, test_support::read_bytes(dir / in.file), nodes_, c.slot,
                                 seed ^ (0x9E3779B97F4A7C15ull * static_cast<uint64_t>(c.index + 1)));
  if (d.dev_zero) {
    fs::remove(dir / in.file);
    fs::create_symlink("/dev/zero", dir / in.file);
  } else {
    test_support::write_bytes(dir / in.file, d.bytes);
  }
  const Snapshot before = snapshot(dir);

  // 2. The run, and what it ended with.
  const ChildOutcome r = run_in(tool.name, dir, root.path(), limits_.at(tool.name));
  const std::vector<std::string> problems = tool.name == std::string(convert_msh)
                                                ? check_msh_run(r, dir, before)
                                                : check_tool_run(tool.name, r, dir, before);
  std::string text;
  for (const std::string& p : problems) text += "\n  " + p;
  EXPECT_TRUE(problems.empty()) << "case " << c.index << ": " << tool.name << " on " << in.file << " "
                                << d.what << text << "\n  rerun: --gtest_filter='*/" << c.name << "'";
}

INSTANTIATE_TEST_SUITE_P(Seeded, Mutation, ::testing::ValuesIn(make_cases()), case_name);

}  // namespace
}  // namespace robustness
