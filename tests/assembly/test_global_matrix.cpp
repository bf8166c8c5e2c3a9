// Summing element matrices into the compressed upper-triangle rows.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "assembly_meshes.hpp"
#include "csr_upper.hpp"
#include "global_matrix.hpp"
#include "pattern_rows.hpp"
#include "shape_functions.hpp"

using namespace mesh_common;
using assembly_test::unit_tet_mesh;

namespace {

// Assembles `mesh` on the rows of `pattern_mesh` (by default the mesh itself).
CsrUpper assemble(const VolumeMesh& mesh, const std::vector<double>& sigma,
                  const VolumeMesh* pattern_mesh = nullptr,
                  size_t block_tets = assembly_block_tets) {
  const VolumeMesh& pm = pattern_mesh ? *pattern_mesh : mesh;
  CsrUpper m = csr_from_pattern(build_node_adjacency(pm.nn, pm.tet_nodes));
  assemble_global_matrix(mesh, sigma, m, {"mesh.bin", "pattern.bin", "sigma.txt"}, block_tets);
  return m;
}

bool same_value(double x, double y) { return (std::isnan(x) && std::isnan(y)) || x == y; }

void expect_values(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t p = 0; p < want.size(); ++p)
    EXPECT_TRUE(same_value(got[p], want[p])) << "a(" << p + 1 << ") = " << got[p] << ", want "
                                             << want[p];
}

const double sixth = 1.0 / 6;
const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

struct OneTetCase {
  const char* name;
  VolumeMesh mesh;
  std::vector<double> sigma;
  std::vector<double> a;
};

TEST(AssembleGlobalMatrix, OneTetrahedron) {
  const std::vector<double> usual = {0.5, -sixth, -sixth, -sixth, sixth, 0, 0, sixth, 0, sixth};
  std::vector<double> negated, doubled_negated;
  for (double v : usual) negated.push_back(-v), doubled_negated.push_back(-2 * v);
  VolumeMesh coplanar = unit_tet_mesh({1, 2, 3, 4});
  coplanar.node_coords = {0, 0, 0, 2, 0, 0, 0, 3, 0, 5, 7, 0};  // d = (-23, 15, 14, -6)
  const OneTetCase cases[] = {
      {"right-handed corners (1,2,3,4)", unit_tet_mesh({1, 2, 3, 4}), {1.0}, negated},
      {"left-handed corners (2,1,3,4)", unit_tet_mesh({2, 1, 3, 4}), {1.0}, usual},
      {"label 2 selects the second conductivity", unit_tet_mesh({1, 2, 3, 4}, 2), {0.33, 2.0},
       doubled_negated},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    const CsrUpper m = assemble(tc.mesh, tc.sigma);
    EXPECT_EQ(m.nnz, 10);
    EXPECT_EQ(m.ia, (std::vector<int32_t>{1, 5, 8, 10, 11}));
    EXPECT_EQ(m.ja, (std::vector<int32_t>{1, 2, 3, 4, 2, 3, 4, 3, 4, 4}));
    expect_values(m.a, tc.a);
  }
  // A flat tetrahedron would put infinities (or NaN without conductivity) into the matrix.
  // The child re-runs the test from the start, as a forked child cannot run OpenMP loops.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const double sigma : {1.0, 0.0}) {
    SCOPED_TRACE(sigma);
    EXPECT_EXIT(assemble(coplanar, {sigma}), ::testing::ExitedWithCode(65),
                "mesh.bin; tetrahedron 1 has no volume");
  }
}

// (1,2,3,4) and (2,3,4,5) with node 5 at (1,1,1), labels 1 and 2: both right-handed, face
// 2-3-4 shared.
VolumeMesh tetrahedra_sharing_a_face() {
  VolumeMesh both = unit_tet_mesh({1, 2, 3, 4, 2, 3, 4, 5});
  both.nn = 5;
  both.ne = 2;
  both.node_coords.insert(both.node_coords.end(), {1, 1, 1});
  both.tet_region = {1, 2};
  return both;
}

TEST(AssembleGlobalMatrix, TetrahedraSharingAFaceAddUp) {
  const VolumeMesh both = tetrahedra_sharing_a_face();
  VolumeMesh first = both, second = both;
  first.ne = second.ne = 1;
  first.tet_nodes.resize(4);
  first.tet_region = {1};
  second.tet_nodes.erase(second.tet_nodes.begin(), second.tet_nodes.begin() + 4);
  second.tet_region = {2};
  const std::vector<double> sigma = {0.33, 1.79};

  const CsrUpper sum = assemble(both, sigma);
  const CsrUpper a1 = assemble(first, sigma, &both);
  const CsrUpper a2 = assemble(second, sigma, &both);
  ASSERT_EQ(sum.ja, (std::vector<int32_t>{1, 2, 3, 4, 2, 3, 4, 5, 3, 4, 5, 4, 5, 5}));
  for (size_t p = 0; p < sum.a.size(); ++p) EXPECT_EQ(sum.a[p], a1.a[p] + a2.a[p]) << p + 1;
  // The shared diagonal entries really receive two non-zero parts.
  EXPECT_NE(a1.a[4], 0.0);
  EXPECT_NE(a2.a[4], 0.0);
}

// Finite element matrices whose sum in an entry is too large for float64. The diagonal entries
// of nodes 2..4 add 1/6 (tetrahedron 1) and 1/4 (tetrahedron 2) of sigma times the edge length;
// flattened in z, node 4 gets L^2 / (6h) and L^2 / (12h) with x and y times L, z times h.
TEST(AssembleGlobalMatrix, SumThatOverflowsNamesTheFileOfItsCause) {
  struct Case {
    const char* name;
    double xy_scale, z_scale;
    std::vector<double> sigma;
    const char* diagnostic;
  } cases[] = {
      {"conductivities", 1000, 1000, {2e305, 6.5e305},
       "sigma.txt; conductivity 2 on line 3 is 6.5e\\+305, which makes matrix entry \\(2, 2\\) "
       "overflow once tetrahedron 2 adds to it"},
      {"geometry at 1 S/m", 1e75, 1.11e-159, {1.0, 1.0},
       "mesh.bin; matrix entry \\(4, 4\\) overflows once tetrahedron 2 adds to it"},
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    VolumeMesh mesh = tetrahedra_sharing_a_face();
    for (size_t i = 0; i < mesh.node_coords.size(); ++i)
      mesh.node_coords[i] *= i % 3 == 2 ? tc.z_scale : tc.xy_scale;
    EXPECT_EXIT(assemble(mesh, tc.sigma), ::testing::ExitedWithCode(65), tc.diagnostic);
  }
}

TEST(AssembleGlobalMatrix, NodeOutsideEveryTetrahedronKeepsAZeroDiagonal) {
  VolumeMesh mesh = unit_tet_mesh({1, 2, 3, 5});
  mesh.nn = 5;
  mesh.node_coords = {0, 0, 0, 1, 0, 0, 0, 1, 0, 7, 7, 7, 0, 0, 1};
  const CsrUpper m = assemble(mesh, {1.0});
  EXPECT_EQ(m.ia, (std::vector<int32_t>{1, 5, 8, 10, 11, 12}));
  EXPECT_EQ(m.ja, (std::vector<int32_t>{1, 2, 3, 5, 2, 3, 5, 3, 5, 4, 5}));
  expect_values(m.a, {-0.5, sixth, sixth, sixth, -sixth, 0, 0, -sixth, 0, 0, -sixth});
}

TEST(AssembleGlobalMatrix, NoTetrahedraOrNoNodes) {
  VolumeMesh empty_nodes;
  const CsrUpper none = assemble(empty_nodes, {1.0});
  EXPECT_EQ(none.nnz, 0);
  EXPECT_EQ(none.ia, std::vector<int32_t>{1});

  VolumeMesh three_nodes;
  three_nodes.nn = 3;
  three_nodes.node_coords.assign(9, 1.0);
  const CsrUpper diag = assemble(three_nodes, {});
  EXPECT_EQ(diag.ja, (std::vector<int32_t>{1, 2, 3}));
  expect_values(diag.a, {0, 0, 0});
}

TEST(AssembleGlobalMatrix, BlocksOfGeometryDoNotChangeTheSums) {
  VolumeMesh mesh = assembly_test::block_mesh(6);  // 1296 tetrahedra
  for (size_t e = 0; e < mesh.tets(); e += 5) assembly_test::exchange_corners(mesh, e, 0, 1);
  const std::vector<double> sigma = {0.33, 0.0132, 1.79};
  const CsrUpper whole = assemble(mesh, sigma, nullptr, mesh.tets());
  for (size_t block : {100, 1000}) {
    const CsrUpper blocked = assemble(mesh, sigma, nullptr, block);
    EXPECT_EQ(std::memcmp(blocked.a.data(), whole.a.data(), 8 * whole.a.size()), 0) << block;
  }
}

// Orientation rule: a mesh with tetrahedra listed against the majority gives the matrix of
// its consistently listed copy.
struct MixedCase {
  const char* name;
  bool left_handed_base;  // the consistent copy lists every tetrahedron left-handed
  int every;              // every `every`-th tetrahedron of the mixed mesh is listed the other way
  int k1, k2;             // the corners exchanged to turn it
  bool bit_identical;     // exchanging corners 1 and 2 keeps every rounding
};

TEST(AssembleGlobalMatrix, MixedOrientationGivesTheConsistentMatrix) {
  const MixedCase cases[] = {
      {"right-handed majority, corners 1 and 2", false, 3, 0, 1, true},
      {"left-handed majority, corners 1 and 2", true, 4, 0, 1, true},
      {"right-handed majority, corners 3 and 4", false, 3, 2, 3, false},
      {"one in two turned: a tie counts as right-handed", false, 2, 0, 1, true},
  };
  const std::vector<double> sigma = {0.33, 0.0132, 1.79};
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    VolumeMesh consistent = assembly_test::block_mesh(4);
    if (tc.left_handed_base)
      for (size_t e = 0; e < consistent.tets(); ++e) assembly_test::exchange_corners(consistent, e, 0, 1);
    VolumeMesh mixed = consistent;
    for (size_t e = 0; e < mixed.tets(); e += tc.every)
      assembly_test::exchange_corners(mixed, e, tc.k1, tc.k2);

    const CsrUpper want = assemble(consistent, sigma);
    const CsrUpper got = assemble(mixed, sigma);
    ASSERT_EQ(got.ja, want.ja);
    // Diagonal entries carry the sign of the majority.
    EXPECT_EQ(want.a[0] > 0, tc.left_handed_base);
    for (size_t p = 0; p < want.a.size(); ++p) {
      if (tc.bit_identical)
        ASSERT_EQ(got.a[p], want.a[p]) << "entry " << p + 1;
      else
        ASSERT_NEAR(got.a[p], want.a[p], 1e-12 * std::abs(want.a[0])) << "entry " << p + 1;
    }
  }
}

}  // namespace
