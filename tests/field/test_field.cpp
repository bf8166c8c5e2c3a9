// Field, current density, nodal means and electrode currents, as library functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "current_scaling.hpp"
#include "field.hpp"
#include "slab_fixture.hpp"

using namespace mesh_common;
using field_test::Slab;

namespace {

// Factor from the file unit to the solver's unit; expected values involving lengths (gradients
// over 10 mm, plate areas, the injected current) are written with it.
constexpr double cs = coordinate_scale;

// A mesh from file-unit points and 1-based corners; coordinates are scaled as the tool does.
VolumeMesh make_mesh(const std::vector<double>& points, const std::vector<int32_t>& corners,
                     const std::vector<int32_t>& labels) {
  // The points are copied and then scaled here, so callers pass file-unit coordinates. nn counts
  // every point, even one in no tetrahedron, and ne counts labels, so corners must hold four
  // 1-based entries per label.
  VolumeMesh m;
  m.node_coords = points;
  scale_coordinates(m.node_coords);
  m.tet_nodes = corners;
  m.tet_region = labels;
  m.nn = static_cast<int32_t>(points.size() / 3);
  m.ne = static_cast<int32_t>(labels.size());
  return m;
}

// phi = a . x (+ c) at every node, x in the scaled unit.
std::vector<double> linear_potential(const VolumeMesh& m, const double a[3], double c) {
  // One value per node, including nodes in no tetrahedron, so the vector has the length the field
  // functions index by.
  std::vector<double> phi;
  for (size_t n = 0; n < m.nodes(); ++n)
    phi.push_back(a[0] * m.node_coords[3 * n] + a[1] * m.node_coords[3 * n + 1] +
                  a[2] * m.node_coords[3 * n + 2] + c);
  return phi;
}

// Legs of 10 along each axis make any gradient easy to write by hand: each component is a corner's
// difference to corner 1 over 10 cs.
const std::vector<double> unit_tet_points = {0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 10,
                                             5, 5, 5};  // node 5 is in no tetrahedron

// Region label r picks sigma[r - 1], so a case labelled 2 needs at least two conductivities.
struct LinearCase {
  std::string name;
  VolumeMesh mesh;
  double a[3];
  std::vector<double> sigma;
};

// Covers corner orders of both volume signs and a default slab of 2 x 2 x 3 cubes, which is 72
// tetrahedra of both orientations in two regions.
std::vector<LinearCase> linear_cases() {
  Slab slab;
  slab.layer_region = {1, 2, 1};
  VolumeMesh slab_mesh = slab.mesh();
  // The slab is built in file units and scaled once here, as make_mesh does for the other meshes.
  scale_coordinates(slab_mesh.node_coords);
  return {
      {"right_handed", make_mesh(unit_tet_points, {1, 2, 3, 4}, {1}), {2.0, -3.0, 0.5}, {0.33}},
      {"corners_1_2_swapped", make_mesh(unit_tet_points, {2, 1, 3, 4}, {1}), {2.0, -3.0, 0.5}, {0.33}},
      {"corners_reversed", make_mesh(unit_tet_points, {4, 3, 2, 1}, {1}), {2.0, -3.0, 0.5}, {0.33}},
      {"corners_rotated", make_mesh(unit_tet_points, {2, 3, 4, 1}, {2}), {-1.0, 0.0, 4.0}, {9.0, 0.126}},
      {"slab_two_regions", slab_mesh, {0.25, 7.0, -1.5}, {0.465, 0.01}},
  };
}

double norm3(const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

}  // namespace

TEST(ComputeField, LinearPotentialGivesMinusGradientEverywhere) {
  for (const LinearCase& c : linear_cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<double> phi = linear_potential(c.mesh, c.a, 1.25);
    // The tolerance grows with |a|; for a = (2, -3, 0.5), |a| is about 3.64, which gives about
    // 1.46e-11.
    const double tol = 1e-12 * norm3(c.a) * 4;
    // Only nodes of some tetrahedron have a mean to check; node 5 of the unit points is skipped.
    std::vector<int> touched(c.mesh.nodes(), 0);
    for (size_t e = 1; e <= c.mesh.tets(); ++e) {
      const TetField f = tet_field(c.mesh, c.sigma, phi, e);
      const double sigma = c.sigma[static_cast<size_t>(c.mesh.tet_region[e - 1] - 1)];
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(f.efield[i], -c.a[i], tol) << "tetrahedron " << e;
        EXPECT_NEAR(f.current[i], -sigma * c.a[i], tol * sigma) << "tetrahedron " << e;
      }
      for (int k = 0; k < 4; ++k) touched[static_cast<size_t>(c.mesh.corner(e, k) - 1)] = 1;
    }
    // compute_field averages each tetrahedron's vectors at its corners; node_means holds six
    // values per node.
    const NodalField nodal = compute_field(c.mesh, c.sigma, phi);
    ASSERT_EQ(nodal.node_means.size(), 6 * c.mesh.nodes());
    ASSERT_EQ(nodal.node_current_abs.size(), c.mesh.nodes());
    for (size_t n = 0; n < c.mesh.nodes(); ++n) {
      if (!touched[n]) continue;
      // Every tetrahedron has field -a, so any mean of them is also -a.
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(nodal.node_efield(n + 1)[i], -c.a[i], tol) << "node " << n + 1;
      EXPECT_NEAR(nodal.node_efield_abs[n], norm3(c.a), tol) << "node " << n + 1;
    }
  }
}

TEST(ComputeField, CornerOrderDoesNotChangeTheTetrahedronsField) {
  // A potential that is not linear over all five points; the tetrahedron's own field is the
  // gradient of its interpolant whatever the order (and sign of volume) of its corners.
  const std::vector<double> phi = {0.3, -1.2, 2.5, 0.9, 100.0};
  const std::vector<double> sigma = {0.7};
  const VolumeMesh ref = make_mesh(unit_tet_points, {1, 2, 3, 4}, {1});
  const TetField expect = tet_field(ref, sigma, phi, 1);
  // Corners at 10 mm: grad phi = (phi2 - phi1, phi3 - phi1, phi4 - phi1) / (10 cs).
  const double d = 10 * cs;
  // The right-handed order gives the reference, and its components are checked against
  // hand-computed differences.
  EXPECT_NEAR(expect.efield[0], -(phi[1] - phi[0]) / d, 1e-9);
  EXPECT_NEAR(expect.efield[1], -(phi[2] - phi[0]) / d, 1e-9);
  EXPECT_NEAR(expect.efield[2], -(phi[3] - phi[0]) / d, 1e-9);
  const std::vector<std::vector<int32_t>> orders = {
      {2, 1, 3, 4}, {4, 3, 2, 1}, {1, 3, 2, 4}, {3, 4, 1, 2}, {2, 3, 4, 1}};
  for (const auto& order : orders) {
    SCOPED_TRACE(::testing::PrintToString(order));
    const VolumeMesh m = make_mesh(unit_tet_points, order, {1});
    const TetField f = tet_field(m, sigma, phi, 1);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(f.efield[i], expect.efield[i], 1e-9);
      EXPECT_NEAR(f.current[i], expect.current[i], 1e-9);
    }
  }
}

TEST(ComputeField, NodeOnConductivityJumpTakesThePlainMeanVector) {
  // Two tetrahedra on either side of the face z = 0; the potential is a . x with a = g1 in the
  // upper one and g2 in the lower one (they agree on the shared face).
  const std::vector<double> points = {0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 10, 0, 0, -10, 3, 3, 3};
  const VolumeMesh m = make_mesh(points, {1, 2, 3, 4, 1, 3, 2, 5}, {1, 2});
  const std::vector<double> sigma = {0.2, 1.4};
  const double g1[3] = {1.0, 0.0, 1.0}, g2[3] = {1.0, 0.0, -1.0};
  // Nodes 1 to 3 lie at z = 0, where g1 and g2 give the same value because they differ only in z.
  // Only node 5, below the face, needs the lower gradient.
  std::vector<double> phi = linear_potential(m, g1, 0.0);
  // Node 5 is index 4; its scaled z is node_coords[14].
  phi[4] = g2[2] * m.node_coords[14];
  const NodalField r = compute_field(m, sigma, phi);

  // Shared nodes 1..3: mean of the two vectors; |mean| differs from the mean of the lengths.
  const double e_mean[3] = {-1.0, 0.0, 0.0};
  // E is (-1, 0, -1) above and (-1, 0, 1) below, so J is 0.2 and 1.4 times these. The x mean is
  // -(0.2 + 1.4) / 2 = -0.8 and the z mean is (-0.2 + 1.4) / 2 = 0.6.
  const double j_mean[3] = {-(0.2 + 1.4) / 2, 0.0, -(0.2 - 1.4) / 2};
  for (size_t n = 0; n < 3; ++n) {
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(r.node_efield(n + 1)[i], e_mean[i], 1e-9) << "node " << n + 1;
      EXPECT_NEAR(r.node_current(n + 1)[i], j_mean[i], 1e-9) << "node " << n + 1;
    }
    // |mean E| is 1, while the mean of the lengths would be sqrt 2.
    EXPECT_NEAR(r.node_efield_abs[n], 1.0, 1e-9);
    EXPECT_NEAR(r.node_current_abs[n], norm3(j_mean), 1e-9);
  }
  // Apex nodes see one tetrahedron each.
  EXPECT_NEAR(r.node_current_abs[3], 0.2 * std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(r.node_current_abs[4], 1.4 * std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(r.node_current(5)[2], 1.4, 1e-9);
  // Node 6 belongs to no tetrahedron: 0/0.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isnan(r.node_efield(6)[i]) && std::isnan(r.node_current(6)[i]));
  EXPECT_TRUE(std::isnan(r.node_efield_abs[5]));
  EXPECT_TRUE(std::isnan(r.node_current_abs[5]));
}

TEST(ComputeField, FlatTetrahedronSpreadsNonFiniteValuesToItsCorners) {
  // Points 1 to 4 all lie at z = 0, so tetrahedron 1 has zero volume. Point 5 makes tetrahedron 2
  // a proper one.
  const std::vector<double> points = {0, 0, 0, 2, 0, 0, 0, 3, 0, 5, 7, 0, 0, 0, 4};
  const VolumeMesh m = make_mesh(points, {1, 2, 3, 4, 1, 2, 3, 5}, {1, 1});
  const std::vector<double> phi = {0.0, 1.0, 2.0, 3.0, 4.0};
  const NodalField r = compute_field(m, std::vector<double>{1.0}, phi);
  // Node 4 is only in the flat tetrahedron. Node 1 is shared, and the flat tetrahedron's value
  // still makes its mean non-finite.
  EXPECT_FALSE(std::isfinite(r.node_efield_abs[3]));
  EXPECT_FALSE(std::isfinite(r.node_efield_abs[0]));
  // The proper neighbour's own field stays finite.
  EXPECT_TRUE(std::isfinite(tet_field(m, std::vector<double>{1.0}, phi, 2).efield[2]));
}

TEST(CrossProduct, RightHanded) {
  const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, a[3] = {2, -1, 3}, b[3] = {0.5, 4, -2};
  double c[3];
  cross_product(x, y, c);
  EXPECT_EQ(c[0], 0.0);
  EXPECT_EQ(c[1], 0.0);
  EXPECT_EQ(c[2], 1.0);
  cross_product(a, b, c);
  // Expected components follow (a1 b2 - a2 b1, a2 b0 - a0 b2, a0 b1 - a1 b0). The small integers
  // and halves are exact, so EXPECT_EQ holds.
  EXPECT_EQ(c[0], -1 * -2 - 3 * 4);
  EXPECT_EQ(c[1], 3 * 0.5 - 2 * -2);
  EXPECT_EQ(c[2], 2 * 4 - -1 * 0.5);
}

TEST(MeasuredCurrent, NodeOrderInsideRecordsDoesNotMatter) {
  Slab slab;
  slab.nx = 3;
  slab.layer_region = {1, 2};
  slab.sigma = {0.3, 2.0};
  VolumeMesh m = slab.mesh();
  // Faces are taken before scaling because plane_faces compares z with k h in file units.
  const std::vector<OwnedFace> faces = slab.plane_faces(m, 0);
  scale_coordinates(m.node_coords);
  // A potential with a field that is not normal to the plate, so the flux differs per triangle.
  const double a[3] = {5.0, -2.0, 11.0};
  std::vector<double> phi = linear_potential(m, a, 0.0);
  // The xy term does not change along a z edge of the monotone paths, so each tetrahedron's z
  // gradient stays 11 while its x and y parts vary.
  for (size_t n = 0; n < m.nodes(); ++n) phi[n] += 40.0 * m.node_coords[3 * n] * m.node_coords[3 * n + 1];
  // Two triangles per bottom square, nx * ny squares: 12 records.
  ASSERT_EQ(faces.size(), static_cast<size_t>(2 * slab.nx * slab.ny));
  const double ref = measured_current(m, slab.sigma, phi, faces);
  EXPECT_NEAR(ref, 0.3 * 11.0 * slab.plane_area(), 0.3 * 11.0 * slab.plane_area() * 1e-12);
  // Three of these permutations reverse a record's winding, yet the summed current must not
  // change.
  const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (const auto& p : perms) {
    std::vector<OwnedFace> shuffled = faces;
    for (OwnedFace& f : shuffled) {
      const OwnedFace orig = f;
      for (int c = 0; c < 3; ++c) f.nodes[c] = orig.nodes[p[c]];
    }
    EXPECT_NEAR(measured_current(m, slab.sigma, phi, shuffled), ref, ref * 1e-14)
        << p[0] << p[1] << p[2];
  }
  // No records: no current.
  EXPECT_EQ(measured_current(m, slab.sigma, phi, {}), 0.0);
}

TEST(CurrentScaleFactor, SignAndSwapOfTheMeasuredCurrents) {
  struct Case {
    double injected, s1, s2, expect;
  };
  const Case cases[] = {
      {2.0, 1.0, 3.0, 1.0},     {-2.0, 1.0, 3.0, 1.0}, {2.0, 3.0, 1.0, 1.0},
      {0.0, 1.0, 3.0, 0.0},     {1.5, 0.5, 0.5, 3.0},
  };
  for (const Case& c : cases) EXPECT_EQ(current_scale_factor(c.injected, c.s1, c.s2), c.expect);
  // Zero injected current must give +0, not -0.
  EXPECT_FALSE(std::signbit(current_scale_factor(0.0, 1.0, 3.0)));
  // Zero measured currents give infinity rather than an error.
  EXPECT_TRUE(std::isinf(current_scale_factor(1.0, 0.0, 0.0)));
}

TEST(LayeredSlab, AnalyticFieldCurrentDensityAndTotalCurrent) {
  // Electrode plates (region 4, well conducting) below and above three tissue layers.
  Slab slab;
  slab.nx = 3;
  slab.ny = 2;
  slab.layer_region = {4, 1, 1, 2, 3, 3, 4};
  slab.sigma = {0.465, 0.01, 0.33, 5.0};
  slab.j0 = -2.5;
  VolumeMesh m = slab.mesh();
  // Plates are collected in file units, before scaling, from the bottom and top planes of the
  // seven layers.
  const std::vector<OwnedFace> bottom = slab.plane_faces(m, 0);
  const std::vector<OwnedFace> top = slab.plane_faces(m, slab.nz());
  scale_coordinates(m.node_coords);
  // The potential is exact per layer, so every tetrahedron's linear interpolant reproduces it.
  std::vector<double> phi = slab.potential(m);

  for (size_t e = 1; e <= m.tets(); ++e) {
    // mesh() emits 6 * nx * ny = 36 tetrahedra per cube layer in order, so dividing e - 1 by 36
    // gives the layer.
    const int layer = static_cast<int>((e - 1) / (6 * slab.nx * slab.ny));
    const TetField f = tet_field(m, slab.sigma, phi, e);
    const double ez = slab.efield_z(layer);
    // For example, a region-2 layer has E = -2.5 / 0.01 = -250, while J = sigma E is -2.5 in every
    // layer.
    EXPECT_NEAR(f.efield[2], ez, std::fabs(ez) * 1e-10) << "tetrahedron " << e;
    EXPECT_NEAR(f.current[2], slab.j0, std::fabs(slab.j0) * 1e-10) << "tetrahedron " << e;
    for (int i = 0; i < 2; ++i) {
      EXPECT_NEAR(f.efield[i], 0.0, std::fabs(ez) * 1e-10);
      EXPECT_NEAR(f.current[i], 0.0, std::fabs(slab.j0) * 1e-10);
    }
  }

  // Nodal means: |J| is J0 everywhere, |E| the count-weighted mean of the layers' fields.
  const NodalField r = compute_field(m, slab.sigma, phi);
  // Nodes on a layer boundary average the fields of the tetrahedra above and below them, weighted
  // by how many of each touch the node.
  std::vector<double> sum_e(m.nodes(), 0.0);
  std::vector<int> count(m.nodes(), 0);
  for (size_t e = 1; e <= m.tets(); ++e)
    for (int k = 0; k < 4; ++k) {
      const size_t n = static_cast<size_t>(m.corner(e, k) - 1);
      sum_e[n] += slab.efield_z(static_cast<int>((e - 1) / (6 * slab.nx * slab.ny)));
      ++count[n];
    }
  for (size_t n = 0; n < m.nodes(); ++n) {
    // All layer fields share the sign of j0, so the length of the mean is the absolute value of
    // the mean.
    const double e_expect = std::fabs(sum_e[n] / count[n]);
    EXPECT_NEAR(r.node_efield_abs[n], e_expect, e_expect * 1e-10) << "node " << n + 1;
    EXPECT_NEAR(r.node_current_abs[n], std::fabs(slab.j0), std::fabs(slab.j0) * 1e-10) << "node " << n + 1;
  }

  // Current through each plate: |J0| times its area; after scaling to I it measures I.
  const double total = std::fabs(slab.j0) * slab.plane_area();
  const double s1 = measured_current(m, slab.sigma, phi, bottom);
  const double s2 = measured_current(m, slab.sigma, phi, top);
  EXPECT_NEAR(s1, total, total * 1e-12);
  EXPECT_NEAR(s2, total, total * 1e-12);
  const double injected = 1.7 * cs;
  // With s1 = s2 = total, f = injected / total.
  const double f = current_scale_factor(injected, s1, s2);
  // Currents are linear in phi, so scaling phi by f scales each measured current by f.
  for (double& v : phi) v *= f;
  const double s1_scaled = measured_current(m, slab.sigma, phi, bottom);
  const double s2_scaled = measured_current(m, slab.sigma, phi, top);
  EXPECT_NEAR((s1_scaled + s2_scaled) * 0.5, injected, injected * 1e-12);
  EXPECT_NEAR(s1_scaled, injected, injected * 1e-12);
}
