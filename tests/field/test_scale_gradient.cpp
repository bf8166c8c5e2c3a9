// scaleGradient as a process: outputs, scaling cases, reruns and failures.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dir_snapshot.hpp"
#include "electrode_bundle.hpp"
#include "slab_fixture.hpp"
#include "surface_mesh.hpp"
#include "tool_run.hpp"

using namespace mesh_common;
using field_test::Slab;
using test_support::ByteReader;
using test_support::RunDir;

namespace {

constexpr double cs = coordinate_scale;

// One run folder: a layered slab with plate electrodes, cortex = the nodes of the plane
// between the first and second tissue layers, and the exact potential.
struct Scenario {
  Slab slab;
  VolumeMesh mesh;                             // in file units
  std::vector<std::vector<OwnedFace>> electrodes;
  std::vector<int32_t> cortex_nodes;
  std::vector<double> potential;
  std::string ele_size = "5.0, 2.0\n";

  Scenario() {
    slab.nx = 2;
    slab.ny = 3;
    slab.layer_region = {4, 1, 2, 2, 4};
    slab.sigma = {0.33, 0.0132, 1.79, 6.0};
    slab.j0 = 4.0;
    mesh = slab.mesh();
    electrodes = {slab.plane_faces(mesh, 0), slab.plane_faces(mesh, slab.nz())};
    for (int j = 0; j <= slab.ny; ++j)
      for (int i = 0; i <= slab.nx; ++i) cortex_nodes.push_back(slab.node(i, j, 2));
    potential = slab.potential(scaled_mesh());
  }

  VolumeMesh scaled_mesh() const {
    VolumeMesh m = mesh;
    scale_coordinates(m.node_coords);
    return m;
  }

  void write(const RunDir& dir) const {
    dir.write_standard_filelist();
    ElectrodeBundle b;
    b.bundle_surface.n = 1;
    b.bundle_surface.coords = {1.0, 2.0, 3.0};
    b.bundle_surface.global_node_ids = {1};
    b.updated_mesh = mesh;
    b.update_node_list = {1, 2};
    set_electrode_faces(b, electrodes);
    write_electrode_bundle(dir / "bundle.bin", b);
    SurfaceFile s;
    s.scalp.n = 3;
    s.scalp.m = 1;
    // Nodes 1 and 2 are in the update list (the electrodes may have moved them), so they are
    // not compared; node 3 sits where the mesh puts it.
    s.scalp.coords = {-7, -7, -7, 7, 7, 7};
    s.scalp.coords.insert(s.scalp.coords.end(), mesh.node_coords.begin() + 6, mesh.node_coords.begin() + 9);
    s.scalp.tri_nodes = {1, 2, 3};
    s.scalp.global_node_ids = {1, 2, 3};
    s.cortex.n = static_cast<int32_t>(cortex_nodes.size());
    for (int32_t g : cortex_nodes) {
      const bool in_mesh = g >= 1 && g <= mesh.nn;  // damaged cases hold numbers out of range
      for (int i = 0; i < 3; ++i)
        s.cortex.coords.push_back(in_mesh ? mesh.node_coords[3 * static_cast<size_t>(g - 1) + i] : 0.0);
    }
    s.cortex.global_node_ids = cortex_nodes;
    write_surface_file(dir / "surface.bin", s);
    std::string sigma = std::to_string(slab.sigma.size()) + "\n";
    for (double v : slab.sigma) sigma += std::to_string(v) + "\n";
    dir.write_text("sigma.txt", sigma);
    write_potential_file(dir / "potential.bin", potential);
    dir.write_text("ele_size.txt", ele_size);
  }

  // Appends a box of one cube (six tetrahedra of label 1) that touches nothing, at the potential
  // v with rounding noise of a unit in the last place; returns its bottom faces as electrode
  // records.
  std::vector<OwnedFace> add_detached_box(double v) {
    Slab box;
    box.nx = box.ny = 1;
    box.layer_region = {1};
    const VolumeMesh b = box.mesh();
    const int32_t node0 = mesh.nn, tet0 = mesh.ne;
    for (size_t n = 0; n < b.nodes(); ++n) {
      mesh.node_coords.insert(mesh.node_coords.end(),
                              {b.node_coords[3 * n] + 100.0, b.node_coords[3 * n + 1], b.node_coords[3 * n + 2]});
      potential.push_back(v * (1.0 + static_cast<double>(static_cast<int>(n % 3) - 1) * 0x1p-52));
    }
    for (int32_t c : b.tet_nodes) mesh.tet_nodes.push_back(c + node0);
    mesh.tet_region.insert(mesh.tet_region.end(), b.tet_region.begin(), b.tet_region.end());
    mesh.nn += b.nn;
    mesh.ne += b.ne;
    std::vector<OwnedFace> faces = box.plane_faces(b, 0);
    for (OwnedFace& f : faces) {
      for (int32_t& node : f.nodes) node += node0;
      f.owner += tet0;
    }
    return faces;
  }

  double plate_current(size_t k) const {
    // Electrode k carries |J0| times the area of its triangles (all in a z plane).
    double area = 0;
    for (const OwnedFace& f : electrodes[k]) {
      const double* p = &mesh.node_coords[3 * static_cast<size_t>(f.nodes[0] - 1)];
      const double* q = &mesh.node_coords[3 * static_cast<size_t>(f.nodes[1] - 1)];
      const double* r = &mesh.node_coords[3 * static_cast<size_t>(f.nodes[2] - 1)];
      area += std::fabs((q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0])) * 0.5 * cs * cs;
    }
    return std::fabs(slab.j0) * area;
  }

  // Unscaled |E| and |J| at cortex node position i, from the layers' analytic fields.
  std::pair<double, double> cortex_expect(size_t i) const {
    const int32_t g = cortex_nodes[i];
    double sum = 0;
    int count = 0;
    for (size_t e = 1; e <= mesh.tets(); ++e)
      for (int k = 0; k < 4; ++k)
        if (mesh.corner(e, k) == g) {
          sum += slab.efield_z(static_cast<int>((e - 1) / (6 * slab.nx * slab.ny)));
          ++count;
        }
    return {std::fabs(sum / count), std::fabs(slab.j0)};
  }
};

std::vector<double> read_doubles(const RunDir& dir, const std::string& name) {
  ByteReader r(dir / name);
  return r.f64s(r.remaining() / 8);
}

void expect_near_rel(double got, double expect, double rel, const std::string& what) {
  EXPECT_NEAR(got, expect, std::fabs(expect) * rel + 1e-300) << what;
}

// Outputs of a successful run, compared with the analytic values times the factor f: potentials
// to 1e-12 and |E|, |J| to 1e-10, or both to `rel` when the measured current is rounded more.
void expect_outputs(const RunDir& dir, const Scenario& sc, double f, double rel = 0) {
  const double phi_rel = std::max(1e-12, rel), field_rel = std::max(1e-10, rel);
  const std::vector<double> phi = read_doubles(dir, "potential.bin");
  ASSERT_EQ(phi.size(), sc.potential.size());
  for (size_t n = 0; n < phi.size(); ++n)
    expect_near_rel(phi[n], sc.potential[n] * f, phi_rel, "potential of node " + std::to_string(n + 1));
  const std::vector<double> cortex = read_doubles(dir, "cortex_field.bin");
  const size_t nc = sc.cortex_nodes.size();
  ASSERT_EQ(cortex.size(), 2 * nc);
  for (size_t i = 0; i < nc; ++i) {
    const auto [e, j] = sc.cortex_expect(i);
    expect_near_rel(cortex[i], e * f, field_rel, "|E| at cortex node " + std::to_string(i + 1));
    expect_near_rel(cortex[nc + i], j * f, field_rel, "|J| at cortex node " + std::to_string(i + 1));
  }
}

}  // namespace

TEST(ScaleGradient, ScalesToTheRequestedCurrent) {
  struct Case {
    std::string name;
    std::string ele_size;
    bool half_top_electrode;  // electrode 2 covers half of the top plate
    bool swap_electrodes;
    double requested;  // value 2 of ele_size.txt
    double phi0 = 0.7;       // potential of the bottom plate
    double j0 = 4.0;         // current density
    double rel = 0;          // tolerance of the outputs, when above the usual
    bool detached_piece = false;  // a piece that touches nothing and holds no electrode
  };
  const Case cases[] = {
      {"positive", "5.0, 2.0\n", false, false, 2.0},
      {"negative", "5.0 -2.0\n", false, false, -2.0},
      {"zero", "5.0\n0.0 trailing text\n", false, false, 0.0},
      {"unequal_electrodes", "\n1 3.5e1\n", true, false, 35.0},
      {"unequal_electrodes_swapped", "1,3.5e1\n", true, true, 35.0},
      // About 1 kV everywhere, the plates 1 mV apart: a real current, however high the common
      // potential; its field and so the factor are rounded to some 1e-9.
      {"common_potential_1kV", "5.0, 2.0\n", false, false, 2.0, 1000.0, 4e-3, 1e-5},
      {"piece_without_electrode", "5.0, 2.0\n", false, false, 2.0, 0.7, 4.0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario sc;
    sc.slab.phi0 = c.phi0;
    sc.slab.j0 = c.j0;
    if (c.detached_piece) sc.add_detached_box(5.0);
    sc.potential = sc.slab.potential(sc.scaled_mesh());
    if (c.detached_piece) std::fill(sc.potential.end() - 8, sc.potential.end(), 5.0);
    sc.ele_size = c.ele_size;
    if (c.half_top_electrode) sc.electrodes[1] = sc.slab.plane_faces(sc.mesh, sc.slab.nz(), sc.slab.h * 1.0);
    if (c.swap_electrodes) std::swap(sc.electrodes[0], sc.electrodes[1]);
    // A third electrode is read and ignored, whatever it holds.
    sc.electrodes.push_back({OwnedFace{{0, -5, 999999}, -1}});
    RunDir dir;
    sc.write(dir);
    const auto r = test_support::run_tool("scaleGradient", dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    const double mean = (sc.plate_current(0) + sc.plate_current(1)) * 0.5;
    const double f = std::fabs(c.requested * cs / mean);
    expect_outputs(dir, sc, f, c.rel);
    if (c.requested == 0.0) {
      for (double v : read_doubles(dir, "potential.bin")) EXPECT_EQ(v, 0.0);
    }
  }
}

TEST(ScaleGradient, SecondRunFindsFactorOne) {
  Scenario sc;
  RunDir dir;
  sc.write(dir);
  ASSERT_EQ(test_support::run_tool("scaleGradient", dir.path()).status, 0);
  const std::vector<double> phi1 = read_doubles(dir, "potential.bin");
  const std::vector<double> cortex1 = read_doubles(dir, "cortex_field.bin");
  ASSERT_EQ(test_support::run_tool("scaleGradient", dir.path()).status, 0);
  const std::vector<double> phi2 = read_doubles(dir, "potential.bin");
  const std::vector<double> cortex2 = read_doubles(dir, "cortex_field.bin");
  ASSERT_EQ(phi2.size(), phi1.size());
  ASSERT_EQ(cortex2.size(), cortex1.size());
  for (size_t n = 0; n < phi1.size(); ++n) expect_near_rel(phi2[n], phi1[n], 1e-13, "potential");
  for (size_t i = 0; i < cortex1.size(); ++i) expect_near_rel(cortex2[i], cortex1[i], 1e-13, "cortex");
}

TEST(ScaleGradient, EmptyCortexGivesAnEmptyFile) {
  Scenario sc;
  sc.cortex_nodes.clear();
  RunDir dir;
  sc.write(dir);
  dir.write_text("cortex_field.bin", "old content");
  const auto r = test_support::run_tool("scaleGradient", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(std::filesystem::file_size(dir / "cortex_field.bin"), 0u);
  const double f = 2.0 * cs / sc.plate_current(0);
  const std::vector<double> phi = read_doubles(dir, "potential.bin");
  ASSERT_EQ(phi.size(), sc.potential.size());
  expect_near_rel(phi[0], sc.potential[0] * f, 1e-12, "potential is rewritten scaled");
}

TEST(ScaleGradient, ReadsExactlyNPotentialsAndWritesN) {
  Scenario sc;
  RunDir dir;
  sc.write(dir);
  // Lines that scaleGradient does not use may name files that do not exist.
  dir.write_filelist({"'no such node'", "x.ele", "none/mesh.bin", "p", "m", "surface.bin", "sigma.txt",
                      "bundle.bin", "q", "r", "potential.bin", "cortex_field.bin"});
  // The potentials of a larger mesh are refused, and kept.
  std::vector<double> longer = sc.potential;
  longer.insert(longer.end(), {1e9, -1e9, 42.0});
  write_potential_file(dir / "potential.bin", longer);
  const auto refused = test_support::run_tool("scaleGradient", dir.path());
  EXPECT_EQ(refused.status, 65) << refused.err;
  EXPECT_NE(refused.err.find("it holds " + std::to_string(8 * longer.size()) + " bytes, but the " +
                             std::to_string(sc.potential.size()) + " nodes of the mesh with electrodes need " +
                             std::to_string(8 * sc.potential.size()) + ": of another mesh?"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(std::filesystem::file_size(dir / "potential.bin"), 8 * longer.size());
  EXPECT_FALSE(std::filesystem::exists(dir / "cortex_field.bin"));
  write_potential_file(dir / "potential.bin", sc.potential);
  const auto r = test_support::run_tool("scaleGradient", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(std::filesystem::file_size(dir / "potential.bin"), 8 * sc.potential.size());
  expect_outputs(dir, sc, 2.0 * cs / sc.plate_current(0));
}

TEST(ScaleGradient, FailuresWriteNothing) {
  struct Case {
    std::string name;
    std::function<void(Scenario&)> change_scenario;
    std::function<void(const RunDir&)> change_files;
    int status;
    std::string message;
  };
  const auto none_sc = [](Scenario&) {};
  const auto none_dir = [](const RunDir&) {};
  // A constant potential v with rounding noise of a few units in the last place, as a solve
  // with both electrodes at v leaves it: its measured current is noise, not 0.
  const auto rounding_noise = [](double v) {
    return [v](Scenario& s) {
      for (size_t n = 0; n < s.potential.size(); ++n)
        s.potential[n] = v * (1.0 + static_cast<double>(static_cast<int>(n * 7 % 5) - 2) * 0x1p-52);
    };
  };
  const int32_t nn = Scenario().mesh.nn, ne = Scenario().mesh.ne;
  const Case cases[] = {
      {"missing_ele_size", none_sc, [](const RunDir& d) { std::filesystem::remove(d / "ele_size.txt"); },
       29, "file not found"},
      {"one_value_in_ele_size", none_sc, [](const RunDir& d) { d.write_text("ele_size.txt", "5.0\n\n"); },
       24, "end-of-file"},
      {"ele_size_not_a_number", none_sc, [](const RunDir& d) { d.write_text("ele_size.txt", "5.0 abc\n"); },
       59, "syntax error"},
      {"short_potential_file", [](Scenario& s) { s.potential.pop_back(); }, none_dir, 24, "end-of-file"},
      {"missing_surface_file", none_sc, [](const RunDir& d) { std::filesystem::remove(d / "surface.bin"); },
       29, "file not found"},
      {"one_electrode", [](Scenario& s) { s.electrodes.resize(1); }, none_dir, 65, "electrodes 1 and 2"},
      {"electrode_1_node_0", [](Scenario& s) { s.electrodes[0][3].nodes[1] = 0; }, none_dir, 65,
       "node 2 of record 4 of electrode 1 is 0"},
      {"electrode_2_node_above_n", [=](Scenario& s) { s.electrodes[1][0].nodes[2] = nn + 1; }, none_dir,
       65, "electrode 2"},
      {"electrode_1_owner_0", [](Scenario& s) { s.electrodes[0][1].owner = 0; }, none_dir, 65, "owner"},
      {"electrode_2_owner_above_m", [=](Scenario& s) { s.electrodes[1].back().owner = ne + 1; }, none_dir,
       65, "owner"},
      {"cortex_node_above_n", [=](Scenario& s) { s.cortex_nodes[2] = nn + 1; }, none_dir, 65, "cortex node 3"},
      {"cortex_node_0", [](Scenario& s) { s.cortex_nodes[0] = 0; }, none_dir, 65, "cortex node 1"},
      {"label_above_nreg", [](Scenario& s) { s.mesh.tet_region[7] = 5; }, none_dir, 65, "region label"},
      {"label_0", [](Scenario& s) { s.mesh.tet_region[0] = 0; }, none_dir, 65, "region label"},
      {"corner_above_n", [=](Scenario& s) { s.mesh.tet_nodes[9] = nn + 1; }, none_dir, 65, "corner"},
      {"constant_potential", [](Scenario& s) { s.potential.assign(s.potential.size(), 3.0); }, none_dir,
       66, "no current through electrodes 1 and 2"},
      {"constant_potential_with_noise_1V", rounding_noise(1.0), none_dir, 66,
       "no current through electrodes 1 and 2"},
      {"constant_potential_with_noise_1kV", rounding_noise(1e3), none_dir, 66,
       "no current through electrodes 1 and 2"},
      {"constant_potential_with_noise_1uV", rounding_noise(-1e-6), none_dir, 66,
       "no current through electrodes 1 and 2"},
      {"electrodes_without_records", [](Scenario& s) { s.electrodes[0].clear(); s.electrodes[1].clear(); },
       none_dir, 65, "; electrode 1 has no face records in the bundle"},
      {"electrode_2_without_records", [](Scenario& s) { s.electrodes[1].clear(); }, none_dir, 65,
       "; electrode 2 has no face records in the bundle"},
      // An electrode on a piece that no current reaches: its potentials are one value to
      // rounding while the rest of the mesh carries the current.
      {"electrode_1_on_a_detached_piece", [](Scenario& s) { s.electrodes[0] = s.add_detached_box(1.0); },
       none_dir, 66,
       "; electrode 1 lies on a connected part of 8 nodes whose potentials are equal within rounding: "
       "no current reaches it"},
      {"electrode_2_on_a_detached_piece", [](Scenario& s) { s.electrodes[1] = s.add_detached_box(-1.0); },
       none_dir, 66,
       "; electrode 2 lies on a connected part of 8 nodes whose potentials are equal within rounding: "
       "no current reaches it"},
      {"collinear_triangle", [](Scenario& s) { s.electrodes[0][0].nodes[2] = s.electrodes[0][0].nodes[0]; },
       none_dir, 66, "no current through electrodes 1 and 2"},
      {"infinite_request", none_sc, [](const RunDir& d) { d.write_text("ele_size.txt", "1 1e308\n"); }, 66,
       "no current through electrodes 1 and 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario sc;
    c.change_scenario(sc);
    RunDir dir;
    sc.write(dir);
    c.change_files(dir);
    dir.write_text("cortex_field.bin", "previous cortex");
    const std::vector<char> potential_before = test_support::read_bytes(dir / "potential.bin");
    const auto r = test_support::run_tool("scaleGradient", dir.path());
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find("scaleGradient: severe (" + std::to_string(c.status) + "): "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.read_text("cortex_field.bin"), "previous cortex");
    EXPECT_EQ(test_support::read_bytes(dir / "potential.bin"), potential_before);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      (void)entry;
      ++files;
    }
    EXPECT_LE(files, 7u) << "no temporary file is left behind";
  }
}

TEST(ScaleGradient, NoCurrentNamesTheBundle) {
  Scenario sc;
  sc.potential.assign(sc.potential.size(), 0.0);
  RunDir dir;
  sc.write(dir);
  const auto r = test_support::run_tool("scaleGradient", dir.path());
  EXPECT_EQ(r.status, 66);
  const std::string path = std::filesystem::canonical(dir.path() / "bundle.bin").string();
  EXPECT_EQ(r.err, "scaleGradient: severe (66): no current through electrodes 1 and 2, unit 1, file " +
                       path + "\r\n");
}

namespace {

// Lowers the file size limit of the tools started meanwhile (a write beyond it fails with
// EFBIG instead of raising SIGXFSZ).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lowered = old_;
    lowered.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
};

struct OutputCase {
  const char* what;
  // Makes one output unreplaceable; false when this machine cannot (the reason in `skip`).
  bool (*change)(const RunDir&, const Scenario&);
  bool limit_file_size;  // a limit between the cortex file's size and the potential file's
  int status;
  const char* named;  // the output the diagnostic names
  const char* skip;
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.what; }

class ScaleGradientOutputs : public ::testing::TestWithParam<OutputCase> {};

TEST_P(ScaleGradientOutputs, KeptOnFailure) {
  const OutputCase& c = GetParam();
  Scenario sc;
  RunDir dir;
  sc.write(dir);
  dir.write_text("cortex_field.bin", "previous cortex");
  if (!c.change(dir, sc)) GTEST_SKIP() << c.skip;
  const auto before = test_support::dir_snapshot(dir.path());
  test_support::ToolResult r;
  if (c.limit_file_size) {
    const rlim_t cortex_bytes = 16 * sc.cortex_nodes.size(), potential_bytes = 8 * sc.potential.size();
    ASSERT_LT(cortex_bytes + 200, potential_bytes);
    const FileSizeLimit limit(cortex_bytes + 100);
    r = test_support::run_tool("scaleGradient", dir.path());
  } else {
    r = test_support::run_tool("scaleGradient", dir.path());
  }
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_NE(r.err.find("severe (" + std::to_string(c.status) + ")"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find((dir / c.named).string()), std::string::npos) << r.err;
  // Both outputs byte for byte as they were, links, devices and FIFOs as they were, no
  // temporary file left behind.
  EXPECT_EQ(test_support::dir_snapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScaleGradientOutputs,
    ::testing::Values(
        OutputCase{"cortex_is_a_folder",
                   [](const RunDir& d, const Scenario&) {
                     std::filesystem::remove(d / "cortex_field.bin");
                     std::filesystem::create_directory(d / "cortex_field.bin");
                     return true;
                   },
                   false, 9, "cortex_field.bin", ""},
        OutputCase{"cortex_on_full_device",
                   [](const RunDir& d, const Scenario&) {
                     std::filesystem::remove(d / "cortex_field.bin");
                     return ::mknod((d / "cortex_field.bin").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
                   },
                   false, 38, "cortex_field.bin", "creating a device node needs CAP_MKNOD"},
        OutputCase{"potential_over_size_limit", [](const RunDir&, const Scenario&) { return true; }, true,
                   38, "potential.bin", ""},
        OutputCase{"potential_temp_name_too_long",
                   [](const RunDir& d, const Scenario&) {
                     // The temporary file beside the link's 250-character target cannot be named.
                     const std::string target(250, 'p');
                     std::filesystem::rename(d / "potential.bin", d / target);
                     std::filesystem::create_symlink(target, d / "potential.bin");
                     return true;
                   },
                   false, 43, "potential.bin", ""},
        OutputCase{"read_only_potential",
                   [](const RunDir& d, const Scenario&) {
                     std::filesystem::permissions(d / "potential.bin", std::filesystem::perms::owner_read);
                     return ::geteuid() != 0;
                   },
                   false, 9, "potential.bin", "root may replace a read-only file"}),
    test_support::case_name<OutputCase>);

// The process whose working folder is `dir`, or 0.
pid_t tool_in(const std::filesystem::path& dir) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (std::filesystem::read_symlink(e.path() / "cwd", ec) == dir && !ec) return std::stoi(name);
  }
  return 0;
}

bool has_temporary(const std::filesystem::path& dir) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.path().filename().string().rfind(".potential.bin.tmp.", 0) == 0) return true;
  return false;
}

TEST(ScaleGradient, SignalLeavesBothOutputsAsTheyWere) {
  // The cortex_field_file is a FIFO that no one reads: the tool waits in it with the new
  // potential file half made, and is ended by SIGTERM there.
  Scenario sc;
  RunDir dir;
  sc.write(dir);
  ASSERT_EQ(::mkfifo((dir / "cortex_field.bin").c_str(), 0600), 0);
  const auto before = test_support::dir_snapshot(dir.path());
  const std::filesystem::path where = std::filesystem::canonical(dir.path());
  std::atomic<bool> done{false};
  std::thread killer([&] {
    // A tool that never makes the temporary file is let go after a while, failing the test.
    for (int polls = 0; polls < 20000 && !done; ++polls) {
      const pid_t pid = has_temporary(where) ? tool_in(where) : 0;
      if (pid > 0) {
        ::kill(pid, SIGTERM);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::ifstream release(where / "cortex_field.bin");
    std::string rest((std::istreambuf_iterator<char>(release)), std::istreambuf_iterator<char>());
  });
  const auto r = test_support::run_tool("scaleGradient", dir.path());
  done = true;
  killer.join();
  EXPECT_EQ(r.status, -1) << "the tool ends by the signal\n" << r.err;
  EXPECT_EQ(test_support::dir_snapshot(dir.path()), before);
}

}  // namespace
