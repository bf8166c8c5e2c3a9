// findSurfaces as a process: surfaces of small meshes, a closed shell, threads and failures.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "face_table.hpp"
#include "surface_mesh.hpp"
#include "surface_meshes.hpp"
#include "tool_run.hpp"

using namespace mesh_common;
using surface_tests::save_mesh;
using surface_tests::small_mesh;
using test_support::RunDir;

namespace {

const char* const kConsole = " Extracting cortex and scalp. (Cortex should be between region #3 and #4)\n";

// Runs findSurfaces on `mesh` and returns the surface file it wrote.
SurfaceFile run_on(const RunDir& dir, const VolumeMesh& mesh, const std::vector<std::string>& env = {}) {
  dir.write_standard_filelist();
  save_mesh(dir / "mesh.bin", mesh);
  const auto r = test_support::run_tool("findSurfaces", dir.path(), env);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kConsole);
  EXPECT_EQ(r.err, "");
  const SurfaceFile f = read_surface_file(dir / "surface.bin");
  // The file ends with the cortex block.
  const auto size = std::filesystem::file_size(dir / "surface.bin");
  EXPECT_EQ(size, 16 + 28 * uint64_t(f.scalp.n + f.cortex.n) + 12 * uint64_t(f.scalp.m + f.cortex.m));
  return f;
}

// A surface against its triangles in volume-mesh node numbers: nodes in order of first use,
// local corners pointing at them, coordinates copied bit for bit.
void expect_surface(const SurfaceMesh& s, const VolumeMesh& mesh, const std::vector<FaceNodes>& want) {
  std::vector<int32_t> first_use;
  for (const auto& t : want)
    for (int32_t v : t)
      if (std::find(first_use.begin(), first_use.end(), v) == first_use.end()) first_use.push_back(v);
  ASSERT_EQ(s.m, int32_t(want.size()));
  ASSERT_EQ(s.n, int32_t(first_use.size()));
  EXPECT_EQ(s.global_node_ids, first_use);
  ASSERT_EQ(s.tri_nodes.size(), 3 * want.size());
  for (size_t t = 0; t < want.size(); ++t)
    for (int r = 0; r < 3; ++r) {
      const int32_t local = s.tri_nodes[3 * t + r];
      ASSERT_GE(local, 1);
      ASSERT_LE(local, s.n);
      EXPECT_EQ(s.global_node_ids[local - 1], want[t][r]) << "triangle " << t + 1 << " corner " << r + 1;
    }
  ASSERT_EQ(s.coords.size(), 3 * first_use.size());
  for (size_t p = 0; p < first_use.size(); ++p)
    EXPECT_EQ(std::memcmp(&s.coords[3 * p], &mesh.node_coords[3 * (first_use[p] - 1)], 24), 0);
}

TEST(FindSurfaces, SingleTetrahedron) {
  RunDir dir;
  const VolumeMesh mesh = small_mesh(7, {{5, 2, 7, 3}}, {3});
  const SurfaceFile f = run_on(dir, mesh);
  // Faces by sorted corners 235, 237, 257, 357, each in the table's corner order.
  expect_surface(f.scalp, mesh, {{2, 5, 3}, {2, 3, 7}, {5, 2, 7}, {5, 7, 3}});
  EXPECT_EQ(f.scalp.tri_nodes, (std::vector<int32_t>{1, 2, 3, 1, 3, 4, 2, 1, 4, 2, 4, 3}));
  EXPECT_EQ(f.scalp.global_node_ids, (std::vector<int32_t>{2, 5, 3, 7}));
  EXPECT_EQ(f.cortex.n, 0);
  EXPECT_EQ(f.cortex.m, 0);
}

struct TwoTetCase {
  const char* name;
  int32_t label_a, label_b;
  bool b_first;                  // tetrahedron B stored before A
  std::vector<FaceNodes> cortex; // the shared face as the region-4 tetrahedron lists it
};
void PrintTo(const TwoTetCase& c, std::ostream* os) { *os << c.name; }

class TwoTetrahedra : public testing::TestWithParam<TwoTetCase> {};

// A = (1,2,3,4) and B = (2,3,4,5) share face 2-3-4: A lists it as (2,4,3), B as (2,3,4).
TEST_P(TwoTetrahedra, CortexOnlyBetweenThreeAndFour) {
  const TwoTetCase& c = GetParam();
  const std::vector<int32_t> a = {1, 2, 3, 4}, b = {2, 3, 4, 5};
  const VolumeMesh mesh = c.b_first ? small_mesh(5, {b, a}, {c.label_b, c.label_a})
                                    : small_mesh(5, {a, b}, {c.label_a, c.label_b});
  RunDir dir;
  const SurfaceFile f = run_on(dir, mesh);
  expect_surface(f.scalp, mesh, {{1, 2, 3}, {2, 1, 4}, {1, 3, 4}, {3, 2, 5}, {2, 4, 5}, {3, 5, 4}});
  expect_surface(f.cortex, mesh, c.cortex);
}

INSTANTIATE_TEST_SUITE_P(
    Labels, TwoTetrahedra,
    testing::Values(TwoTetCase{"a3_b4", 3, 4, false, {{2, 3, 4}}},
                    TwoTetCase{"a4_b3", 4, 3, false, {{2, 4, 3}}},
                    TwoTetCase{"b4_first_a3", 3, 4, true, {{2, 3, 4}}},
                    TwoTetCase{"b3_first_a4", 4, 3, true, {{2, 4, 3}}},
                    TwoTetCase{"a3_b3", 3, 3, false, {}},
                    TwoTetCase{"a4_b4", 4, 4, false, {}},
                    TwoTetCase{"a3_b5", 3, 5, false, {}},
                    TwoTetCase{"a1_b2", 1, 2, false, {}}),
    [](const testing::TestParamInfo<TwoTetCase>& i) { return std::string(i.param.name); });

struct TripleCase {
  const char* name;
  int32_t nn;
  std::vector<std::vector<int32_t>> tets;
  std::vector<int32_t> labels;
  std::vector<FaceNodes> scalp, cortex;
};
void PrintTo(const TripleCase& c, std::ostream* os) { *os << c.name; }

class ThreeFacesOnOneKey : public testing::TestWithParam<TripleCase> {};

// Three tetrahedra on one face: the sort leaves the three copies in an order fixed by its
// exchanges (not their file order); the first two form the pair whose labels are tested, the
// third is a scalp triangle in the middle of the list and nothing at its end.
TEST_P(ThreeFacesOnOneKey, PairThenLeftOver) {
  const TripleCase& c = GetParam();
  RunDir dir;
  const VolumeMesh mesh = small_mesh(c.nn, c.tets, c.labels);
  const SurfaceFile f = run_on(dir, mesh);
  expect_surface(f.scalp, mesh, c.scalp);
  expect_surface(f.cortex, mesh, c.cortex);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThreeFacesOnOneKey,
    testing::Values(
        // Sorted copies of 2-3-4: third tetrahedron's (2,4,3), first's (2,3,4), second's (2,3,4).
        TripleCase{"middle", 6, {{2, 3, 4, 5}, {2, 3, 4, 6}, {1, 2, 3, 4}}, {3, 4, 4},
                   {{1, 2, 3}, {2, 1, 4}, {1, 3, 4}, {2, 3, 4}, {3, 2, 5}, {3, 2, 6}, {2, 4, 5}, {2, 4, 6}, {3, 5, 4}, {3, 6, 4}},
                   {{2, 4, 3}}},
        // Sorted copies of 5-6-7 (the last key): first's, second's, third's.
        TripleCase{"end", 7, {{1, 5, 6, 7}, {2, 5, 6, 7}, {5, 3, 7, 6}}, {3, 4, 3},
                   {{1, 5, 6}, {5, 1, 7}, {1, 6, 7}, {2, 5, 6}, {5, 2, 7}, {2, 6, 7}, {3, 5, 6}, {5, 3, 7}, {3, 6, 7}},
                   {{5, 7, 6}}}),
    [](const testing::TestParamInfo<TripleCase>& i) { return std::string(i.param.name); });

// Faces of a mesh counted by brute force: the faces on one tetrahedron, and the faces between
// region 3 and region 4 as the region-4 tetrahedron lists them, both in sorted-key order.
void faces_by_map(const VolumeMesh& mesh, std::vector<FaceNodes>& boundary, std::vector<FaceNodes>& cortex) {
  std::map<FaceNodes, std::vector<int64_t>> by_key;
  const int64_t ne = mesh.ne;
  for (int64_t k = 0; k < 4 * ne; ++k) by_key[face_key(mesh.tet_nodes.data(), ne, k)].push_back(k);
  for (const auto& [key, ks] : by_key) {
    if (ks.size() == 1) boundary.push_back(face_nodes(mesh.tet_nodes.data(), ne, ks[0]));
    if (ks.size() != 2) continue;
    const int32_t r0 = mesh.tet_region[ks[0] % ne], r1 = mesh.tet_region[ks[1] % ne];
    if (r0 == 4 && r1 == 3) cortex.push_back(face_nodes(mesh.tet_nodes.data(), ne, ks[0]));
    if (r0 == 3 && r1 == 4) cortex.push_back(face_nodes(mesh.tet_nodes.data(), ne, ks[1]));
  }
}

// A closed shell of region 4 (outer box 4 cubes wide, hole 2 cubes wide) inside region 3, with
// shuffled node numbers, tetrahedron order and corner order.
TEST(FindSurfaces, ClosedShellGivesEveryInterfaceFaceOnce) {
  for (unsigned seed : {0u, 5u}) {
    RunDir dir;
    const VolumeMesh mesh = surface_tests::shell_mesh(8, seed);
    const SurfaceFile f = run_on(dir, mesh);
    std::vector<FaceNodes> boundary, cortex;
    faces_by_map(mesh, boundary, cortex);
    ASSERT_EQ(boundary.size(), 6u * 8 * 8 * 2);
    ASSERT_EQ(cortex.size(), 6u * 4 * 4 * 2 + 6u * 2 * 2 * 2);
    expect_surface(f.scalp, mesh, boundary);
    expect_surface(f.cortex, mesh, cortex);
  }
}

TEST(FindSurfaces, ResultDoesNotDependOnThreadCount) {
  RunDir one, four;
  const VolumeMesh mesh = surface_tests::shell_mesh(14, 9);
  run_on(one, mesh, {"OMP_NUM_THREADS=1"});
  run_on(four, mesh, {"OMP_NUM_THREADS=4"});
  const auto a = test_support::read_bytes(one / "surface.bin");
  EXPECT_GT(a.size(), 100000u);
  EXPECT_EQ(a, test_support::read_bytes(four / "surface.bin"));
}

TEST(FindSurfaces, MeshWithoutTetrahedraGivesEmptySurfaces) {
  RunDir dir;
  const SurfaceFile f = run_on(dir, small_mesh(3, {}, {}));
  EXPECT_EQ(test_support::read_bytes(dir / "surface.bin"), std::vector<char>(16, 0));
  EXPECT_EQ(f.scalp.m, 0);
}

struct FailureCase {
  const char* name;
  int lines;           // lines of filelist.dat
  int mesh_bytes;      // -1: no mesh file; otherwise the first bytes of the two-tetrahedron mesh
  std::optional<int32_t> bad_corner;  // put into corner 3 of tetrahedron 2
  int status;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FindSurfacesFails : public testing::TestWithParam<FailureCase> {};

TEST_P(FindSurfacesFails, NothingWritten) {
  const FailureCase& c = GetParam();
  RunDir dir;
  std::vector<std::string> names = {"node.node", "ele.ele", "mesh.bin", "pattern.bin", "matrix.bin", "surface.bin"};
  names.resize(c.lines);
  dir.write_filelist(names);
  VolumeMesh mesh = small_mesh(5, {{1, 2, 3, 4}, {2, 3, 4, 5}}, {3, 4});
  if (c.bad_corner) mesh.tet_nodes[6] = *c.bad_corner;
  if (c.mesh_bytes >= 0) {
    save_mesh(dir / "mesh.bin", mesh);
    std::filesystem::resize_file(dir / "mesh.bin", std::min<uintmax_t>(c.mesh_bytes, std::filesystem::file_size(dir / "mesh.bin")));
  }
  dir.write_text("surface.bin", "earlier");
  const auto r = test_support::run_tool("findSurfaces", dir.path());
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_NE(r.err, "");
  EXPECT_EQ(dir.read_text("surface.bin"), "earlier");
  if (c.mesh_bytes < 0 && c.lines >= 3) {
    // The missing mesh is left behind as an empty file.
    ASSERT_TRUE(dir.exists("mesh.bin"));
    EXPECT_EQ(std::filesystem::file_size(dir / "mesh.bin"), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindSurfacesFails,
    testing::Values(FailureCase{"missing_mesh", 6, -1, {}, 24},
                    FailureCase{"counts_only", 6, 8, {}, 24},
                    FailureCase{"labels_cut", 6, 8 + 5 * 24 + 2 * 16 + 4, {}, 24},
                    FailureCase{"five_names", 5, 1 << 20, {}, 24},
                    FailureCase{"corner_zero", 6, 1 << 20, 0, 65},
                    FailureCase{"corner_above_nn", 6, 1 << 20, 6, 65},
                    FailureCase{"corner_negative", 6, 1 << 20, -3, 65}),
    [](const testing::TestParamInfo<FailureCase>& i) { return std::string(i.param.name); });

}  // namespace
