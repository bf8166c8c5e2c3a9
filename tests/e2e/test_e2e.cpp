// End-to-end runs of the whole pipeline, driven the way an outside driver drives it:
// a layered slab between two plate electrodes (exact), the five-shell sphere head against the
// shell series, and the sphere head imported from MSH 2 binary against the TetGen text route.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <filesystem>
#include <map>
#include <numbers>

#include "element_geometry.hpp"
#include "field_results.hpp"
#include "msh_convert.h"
#include "pipeline.hpp"
#include "run_report.hpp"
#include "shell_series.hpp"
#include "slab_mesh.hpp"
#include "sphere_check.hpp"
#include "text_tables.hpp"
#include "tool_run.hpp"

namespace fs = std::filesystem;
using namespace head_driver;
using mesh_common::coordinate_scale;
using test_support::RunDir;

namespace {

const fs::path sphere_prefix = fs::path(EXAMPLES_DIR) / "sphere_head" / "sphere_head";

double max_abs(const std::vector<double>& v) {
  double m = 0;
  for (double x : v) m = std::max(m, std::abs(x));
  return m;
}

// ---------------------------------------------------------------------------------------------
// Slab: five layers in series between a top and a bottom plate. The exact potential is linear
// within each layer, so the finite-element solution reproduces it to rounding.

TEST(SlabBetweenPlates, PotentialFieldCurrentDensityAndCurrentAreExact) {
  const std::vector<e2e::SlabLayer> layers = {{3.0, 2, 1}, {2.0, 2, 2}, {1.5, 1, 3}, {2.5, 2, 4}, {4.0, 3, 5}};
  const std::vector<double> sigma = {0.465, 0.01, 1.654, 0.275, 0.126, 1.4};
  const double lx = 20.0, ly = 16.0, gel = 1.5;
  const mesh_common::VolumeMesh slab = e2e::layered_slab(lx, ly, 5, 4, layers);
  double top = 0;
  for (size_t i = 0; i < slab.nodes(); ++i) top = std::max(top, slab.node_coords[3 * i + 2]);

  RunDir dir;
  e2e::write_tetgen_text(slab, dir / "slab.node", dir / "slab.ele");
  RunSetup s;
  s.node_file = dir / "slab.node";
  s.ele_file = dir / "slab.ele";
  s.conductivities = sigma;
  s.thickness = gel;
  s.potentials = {1.0, -1.0};
  s.current_mA = 1.0;
  s.work_dir = dir / "run";
  s.bin_dir = TOOL_BIN_DIR;
  s.choose_electrodes = e2e::top_and_bottom_plates;  // electrode 1 on top, 2 at the bottom
  const RunOutcome out = run_pipeline(s);
  ASSERT_EQ(out.electrode_faces[0].size(), 2u * 5 * 4);
  ASSERT_EQ(out.electrode_faces[1].size(), 2u * 5 * 4);

  // Series resistance (per unit area, SI) from the bottom plate's outer face upwards.
  std::vector<double> bounds = {-gel, 0.0}, seg_sigma = {sigma[5]};
  for (const auto& l : layers) bounds.push_back(bounds.back() + l.thickness), seg_sigma.push_back(sigma[l.label - 1]);
  bounds.push_back(top + gel), seg_sigma.push_back(sigma[5]);
  auto resistance_below = [&](double z) {
    double r = 0;
    for (size_t k = 0; k < seg_sigma.size(); ++k) {
      const double lo = bounds[k], hi = std::min(bounds[k + 1], z);
      if (hi > lo) r += (hi - lo) * coordinate_scale / seg_sigma[k];
    }
    return r;
  };
  const double j_unscaled = 2.0 / resistance_below(top + gel + 1.0);  // A/m^2 for 2 V across
  const double area = (lx * coordinate_scale) * (ly * coordinate_scale);
  const double current = 1.0 * coordinate_scale;  // ele_size.txt's 1.0 in mA
  const double f = current / (j_unscaled * area);
  const double j = f * j_unscaled;

  // Potentials at every node, electrodes included.
  const auto& xyz = out.electrodes.updated.node_coords;
  const double scale = max_abs(out.potential);
  EXPECT_NEAR(scale, f, 1e-9 * f);
  for (size_t i = 0; i < out.potential.size(); ++i) {
    const double expected = f * (-1.0 + j_unscaled * resistance_below(xyz[3 * i + 2]));
    ASSERT_NEAR(out.potential[i], expected, 1e-9 * scale) << "node " << i + 1 << " at z " << xyz[3 * i + 2];
  }

  // Cortex (between labels 3 and 4): |J| is the same on both sides; |E| is the plain mean over
  // the tetrahedra around each node, so it weights the two layers' fields by their counts.
  const auto& cortex = out.surfaces.cortex;
  ASSERT_EQ(cortex.n, 6 * 5);
  std::vector<int> below(out.electrodes.updated.nodes() + 1, 0), above(below.size(), 0);
  for (size_t e = 0; e < slab.tets(); ++e)
    for (int k = 0; k < 4; ++k) {
      const int32_t n = slab.tet_nodes[4 * e + k];
      if (slab.tet_region[e] == 3) ++below[n];
      if (slab.tet_region[e] == 4) ++above[n];
    }
  for (int32_t i = 0; i < cortex.n; ++i) {
    const int32_t g = cortex.global_node_ids[i];
    const double e3 = j / sigma[2], e4 = j / sigma[3];
    const double expected_e = (below[g] * e3 + above[g] * e4) / (below[g] + above[g]);
    EXPECT_NEAR(out.cortex_e_abs[i], expected_e, 1e-9 * expected_e) << "cortex node " << g;
    EXPECT_NEAR(out.cortex_j_abs[i], j, 1e-9 * j) << "cortex node " << g;
  }

  // Current through each plate after scaling, delivered by each plate, and through cuts across
  // the slab: between node layers, through a node layer (z = 3), inside the plates, tilted.
  const ElectrodeCurrents currents = electrode_currents(s, out);
  for (double c : currents.measured) EXPECT_NEAR(c, current, 1e-9 * current);
  const std::vector<double>& delivered = currents.delivered;
  EXPECT_NEAR(delivered[0], current, 1e-9 * current);
  EXPECT_NEAR(delivered[1], -current, 1e-9 * current);
  const TetFields fields = tet_fields(out.electrodes.updated, out.potential, sigma);
  for (double z : {-0.7, 0.4, 3.0, 6.3, 12.2, top + 0.5})
    EXPECT_NEAR(plane_current(out.electrodes.updated, fields, {0, 0, -2}, -2 * z), current, 1e-9 * current) << "z " << z;
  EXPECT_NEAR(plane_current(out.electrodes.updated, fields, {0.2, 0.1, -1}, -5.0), current, 1e-9 * current);
}

// ---------------------------------------------------------------------------------------------
// The driver's electrode extrusion: a patch of the slab's top face becomes a conforming layer of
// electrode tetrahedra, oriented like the head mesh, filling exactly the prisms over the patch.

TEST(ElectrodeExtrusion, IsConformingConsistentlyOrientedAndFillsThePrisms) {
  const mesh_common::VolumeMesh slab = e2e::layered_slab(6.0, 4.0, 3, 2, {{2.0, 2, 1}});
  // The scalp triangles of the top face with x <= 4 (two of the three box columns).
  std::vector<Triangle> patch;
  std::map<std::array<int32_t, 3>, int> head_faces;
  for (size_t e = 0; e < slab.tets(); ++e)
    for (const auto& f : {std::array{0, 1, 2}, std::array{1, 0, 3}, std::array{0, 2, 3}, std::array{1, 3, 2}}) {
      std::array<int32_t, 3> key = {slab.tet_nodes[4 * e + f[0]], slab.tet_nodes[4 * e + f[1]], slab.tet_nodes[4 * e + f[2]]};
      const Triangle tri = key;
      std::sort(key.begin(), key.end());
      if (++head_faces[key] > 1) continue;
      bool top = true, inside = true;
      for (int32_t n : tri) {
        top = top && slab.node_coords[3 * size_t(n - 1) + 2] == 2.0;
        inside = inside && slab.node_coords[3 * size_t(n - 1)] <= 4.0;
      }
      if (top && inside) patch.push_back(tri);
    }
  ASSERT_EQ(patch.size(), 8u);
  const double thickness = 1.5;
  const ElectrodeMesh em = extrude_electrodes(slab, {patch}, thickness, 2);
  const auto& m = em.updated;
  ASSERT_EQ(em.tet_first, (std::vector<int32_t>{slab.ne + 1, m.ne + 1}));
  EXPECT_EQ(m.ne - slab.ne, 7 * 8);

  // Same orientation as the head; the electrode's volume is the patch area times the thickness.
  const double head_sign = mesh_common::tet_geometry(m.node_coords, &m.tet_nodes[0]).vol;
  double volume = 0;
  for (int32_t e = 1; e <= m.ne; ++e) {
    const double v = mesh_common::tet_geometry(m.node_coords, &m.tet_nodes[4 * size_t(e - 1)]).vol;
    ASSERT_GT(v * head_sign, 0) << "tetrahedron " << e;
    if (e > slab.ne) volume += std::abs(v);
  }
  EXPECT_NEAR(volume, 4.0 * 4.0 * thickness, 1e-12);

  // Conforming: no face is shared by more than two tetrahedra, and the outer boundary is the
  // head's minus the patch, plus three outer triangles per patch triangle and two side
  // triangles per edge on the patch's rim (8 rim edges).
  std::map<std::array<int32_t, 3>, int> faces;
  for (size_t e = 0; e < m.tets(); ++e)
    for (const auto& f : {std::array{0, 1, 2}, std::array{1, 0, 3}, std::array{0, 2, 3}, std::array{1, 3, 2}}) {
      std::array<int32_t, 3> key = {m.tet_nodes[4 * e + f[0]], m.tet_nodes[4 * e + f[1]], m.tet_nodes[4 * e + f[2]]};
      std::sort(key.begin(), key.end());
      ++faces[key];
    }
  size_t once = 0, head_once = 0;
  for (const auto& [key, count] : faces) {
    ASSERT_LE(count, 2);
    once += count == 1;
  }
  for (const auto& [key, count] : head_faces) head_once += count == 1;
  EXPECT_EQ(once, head_once - 8 + 3 * 8 + 2 * 8);

  // The outer nodes lie at the patch height plus the thickness.
  for (int32_t n : em.top_nodes[0]) EXPECT_DOUBLE_EQ(m.node_coords[3 * size_t(n - 1) + 2], 2.0 + thickness);
}

// ---------------------------------------------------------------------------------------------
// The current the example's runs carry: what each electrode delivers into the head, and the
// flux through cuts across the head between the electrodes, against the request, for a thin
// and a thick electrode (the contact-face measure that scaleGradient scales by reads 1.8% and
// 0.7% low for these).

TEST(SphereHead, CarriesTheRequestedCurrentForThinAndThickElectrodes) {
  for (const double thickness : {2.0, 12.0}) {
    SCOPED_TRACE("thickness " + std::to_string(thickness));
    RunDir dir;
    RunSetup s;
    s.node_file = sphere_prefix.string() + ".node";
    s.ele_file = sphere_prefix.string() + ".ele";
    s.conductivities = mesh_common::read_conductivity_table(fs::path(EXAMPLES_DIR) / "sphere_head" / "conductivity.txt");
    s.choose_electrodes = disc_electrodes({{1, 0, 1}, {-1, 0, 1}}, 8.0);
    s.thickness = thickness;
    s.current_mA = 1.5;
    s.work_dir = dir / "run";
    s.bin_dir = TOOL_BIN_DIR;
    const RunOutcome out = run_pipeline(s);
    const double requested = 1.5 * coordinate_scale;
    const std::vector<double> delivered = electrode_currents(s, out).delivered;
    EXPECT_NEAR(delivered[0], requested, 1e-6 * requested);
    EXPECT_NEAR(delivered[1], -requested, 1e-6 * requested);
    // Electrode 1 sits at +x, electrode 2 at -x: the current crosses the planes x = c towards -x.
    const TetFields fields = tet_fields(out.electrodes.updated, out.potential, s.conductivities);
    for (const double x : {-30.0, 0.0, 30.0})
      EXPECT_NEAR(plane_current(out.electrodes.updated, fields, {-1, 0, 0}, -x), requested, 2e-3 * requested)
          << "plane x = " << x;
  }
}

// ---------------------------------------------------------------------------------------------
// The shell series itself: with one shell (or five of equal conductivity) it must match the
// closed form for a source and sink on a homogeneous sphere,
// phi(x) = I/(4 pi sigma) [2/|x-a| + ln(2R^2 / (R^2 - x.a + R|x-a|)) / R] (source minus sink).

TEST(ShellSeries, MatchesTheHomogeneousSphereClosedForm) {
  const double R = 0.092, sigma = 0.33, I = 1e-3;
  const e2e::Vec3 a = {0.0, R * std::sin(0.6), R * std::cos(0.6)}, b = {R, 0.0, 0.0};
  auto closed = [&](const e2e::Vec3& x, const e2e::Vec3& p) {
    const double d = std::hypot(x[0] - p[0], x[1] - p[1], x[2] - p[2]);
    const double xp = x[0] * p[0] + x[1] * p[1] + x[2] * p[2];
    return I / (4 * std::numbers::pi * sigma) * (2 / d + std::log(2 * R * R / (R * R - xp + R * d)) / R);
  };
  const e2e::ShellSeries one({R}, {sigma});
  const e2e::ShellSeries five({0.07, 0.078, 0.08, 0.086, R}, {sigma, sigma, sigma, sigma, sigma});
  for (const e2e::Vec3& x : {e2e::Vec3{0.0, 0.0, 0.0}, e2e::Vec3{0.01, -0.02, 0.03}, e2e::Vec3{0.05, 0.02, 0.04},
                             e2e::Vec3{-0.06, 0.01, -0.03}, e2e::Vec3{0.0, 0.083, 0.0}}) {
    const double expected = closed(x, a) - closed(x, b);
    EXPECT_NEAR(one.potential(x, a, b, I), expected, 1e-9 * std::abs(expected) + 1e-12);
    EXPECT_NEAR(five.potential(x, a, b, I), expected, 1e-9 * std::abs(expected) + 1e-12);
  }
}

// ---------------------------------------------------------------------------------------------
// The bundled sphere head with small disc electrodes against the shell series with a point
// source and sink at the disc centres, carrying the current the pipeline measured.

TEST(SphereHead, PotentialInsideTheInnermostShellMatchesTheShellSeries) {
  RunDir dir;
  const e2e::SphereComparison c =
      e2e::compare_sphere(sphere_prefix.string() + ".node", sphere_prefix.string() + ".ele", dir / "run", TOOL_BIN_DIR);
  RecordProperty("RDM", std::to_string(c.rdm));
  RecordProperty("MAG", std::to_string(c.mag));
  std::printf("sphere head: %d tetrahedra, %zu nodes compared, current %.6f mA, RDM %.4f, MAG %.4f\n",
              c.outcome.electrodes.base_tets, c.compared_nodes, c.current * 1e3, c.rdm, c.mag);
  EXPECT_GT(c.compared_nodes, 100u);
  // 1 mA requested: ele_size.txt's 1.0 times the coordinate scale, in amperes.
  EXPECT_NEAR(c.current, coordinate_scale, 1e-9 * coordinate_scale);
  EXPECT_LE(c.rdm, 0.05);
  EXPECT_LE(std::abs(c.mag - 1.0), 0.05);
}

// ---------------------------------------------------------------------------------------------
// The same head read from the MSH 2 binary through ConvertMshFile: the text mesh it writes
// carries 6 significant digits, as the bundled TetGen text does, so the cortex field agrees.

TEST(SphereHead, MshImportGivesTheSameCortexFieldAsTheTetgenText) {
  RunDir dir;
  fs::copy_file(sphere_prefix.string() + ".msh", dir / "head.msh");
  ConvertMshFile((dir / "head.msh").string());
  ASSERT_TRUE(fs::exists(dir / "head.node"));
  ASSERT_TRUE(fs::exists(dir / "head.ele"));
  const e2e::SphereComparison from_msh =
      e2e::compare_sphere(dir / "head.node", dir / "head.ele", dir / "msh_run", TOOL_BIN_DIR);
  const e2e::SphereComparison from_text =
      e2e::compare_sphere(sphere_prefix.string() + ".node", sphere_prefix.string() + ".ele", dir / "text_run", TOOL_BIN_DIR);
  ASSERT_EQ(from_msh.outcome.surfaces.cortex.global_node_ids, from_text.outcome.surfaces.cortex.global_node_ids);
  const auto& e1 = from_msh.outcome.cortex_e_abs;
  const auto& e2 = from_text.outcome.cortex_e_abs;
  const auto& j1 = from_msh.outcome.cortex_j_abs;
  const auto& j2 = from_text.outcome.cortex_j_abs;
  ASSERT_EQ(e1.size(), e2.size());
  ASSERT_GT(e1.size(), 0u);
  for (size_t i = 0; i < e1.size(); ++i) {
    EXPECT_NEAR(e1[i], e2[i], 1e-6 * std::abs(e2[i])) << "cortex node " << i + 1;
    EXPECT_NEAR(j1[i], j2[i], 1e-6 * std::abs(j2[i])) << "cortex node " << i + 1;
  }
}

}  // namespace
