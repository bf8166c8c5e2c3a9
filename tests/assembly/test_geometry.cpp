// Element geometry, the parallel geometry loop, the orientation rule and coordinate scaling.
#include <omp.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "assembly_meshes.hpp"
#include "element_geometry.hpp"
#include "shape_functions.hpp"
#include "volume_mesh.hpp"

using namespace mesh_common;

namespace {

struct GeometryCase {
  const char* name;
  std::array<double, 12> p;  // x y z of corners 1..4
  double vol;
  std::array<double, 4> b, c, d;
};

const GeometryCase geometry_cases[] = {
    {"right-handed unit corners", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1},
     -1.0 / 6, {1, -1, 0, 0}, {1, 0, -1, 0}, {1, 0, 0, -1}},
    {"corners 1 and 2 exchanged", {1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1},
     1.0 / 6, {1, -1, 0, 0}, {0, -1, 1, 0}, {0, -1, 0, 1}},
    {"moved by (10, 20, 30)", {10, 20, 30, 11, 20, 30, 10, 21, 30, 10, 20, 31},
     -1.0 / 6, {1, -1, 0, 0}, {1, 0, -1, 0}, {1, 0, 0, -1}},
    {"coplanar corners", {0, 0, 0, 2, 0, 0, 0, 3, 0, 5, 7, 0},
     0.0, {0, 0, 0, 0}, {0, 0, 0, 0}, {-23, 15, 14, -6}},
};

TEST(ElementGeometry, ExactValuesOfSmallIntegerTetrahedra) {
  for (const auto& tc : geometry_cases) {
    SCOPED_TRACE(tc.name);
    const TetGeometry g = compute_element_geometry(tc.p.data());
    EXPECT_EQ(g.vol, tc.vol);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(g.b[k], tc.b[k]) << "b of corner " << k + 1;
      EXPECT_EQ(g.c[k], tc.c[k]) << "c of corner " << k + 1;
      EXPECT_EQ(g.d[k], tc.d[k]) << "d of corner " << k + 1;
    }
  }
}

// Plain 4 x 4 Gaussian elimination: row k of the result is the gradient of the barycentric
// coordinate of corner k, from the conditions lambda_k(P_m) = delta_km.
std::array<std::array<double, 3>, 4> barycentric_gradients(const std::array<double, 12>& p) {
  double m[4][8];
  for (int r = 0; r < 4; ++r) {
    m[r][0] = 1;
    for (int j = 0; j < 3; ++j) m[r][1 + j] = p[3 * r + j];
    for (int j = 0; j < 4; ++j) m[r][4 + j] = r == j;
  }
  for (int col = 0; col < 4; ++col) {
    int piv = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::abs(m[r][col]) > std::abs(m[piv][col])) piv = r;
    std::swap(m[col], m[piv]);
    for (int r = 0; r < 4; ++r) {
      if (r == col) continue;
      const double q = m[r][col] / m[col][col];
      for (int j = 0; j < 8; ++j) m[r][j] -= q * m[col][j];
    }
  }
  // The inverse's column k holds (a, gx, gy, gz) of lambda_k.
  std::array<std::array<double, 3>, 4> grad;
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j < 3; ++j) grad[k][j] = m[1 + j][4 + k] / m[1 + j][1 + j];
  return grad;
}

TEST(ElementGeometry, ElementMatrixIsSignedVolumeTimesGradientProducts) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coord(-50.0, 50.0), cond(0.01, 2.0);
  for (int trial = 0; trial < 50; ++trial) {
    std::array<double, 12> p;
    for (double& x : p) x = coord(rng);
    const double sigma = cond(rng);
    const TetGeometry g = compute_element_geometry(p.data());
    const auto grad = barycentric_gradients(p);
    const double u[3] = {p[3] - p[0], p[4] - p[1], p[5] - p[2]};
    const double v[3] = {p[6] - p[0], p[7] - p[1], p[8] - p[2]};
    const double w[3] = {p[9] - p[0], p[10] - p[1], p[11] - p[2]};
    const double triple = u[0] * (v[1] * w[2] - v[2] * w[1]) + u[1] * (v[2] * w[0] - v[0] * w[2]) +
                          u[2] * (v[0] * w[1] - v[1] * w[0]);
    const double vol = -triple / 6;
    ASSERT_NEAR(g.vol, vol, 1e-11 * std::abs(vol) + 1e-9);
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(g.b[k], 6 * vol * grad[k][0], 1e-8);
      EXPECT_NEAR(g.c[k], 6 * vol * grad[k][1], 1e-8);
      EXPECT_NEAR(g.d[k], 6 * vol * grad[k][2], 1e-8);
    }
    double ke[10];
    element_matrix_upper(g, sigma, ke);
    for (int n = 0; n < 10; ++n) {
      const int i = upper_pair_i[n], j = upper_pair_j[n];
      const double expected = sigma * vol *
          (grad[i][0] * grad[j][0] + grad[i][1] * grad[j][1] + grad[i][2] * grad[j][2]);
      EXPECT_NEAR(ke[n], expected, 1e-9 * (1 + std::abs(expected)));
    }
  }
}

bool same_bits(const double* x, const double* y, size_t n) {
  return std::memcmp(x, y, n * sizeof(double)) == 0;
}

TEST(GetShapeFunction, ColumnsFollowTheCornersOfEachTetrahedron) {
  VolumeMesh mesh = assembly_test::block_mesh(3);
  assembly_test::exchange_corners(mesh, 5, 2, 3);
  const ElementGeometry g = GETSHAPEFUNCTION(mesh.node_coords, mesh.tet_nodes);
  ASSERT_EQ(g.ne, mesh.tets());
  for (size_t e = 0; e < g.ne; ++e) {
    const TetGeometry t = tet_geometry(mesh.node_coords, &mesh.tet_nodes[4 * e]);
    ASSERT_EQ(g.vol[e], t.vol) << "tetrahedron " << e + 1;
    ASSERT_TRUE(same_bits(&g.b[4 * e], t.b, 4) && same_bits(&g.c[4 * e], t.c, 4) &&
                same_bits(&g.d[4 * e], t.d, 4))
        << "tetrahedron " << e + 1;
  }
}

TEST(GetShapeFunction, NoTetrahedraGiveEmptyArrays) {
  const std::vector<double> coords = {0, 0, 0};
  const ElementGeometry g = GETSHAPEFUNCTION(coords, std::span<const int32_t>());
  EXPECT_EQ(g.ne, 0u);
  EXPECT_TRUE(g.volumes().empty());
}

TEST(GetShapeFunction, ArraysAreBitIdenticalForAnyThreadCount) {
  VolumeMesh mesh = assembly_test::block_mesh(9);  // 4374 tetrahedra
  scale_coordinates(mesh.node_coords);
  const int saved = omp_get_max_threads();
  omp_set_num_threads(1);
  const ElementGeometry one = GETSHAPEFUNCTION(mesh.node_coords, mesh.tet_nodes);
  for (int threads : {2, 3, 4, 7}) {
    SCOPED_TRACE(threads);
    omp_set_num_threads(threads);
    const ElementGeometry many = GETSHAPEFUNCTION(mesh.node_coords, mesh.tet_nodes);
    ASSERT_EQ(many.ne, one.ne);
    EXPECT_TRUE(same_bits(many.vol.get(), one.vol.get(), one.ne));
    EXPECT_TRUE(same_bits(many.b.get(), one.b.get(), 4 * one.ne));
    EXPECT_TRUE(same_bits(many.c.get(), one.c.get(), 4 * one.ne));
    EXPECT_TRUE(same_bits(many.d.get(), one.d.get(), 4 * one.ne));
  }
  omp_set_num_threads(saved);
}

struct OrientationCase {
  const char* name;
  std::vector<double> vol;
  int sign;
};

TEST(MeshOrientation, MajorityOfNonDegenerateTetrahedraDecides) {
  const double nan = std::nan("");
  const OrientationCase cases[] = {
      {"no tetrahedra", {}, -1},
      {"all right-handed", {-1, -2, -3}, -1},
      {"all left-handed", {1, 2, 3}, 1},
      {"left-handed majority", {1, -2, 3}, 1},
      {"right-handed majority", {-1, 2, -3}, -1},
      {"tie goes to right-handed", {1, -1}, -1},
      {"degenerate ones do not count", {0, 0, 0, 1}, 1},
      {"NaN volumes do not count", {nan, nan, -1}, -1},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(mesh_orientation_from_volumes(tc.vol).sign, tc.sign);
  }
}

TEST(MeshOrientation, NegatesOnlyTetrahedraAgainstTheMajority) {
  MeshOrientation right;  // default: right-handed majority, V < 0
  MeshOrientation left;
  left.sign = 1;
  EXPECT_EQ(right.factor(-0.5), 1.0);
  EXPECT_EQ(right.factor(0.5), -1.0);
  EXPECT_EQ(left.factor(-0.5), -1.0);
  EXPECT_EQ(left.factor(0.5), 1.0);
  EXPECT_EQ(right.factor(0.0), 1.0);
  EXPECT_EQ(left.factor(0.0), 1.0);
}

TEST(MeshOrientation, FromCornersAgreesWithVolumes) {
  VolumeMesh mesh = assembly_test::block_mesh(4);  // 384 right-handed tetrahedra
  for (size_t e = 0; e < 200; ++e) assembly_test::exchange_corners(mesh, e, 0, 1);
  const ElementGeometry g = GETSHAPEFUNCTION(mesh.node_coords, mesh.tet_nodes);
  EXPECT_EQ(mesh_orientation(mesh.node_coords, mesh.tet_nodes).sign, 1);
  EXPECT_EQ(mesh_orientation_from_volumes(g.volumes()).sign, 1);
  for (size_t e = 0; e < 20; ++e) assembly_test::exchange_corners(mesh, e, 0, 1);
  EXPECT_EQ(mesh_orientation(mesh.node_coords, mesh.tet_nodes).sign, -1);
}

TEST(CoordinateScale, IsSinglePrecisionThousandthWidened) {
  std::vector<double> coords = {1000.0, 0.0, -1000.0, 1.0};
  scale_coordinates(coords);
  EXPECT_EQ(coords[0], 1.0000000474974513);
  EXPECT_EQ(coords[1], 0.0);
  EXPECT_EQ(coords[2], -1.0000000474974513);
  EXPECT_EQ(coords[3], static_cast<double>(0.001f));
}

}  // namespace
