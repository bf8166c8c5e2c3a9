// solvePotential run as a process: small systems with known solutions, a layered slab between
// two plate electrodes (exact P1 solution), solver failures and refused inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "solver_case.hpp"
#include "update_list.hpp"

using namespace mesh_common;
using namespace solver_test;
using test_support::RunDir;

namespace {

// A 3 × 2 column of cells cut by the z planes into four layers 1.5, 0.5, 2.5 and 0.5 thick;
// layer_region labels each layer, label 1 twice, and sigma holds one conductivity per label, the
// fourth for electrode label 4. The plates are fixed to 1.25 above and −0.5 below.
PlateSlab layered_slab() {
  PlateSlab s;
  s.nx = 3;
  s.ny = 2;
  s.z_planes = {0, 1.5, 2, 4.5, 5};
  s.layer_region = {1, 2, 3, 1};
  s.sigma = {0.33, 0.0042, 1.79, 2.5};
  s.electrode_region = 4;
  s.plate = 0.75;
  s.top_potential = 1.25;
  s.bottom_potential = -0.5;
  return s;
}

// With top_label_in_bundle not 0, the bundle gives the head's top layer that label (the head
// mesh keeps its own) and the solution is that of the slab whose top layer has it.
void expect_exact(const PlateSlab& slab, HeadBy head = HeadBy::in_process, int32_t top_label_in_bundle = 0) {
  // The case is built from the slab as given, so the relabelling below changes only the bundle's
  // mesh and the copy used for the exact answer.
  SolverCase c = slab.build();
  PlateSlab solved = slab;
  if (top_label_in_bundle != 0) {
    // Each cell of a layer is six tetrahedra, 6 × 3 × 2 = 36 for this slab; the last 36 tetrahedra
    // of the head mesh are taken as its top layer, and the loop relabels the same indices in the
    // bundle's mesh.
    const size_t layer_tets = 6 * static_cast<size_t>(slab.nx * slab.ny);
    for (size_t e = c.base.tets() - layer_tets; e < c.base.tets(); ++e)
      c.updated().tet_region[e] = top_label_in_bundle;
    // The exact solution must use the conductivity of the new label, since the bundle's label is
    // the one solved with.
    solved.layer_region.back() = top_label_in_bundle;
  }
  RunDir dir;
  write_case(dir, c, head);
  const SolveRun run = run_solver(dir);
  ASSERT_EQ(run.tool.status, 0) << run.tool.out << run.tool.err;
  EXPECT_EQ(run.tool.out, "");
  const std::vector<double> want = solved.exact(c);
  ASSERT_EQ(run.potential.size(), want.size());
  // Messages count nodes from 1, as the pairs do.
  for (size_t n = 0; n < want.size(); ++n) EXPECT_NEAR(run.potential[n], want[n], 1e-10) << "node " << n + 1;
}

}  // namespace

// One node and no tetrahedra: the pair (1, −1) ties node 1 to entry 1 of the table, 2.0, and the
// written potential is −2.0, the table's value negated.
TEST(SolvePotential, SingleNodeFixedByTwoGivesMinusTwo) {
  SolverCase c = extend_case(make_mesh({0, 0, 0}, {}), 0, 0);
  c.potentials = {2.0};
  c.pairs = {{1, -1}};
  RunDir dir;
  write_case(dir, c);
  const SolveRun run = run_solver(dir);
  ASSERT_EQ(run.tool.status, 0) << run.tool.out << run.tool.err;
  EXPECT_EQ(run.potential, (std::vector<double>{-2.0}));
}

// Each node v is tied to its own entry v, holding 0.5v − 7, so no unknown is left and the result
// is just the negated table.
TEST(SolvePotential, EveryNodeFixedGivesMinusTheirValues) {
  SolverCase c = layered_slab().build();
  c.potentials.clear();
  c.pairs.clear();
  for (int32_t v = 1; v <= c.updated().nn; ++v) {
    c.potentials.push_back(0.5 * v - 7.0);
    c.pairs.push_back({v, -v});
  }
  // Entry 2 becomes 1.5 in place of −6.0, so node 2's expected potential is −1.5.
  c.potentials[1] = 1.5;
  c.pairs[16] = {17, -2};  // (17, -2) with entry 2 = 1.5 fixes node 17 to -1.5
  RunDir dir;
  write_case(dir, c);
  const SolveRun run = run_solver(dir);
  ASSERT_EQ(run.tool.status, 0) << run.tool.out << run.tool.err;
  ASSERT_EQ(run.potential.size(), static_cast<size_t>(c.updated().nn));
  for (int32_t v = 1; v <= c.updated().nn; ++v)
    EXPECT_EQ(run.potential[v - 1], -c.potentials[-c.pairs[v - 1].minus_index - 1]) << v;
  EXPECT_EQ(run.potential[16], -1.5);
}

// Each row changes one way the slab is written: the sign fields choose the handedness of head and
// electrode tetrahedra, list_head_top lists the head's top nodes in the bundle so their tetrahedra
// are assembled again, and a non-zero label relabels the top layer in the bundle only.
TEST(SolvePotential, LayeredSlabBetweenPlatesIsExact) {
  const struct {
    const char* name;
    int head_sign, electrode_sign;
    bool list_head_top;
    int32_t top_label_in_bundle;  // 0: the bundle keeps the head's labels
  } cases[] = {{"right-handed", -1, -1, false, 0},
               {"left-handed", 1, 1, false, 0},
               {"electrodes of the other handedness", -1, 1, false, 0},
               {"left-handed head, right-handed electrodes", 1, -1, false, 0},
               {"head tetrahedra at the top re-assembled", -1, -1, true, 0},
               {"head tetrahedra at the top relabelled in the bundle", -1, -1, true, 3},
               {"left-handed head relabelled at the top", 1, -1, true, 2}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    PlateSlab slab = layered_slab();
    slab.head_sign = k.head_sign;
    slab.electrode_sign = k.electrode_sign;
    slab.list_head_top_nodes = k.list_head_top;
    expect_exact(slab, HeadBy::in_process, k.top_label_in_bundle);
  }
}

// The same slab with the head files made by the pipeline tools instead of in this process, with a
// left-handed head and right-handed electrodes.
TEST(SolvePotential, LayeredSlabThroughThePipelineTools) {
  PlateSlab slab = layered_slab();
  slab.head_sign = 1;
  slab.electrode_sign = -1;
  expect_exact(slab, HeadBy::tools);
}

TEST(SolvePotential, PairsOrderAndRepeatsDecideTheFixedValues) {
  // Node 1 fixed, a node listed three times with one potential (twice by one entry, once by
  // another entry of the same value) and neighbouring fixed nodes (nodes 2 and 6 share a
  // tetrahedron) on top of the plates.
  PlateSlab slab = layered_slab();
  SolverCase c = slab.build();
  c.potentials.push_back(-0.1);  // entry 3: potential 0.1
  c.potentials.push_back(-0.1);  // entry 4: the same
  c.pairs.push_back({1, -3});
  c.pairs.push_back({2, -3});
  // Node 6 takes entry 2, the bottom plate's value, and must come out exactly −0.5 although it
  // shares a tetrahedron with node 2 fixed at 0.1.
  c.pairs.push_back({6, -2});
  c.pairs.push_back({2, -4});
  // Node 2's third listing repeats entry 3; with entry 4 of the same value, its three listings
  // agree and are accepted, where two different values are refused further down.
  c.pairs.push_back({2, -3});
  RunDir dir;
  write_case(dir, c);
  const SolveRun run = run_solver(dir);
  ASSERT_EQ(run.tool.status, 0) << run.tool.out << run.tool.err;
  EXPECT_EQ(run.potential[0], 0.1);
  EXPECT_EQ(run.potential[1], 0.1);
  EXPECT_EQ(run.potential[5], -0.5);
  // The free nodes must stay finite with the extra fixed nodes inside the conducting slab.
  for (double v : run.potential) EXPECT_TRUE(std::isfinite(v));
}

TEST(SolvePotential, BundleOfTheSameHeadWithinRoundingOrChangedAroundListedNodesIsAccepted) {
  // The head placed far from the origin, so that rounding its coordinates moves them.
  const auto far_head = [](SolverCase& c) {
    for (VolumeMesh* m : {&c.base, &c.updated()})
      for (size_t v = 0; v < m->nodes(); ++v) {
        m->node_coords[3 * v] += 137.123456789;
        m->node_coords[3 * v + 1] -= 91.987654321;
      }
  };
  const struct {
    const char* name;
    bool list_head_top;
    void (*copy)(SolverCase&, int32_t na);
  } cases[] = {
      {"head copied through single precision", false,
       [](SolverCase& c, int32_t na) {
         // Only the first na coordinate triples, the head mesh's nodes, are rounded; nodes after
         // them are left exact.
         for (size_t k = 0; k < 3 * static_cast<size_t>(na); ++k)
           c.updated().node_coords[k] = static_cast<float>(c.updated().node_coords[k]);
       }},
      {"head copied through six significant digits", false,
       [](SolverCase& c, int32_t na) {
         for (size_t k = 0; k < 3 * static_cast<size_t>(na); ++k) {
           char text[32];
           // %.6g keeps six significant digits, so a coordinate near 137 keeps three decimals and
           // moves by up to 0.0005.
           std::snprintf(text, sizeof text, "%.6g", c.updated().node_coords[k]);
           c.updated().node_coords[k] = std::strtod(text, nullptr);
         }
       }},
      {"listed head nodes moved, tetrahedra around them relabelled", true,
       [](SolverCase& c, int32_t) {
         // Listed nodes may move and tetrahedra with a listed corner may change label, so a shift
         // of 0.3 in x and label 3 around them must still be accepted.
         const ListedNodes listed(c.updated(), c.bundle.update_node_list);
         for (int32_t v : c.bundle.update_node_list) c.updated().node_coords[3 * (v - 1)] += 0.3;
         for (size_t e = 0; e < c.base.tets(); ++e)
           if (listed.any_corner_of(&c.updated().tet_nodes[4 * e])) c.updated().tet_region[e] = 3;
       }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    PlateSlab slab = layered_slab();
    slab.list_head_top_nodes = k.list_head_top;
    SolverCase c = slab.build();
    far_head(c);
    k.copy(c, c.base.nn);
    RunDir dir;
    write_case(dir, c);
    const SolveRun run = run_solver(dir);
    EXPECT_EQ(run.tool.status, 0) << run.tool.err;
    EXPECT_EQ(run.potential.size(), static_cast<size_t>(c.updated().nn));
  }
}

// Eleven names are enough; the first two name files that do not exist and the run still succeeds,
// so the solve does not depend on them.
TEST(SolvePotential, RunListOfElevenLinesSuffices) {
  SolverCase c = layered_slab().build();
  RunDir dir;
  write_case(dir, c);
  dir.write_filelist({"missing.node", "missing.ele", "mesh.bin", "pattern.bin", "matrix.bin", "surface.bin",
                      "sigma.txt", "bundle.bin", "potentials.txt", "dirichlet.txt", "potential.bin"});
  const SolveRun run = run_solver(dir);
  ASSERT_EQ(run.tool.status, 0) << run.tool.err;
  EXPECT_EQ(run.potential.size(), static_cast<size_t>(c.updated().nn));
}

// Each failure must leave the earlier potential.bin in place, print its one line on standard
// output and end with the status of its kind: 255 for a zero pivot, 253 for an unclassifiable
// error, 251 for an empty system, 65 for a refused input.
TEST(SolvePotential, SolverFailuresPrintOneLineAndWriteNothing) {
  const char* const unclassifiable = "CHOLMOD-Error, An unclassifiable error occurred\n";
  const struct {
    const char* name;
    void (*spoil)(SolverCase&);
    void (*damage)(const RunDir&);  // of the files written, or nullptr
    const char* line;
    int status;
    const char* reason;  // how the one line on standard error starts; "" for none, nullptr unchecked
  } cases[] = {
      {"negative conductivities", [](SolverCase& c) { c.sigma = {-1.0, -2.0, -3.0, -4.0}; }, nullptr,
       "CHOLMOD-Error, Zero Pivot detected\n", 255, ""},
      {"electrodes of negative conductivity, nothing fixed", [](SolverCase& c) { c.pairs.clear(); c.sigma[3] = -1.0; },
       nullptr, "CHOLMOD-Error, Zero Pivot detected\n", 255,
       "no fixed potential reaches a part of 84 nodes, node 1 at (0, 0, 0) among them\n"},
      {"head matrix entry NaN", [](SolverCase&) {},
       [](const RunDir& d) { test_support::put<double>(d, "matrix.bin", 4, NAN); },  // entry (1, 1)
       unclassifiable, 253, "matrix entry (1, 1) of the system is NaN\n"},
      {"fixed potential times a matrix entry overflows",
       [](SolverCase& c) {
         // Each potential is in range alone, but times the electrodes' matrix entries from
         // conductivity 1e4 the product passes the largest double, so node 1's right-hand side
         // becomes −Inf and the run ends with 253.
         c.potentials = {1.7e308, -1.7e308};
         c.sigma[3] = 1e4;
       },
       nullptr, unclassifiable, 253, "the right-hand side of node 1 of the system is -Inf\n"},
      {"conductivities 24 orders apart", [](SolverCase& c) { c.sigma = {1e12, 1e-12, 1e12, 1.0}; }, nullptr,
       unclassifiable, 253, "the relative residual max|b - Ax| / max|b| of the solution is "},
      {"infinite potential (refused where read)",
       [](SolverCase& c) { c.potentials[0] = INFINITY; }, nullptr, "", 65, nullptr},
      {"no nodes at all",
       [](SolverCase& c) {
         // An empty mesh with no pairs gives a system of zero columns: 251 with nothing on
         // standard error.
         c = extend_case(make_mesh({}, {}), 0, 0);
       },
       nullptr, "CHOLMOD-Error, Number of columns less than one\n", 251, ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    SolverCase c = layered_slab().build();
    k.spoil(c);
    RunDir dir;
    write_case(dir, c);
    if (k.damage != nullptr) k.damage(dir);
    dir.write_text("potential.bin", "earlier");
    const SolveRun run = run_solver(dir);
    EXPECT_EQ(run.tool.status, k.status);
    EXPECT_EQ(run.tool.out, k.line);
    // An empty reason demands an empty standard error; any other reason must start the error text,
    // which must be exactly one line.
    if (k.reason != nullptr && *k.reason == '\0') {
      EXPECT_EQ(run.tool.err, "");
    } else if (k.reason != nullptr) {
      EXPECT_EQ(run.tool.err.rfind(k.reason, 0), 0u) << run.tool.err;
      EXPECT_EQ(std::count(run.tool.err.begin(), run.tool.err.end(), '\n'), 1) << run.tool.err;
    }
    EXPECT_EQ(dir.read_text("potential.bin"), "earlier");
  }
}

// Every case is a refused input: status 65, a line naming the file at fault and, where given, a
// detail, and no potential written.
TEST(SolvePotential, IndicesThatNameNothingAreRefused) {
  const struct {
    const char* name;
    void (*spoil)(SolverCase&);
    const char* file;
    const char* detail = "";  // text the line must hold
  } cases[] = {
      {"pair node 0", [](SolverCase& c) { c.pairs[3].node = 0; }, "dirichlet.txt"},
      {"pair node past N", [](SolverCase& c) { c.pairs[3].node = c.updated().nn + 1; }, "dirichlet.txt"},
      {"pair index 0", [](SolverCase& c) { c.pairs[0].minus_index = 0; }, "dirichlet.txt",
       " 0\": the second number must be minus a potential index, -1..-2"},
      {"pair index positive", [](SolverCase& c) { c.pairs[0].minus_index = 1; }, "dirichlet.txt",
       "pair 1 reads \"61 1\": the second number must be minus a potential index, -1..-2"},
      {"pair index past the table", [](SolverCase& c) { c.pairs[0].minus_index = -3; }, "dirichlet.txt",
       " -3\": the second number must be minus a potential index, -1..-2"},
      {"pair index with one potential",
       [](SolverCase& c) {
         c.potentials.resize(1);
         c.pairs[0].minus_index = -2;
       },
       "dirichlet.txt", "which can only be -1"},
      {"node fixed to two potentials",
       [](SolverCase& c) {
         // Node 61 tied to entries 1 and 2, values 1.25 and −0.5; the message quotes both lines,
         // unlike the repeats of one value accepted above.
         c.pairs.push_back({c.pairs[0].node, -1});
         c.pairs.push_back({c.pairs[0].node, -2});
       },
       "dirichlet.txt",
       "node 61 is fixed to two different potentials: line 2 reads \"61 -1\" (1.25) and line 27 reads \"61 -2\" (-0.5)"},
      {"new tetrahedron without a listed corner",
       [](SolverCase& c) {
         // Only the top plate's nodes listed: the bottom plate's tetrahedra would be left out.
         std::erase_if(c.bundle.update_node_list,
                       [&](int32_t v) { return c.updated().node_coords[3 * size_t(v - 1) + 2] < 0; });
       },
       "bundle.bin", "is new (the head mesh has "},
      {"label 0", [](SolverCase& c) { c.updated().tet_region[5] = 0; }, "bundle.bin"},
      {"label past the table", [](SolverCase& c) { c.updated().tet_region.back() = 5; }, "bundle.bin"},
      {"corner 0", [](SolverCase& c) { c.updated().tet_nodes.back() = 0; }, "bundle.bin"},
      {"corner past N", [](SolverCase& c) { c.updated().tet_nodes[7] = c.updated().nn + 1; }, "bundle.bin"},
      {"fewer nodes than the head mesh",
       [](SolverCase& c) {
         // The bundle mesh is the head mesh less its last node, with no listed nodes and one pair
         // left, so only the node count is wrong.
         VolumeMesh& m = c.updated();
         m = c.base;
         m.nn -= 1;
         m.node_coords.resize(3 * m.nodes());
         c.bundle.update_node_list.clear();
         c.pairs = {{1, -1}};
       },
       "bundle.bin"},
      {"corner pair missing from the pattern",
       [](SolverCase& c) {
         // A new tetrahedron on head nodes of the second and third planes that are no
         // neighbours and touch no new node, with a listed corner.
         VolumeMesh& m = c.updated();
         // The four corners are head nodes of the second and third planes that share no
         // tetrahedron, so their pairs are absent from the head's pattern; listing node 13 gets
         // the tetrahedron past the listed-corner rule so the pattern check is what refuses it.
         m.tet_nodes.insert(m.tet_nodes.end(), {13, 26, 27, 31});
         m.tet_region.push_back(1);
         m.ne += 1;
         c.bundle.update_node_list.push_back(13);
       },
       "bundle.bin"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    SolverCase c = layered_slab().build();
    k.spoil(c);
    RunDir dir;
    write_case(dir, c);
    const SolveRun run = run_solver(dir);
    EXPECT_EQ(run.tool.status, 65) << run.tool.err;
    EXPECT_NE(run.tool.err.find("solvePotential: severe (65): data out of range"), std::string::npos) << run.tool.err;
    EXPECT_NE(run.tool.err.find(k.file), std::string::npos) << run.tool.err;
    EXPECT_NE(run.tool.err.find(k.detail), std::string::npos) << run.tool.err;
    EXPECT_FALSE(run.written);
  }
}

// Status 29 is expected when a file is missing and 24 when a file ends early; neither may write a
// result.
TEST(SolvePotential, MissingOrShortInputsEndWithTheirDiagnostic) {
  const struct {
    const char* name;
    void (*spoil)(const RunDir&);
    int status;
  } cases[] = {
      {"missing surface file", [](const RunDir& d) { std::filesystem::remove(d / "surface.bin"); }, 29},
      {"surface file ending inside the cortex block",
       [](const RunDir& d) { test_support::Bytes().i32(0).i32(0).i32(3).save(d / "surface.bin"); }, 24},
      {"missing dirichlet table", [](const RunDir& d) { std::filesystem::remove(d / "dirichlet.txt"); }, 29},
      {"dirichlet table with too few pairs", [](const RunDir& d) { d.write_text("dirichlet.txt", "3\n1 -1\n"); }, 24},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    RunDir dir;
    write_case(dir, layered_slab().build());
    k.spoil(dir);
    const SolveRun run = run_solver(dir);
    EXPECT_EQ(run.tool.status, k.status) << run.tool.err;
    EXPECT_FALSE(run.written);
  }
}

TEST(SolvePotential, PartsWithoutAFixedNodeAreAZeroPivot) {
  // Every case has a conducting part that no fixed node reaches: singular at any size. The slab
  // has 84 nodes, node 1 at the origin; a separate box starts at node 85, at (16, 16, 16).
  const struct {
    const char* name;
    // Each spoil leaves a conducting part with no fixed node; for add_separate_box the counts 8,
    // 125 and 729 are (n + 1)^3 for n = 1, 4 and 8 cubes along an edge.
    void (*spoil)(SolverCase&);
    const char* reason;  // the line on standard error
  } cases[] = {
      {"no fixed node", [](SolverCase& c) { c.pairs.clear(); },
       "no fixed potential reaches a part of 84 nodes, node 1 at (0, 0, 0) among them\n"},
      {"floating box of 1 cube", [](SolverCase& c) { add_separate_box(c, 1, 4); },
       "no fixed potential reaches a part of 8 nodes, node 85 at (16, 16, 16) among them\n"},
      {"floating box of 64 cubes", [](SolverCase& c) { add_separate_box(c, 4, 4); },
       "no fixed potential reaches a part of 125 nodes, node 85 at (16, 16, 16) among them\n"},
      {"floating box of 512 cubes", [](SolverCase& c) { add_separate_box(c, 8, 4); },
       "no fixed potential reaches a part of 729 nodes, node 85 at (16, 16, 16) among them\n"},
      {"no fixed node and a floating box",
       [](SolverCase& c) {
         // The slab loses its fixed nodes and a one-cube box is added, so two parts are unreached;
         // the line counts them and describes only the first, the slab.
         c.pairs.clear();
         add_separate_box(c, 1, 4);
       },
       "no fixed potential reaches 2 parts of the system, the first of 84 nodes, node 1 at (0, 0, 0) "
       "among them\n"},
      {"cut off by conductivity 0",
       [](SolverCase& c) {
         c.sigma[1] = 0.0;  // the second layer: the bottom plate's side hangs on nothing
         // Dropping every pair to entry 2 unfixes the bottom plate, so its side of the insulating
         // layer, 36 nodes from node 1, is left unreached.
         std::erase_if(c.pairs, [](const FixedNodePair& p) { return p.minus_index == -2; });
       },
       "no fixed potential reaches a part of 36 nodes, node 1 at (0, 0, 0) among them\n"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    SolverCase c = layered_slab().build();
    k.spoil(c);
    RunDir dir;
    write_case(dir, c);
    dir.write_text("potential.bin", "earlier");
    const SolveRun run = run_solver(dir);
    // A singular system ends with status 255, the zero-pivot line and the exact reason, and the
    // old result stays.
    EXPECT_EQ(run.tool.status, 255) << run.tool.err;
    EXPECT_EQ(run.tool.out, "CHOLMOD-Error, Zero Pivot detected\n");
    EXPECT_EQ(run.tool.err, k.reason);
    EXPECT_EQ(dir.read_text("potential.bin"), "earlier");
  }
}

TEST(SolvePotential, NodesWithoutEntriesGetZeroAndFixedPartsSolveApart) {
  // The expected potential of every node after the change.
  using Want = std::vector<double> (*)(const PlateSlab&, const SolverCase&);
  const struct {
    const char* name;
    void (*change)(SolverCase&);
    Want want;
  } cases[] = {
      {"box of conductivity 0",
       [](SolverCase& c) {
         // The box gets label 5, whose conductivity is the new fifth entry 0, so its nodes have no
         // entries in the system and must be written as 0.
         c.sigma.push_back(0.0);
         add_separate_box(c, 3, 5);
       },
       [](const PlateSlab& s, const SolverCase& c) {
         // The slab's own exact solution, from an unchanged case, followed by zeros for the box's
         // nodes.
         std::vector<double> x = s.exact(s.build());
         x.resize(c.bundle.updated_mesh.nodes(), 0.0);
         return x;
       }},
      {"plates apart at conductivity 0", [](SolverCase& c) { c.sigma[1] = 0.0; },
       [](const PlateSlab& s, const SolverCase& c) {
         // Each side of the insulating layer takes its own plate's potential.
         std::vector<double> x;
         const VolumeMesh& m = c.bundle.updated_mesh;
         for (size_t n = 0; n < m.nodes(); ++n)
           x.push_back(m.node_coords[3 * n + 2] <= 1.5 ? s.bottom_potential : s.top_potential);
         return x;
       }},
  };
  const PlateSlab slab = layered_slab();
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    SolverCase c = slab.build();
    k.change(c);
    RunDir dir;
    write_case(dir, c);
    const SolveRun run = run_solver(dir);
    ASSERT_EQ(run.tool.status, 0) << run.tool.out << run.tool.err;
    const std::vector<double> want = k.want(slab, c);
    ASSERT_EQ(run.potential.size(), want.size());
    for (size_t n = 0; n < want.size(); ++n) EXPECT_NEAR(run.potential[n], want[n], 1e-10) << "node " << n + 1;
  }
}

TEST(SolvePotential, WithoutItsSolverLibraryEndsWithOneLine) {
  // The tool copied on its own, away from the solver library it loads from beside itself.
  RunDir bin, dir;
  std::filesystem::copy_file(test_support::tool_path("solvePotential"), bin / "solvePotential");
  write_case(dir, layered_slab().build());
  dir.write_text("potential.bin", "earlier");
  // The tool must end with 253 and the unclassifiable line, name the library on standard error and
  // leave the old result.
  const test_support::ToolResult run = test_support::run_tool((bin / "solvePotential").string(), dir.path());
  EXPECT_EQ(run.status, 253);
  EXPECT_EQ(run.out, "CHOLMOD-Error, An unclassifiable error occurred\n");
  EXPECT_NE(run.err.find("libhead_sparse_solver.so"), std::string::npos) << run.err;
  EXPECT_EQ(dir.read_text("potential.bin"), "earlier");
}
