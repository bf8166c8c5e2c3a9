// The solver's steps called directly: tables, element matrix, extended matrix, element patch,
// elimination of fixed potentials, the split of the system and the failure lines.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <tuple>

#include "element_patch.hpp"
#include "extended_matrix.hpp"
#include "fixed_potentials.hpp"
#include "floating_parts.hpp"
#include "literal_steps.hpp"
#include "solver_case.hpp"
#include "sparse_direct_solve.hpp"
#include "update_list.hpp"

using namespace mesh_common;
using namespace solver_test;
using test_support::RunDir;

namespace {

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), 8 * a.size()) == 0;
}

void expect_same_matrix(const CsrUpper& got, const CsrUpper& want) {
  EXPECT_EQ(got.nnz, want.nnz);
  EXPECT_EQ(got.ia, want.ia);
  EXPECT_EQ(got.ja, want.ja);
  EXPECT_TRUE(same_bits(got.a, want.a));
}

// A slab with plate electrodes, plus an electrode tetrahedron on head nodes only, whose corner
// pair is present because its smallest node shares a tetrahedron with a new node, and an
// isolated new node.
SolverCase varied_case() {
  PlateSlab slab;
  slab.nx = 3;
  slab.z_planes = {0, 1, 2.5, 4};
  slab.layer_region = {1, 2, 1};
  slab.sigma = {0.33, 0.01, 2.0};
  slab.electrode_region = 3;
  SolverCase c = slab.build();
  VolumeMesh& m = c.updated();
  std::vector<int32_t> top;  // head nodes of the top plane
  for (size_t n = 1; n <= static_cast<size_t>(c.base.nn); ++n)
    if (m.node_coords[3 * (n - 1) + 2] == 4.0) top.push_back(static_cast<int32_t>(n));
  m.tet_nodes.insert(m.tet_nodes.end(), {top[0] - 12, top[0], top[1], top[5]});
  m.tet_region.push_back(3);
  m.node_coords.insert(m.node_coords.end(), {50.0, 50.0, 50.0});
  m.nn += 1;
  m.ne += 1;
  c.bundle.update_node_list.push_back(m.nn);
  return c;
}

}  // namespace

TEST(TetStiffness, UnitTetrahedronInBothOrders) {
  const double right[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  double ke[10];
  EXPECT_DOUBLE_EQ(tet_stiffness(right, 1.0, ke), -1.0 / 6);
  const double want[10] = {-0.5, 1.0 / 6, 1.0 / 6, 1.0 / 6, -1.0 / 6, 0, 0, -1.0 / 6, 0, -1.0 / 6};
  for (int k = 0; k < 10; ++k) EXPECT_NEAR(ke[k], want[k], 1e-15) << k;
  const double swapped[12] = {0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1};  // corners 2 and 3 exchanged
  EXPECT_DOUBLE_EQ(tet_stiffness(swapped, 2.0, ke), 1.0 / 6);
  EXPECT_NEAR(ke[0], 1.0, 1e-15);
  for (int k : {1, 2, 3}) EXPECT_NEAR(ke[k], -1.0 / 3, 1e-15);
  for (int k : {4, 7, 9}) EXPECT_NEAR(ke[k], 1.0 / 3, 1e-15);
}

TEST(FixedPotentialTables, PairsInFileOrderAcrossLines) {
  RunDir dir;
  dir.write_text("d.txt", "4\n17 -2\n1530\n-1\n\n3, -1, 99\n 8 -3 junk\n");
  const auto pairs = read_dirichlet_node_table(dir / "d.txt");
  ASSERT_EQ(pairs.size(), 4u);
  const int32_t want[4][2] = {{17, -2}, {1530, -1}, {3, -1}, {8, -3}};
  for (int b = 0; b < 4; ++b) {
    EXPECT_EQ(pairs[b].node, want[b][0]);
    EXPECT_EQ(pairs[b].minus_index, want[b][1]);
  }
  EXPECT_EQ(pairs[0].index(), 2);
  dir.write_text("none.txt", "-3\n");
  EXPECT_TRUE(read_dirichlet_node_table(dir / "none.txt").empty());
  dir.write_text("p.txt", "2\n1.5 7\n-2.25\n");
  EXPECT_EQ(read_electrode_potential_table(dir / "p.txt"), (std::vector<double>{1.5, -2.25}));
  // A comma that a blank or text follows, or that follows a blank, only separates.
  dir.write_text("c.txt", "3\n1, 654\n0,x\n2 ,5\n");
  EXPECT_EQ(read_electrode_potential_table(dir / "c.txt"), (std::vector<double>{1.0, 0.0, 2.0}));
}

TEST(ReadSolverInputs, ScalesBothMeshesAndKeepsEverythingElseAsRead) {
  SolverCase c = extend_case(make_mesh({0, 0, 0, 1000, 0, 0, 0, 1000, 0, 0, 0, 1000, 1000, 1000, 1000},
                                       {1, 2, 3, 4, 2, 3, 4, 5}),
                             4, 1);
  c.sigma = {0.5};
  c.potentials = {1000.0};
  c.pairs = {{5, -1}};
  RunDir dir;
  write_case(dir, c);
  const SolverInputs in = read_solver_inputs({dir / "mesh.bin", dir / "bundle.bin", dir / "pattern.bin",
                                              dir / "matrix.bin", dir / "surface.bin", dir / "sigma.txt",
                                              dir / "potentials.txt", dir / "dirichlet.txt"});
  EXPECT_EQ(in.base_mesh.node_coords[3], 1.0000000474974513);
  EXPECT_EQ(in.updated_mesh().node_coords[12], 1.0000000474974513);
  EXPECT_EQ(in.electrode_potentials, (std::vector<double>{1000.0}));
  EXPECT_EQ(in.sigma_by_region, (std::vector<double>{0.5}));
  EXPECT_EQ(in.base_pattern.cols, assemble_head(c.base, c.sigma).pattern.cols);
  EXPECT_EQ(in.bundle.update_node_list, (std::vector<int32_t>{5}));
}

TEST(ExtendBaseMatrix, WithoutNewNodesIsTheHeadSystemBitForBit) {
  PlateSlab slab;
  slab.z_planes = {0, 1, 3};
  slab.layer_region = {1, 2};
  slab.sigma = {0.3, 1.7};
  const SolverCase full = slab.build();
  SolverCase c = extend_case(full.base, full.base.nn, full.base.ne);
  c.sigma = slab.sigma;
  const SolverInputs in = inputs_of(c);
  const CsrUpper m = extend_base_matrix(in.base_mesh.nn, in.base_pattern, in.base_matrix, in.updated_mesh());
  expect_same_matrix(m, in.base_matrix);
}

TEST(ExtendBaseMatrix, MatchesTheRowByRowProcedure) {
  SolverCase plain = [] {
    PlateSlab slab;
    slab.z_planes = {0, 2};
    slab.layer_region = {1};
    slab.sigma = {1.0};
    return slab.build();
  }();
  SolverCase shuffled = plain;  // corners listed in another order, new tetrahedra first in list
  for (size_t e = 0; e < shuffled.updated().tets(); ++e)
    std::rotate(&shuffled.updated().tet_nodes[4 * e], &shuffled.updated().tet_nodes[4 * e + 1],
                &shuffled.updated().tet_nodes[4 * e + 4]);
  shuffled.base.tet_nodes.assign(shuffled.updated().tet_nodes.begin(),
                                 shuffled.updated().tet_nodes.begin() + 4 * shuffled.base.ne);
  for (SolverCase* c : {&plain, &shuffled}) c->sigma = {1.0};
  SolverCase varied = varied_case();
  for (const SolverCase* c : {&plain, &shuffled, &varied}) {
    const SolverInputs in = inputs_of(*c);
    const CsrUpper m = extend_base_matrix(in.base_mesh.nn, in.base_pattern, in.base_matrix, in.updated_mesh());
    expect_same_matrix(m, literal_extend(in.base_mesh.nn, in.base_pattern, in.base_matrix, in.updated_mesh()));
  }
}

TEST(ExtendBaseMatrix, HeadNodeNextToANewNodeGainsAZeroColumn) {
  // Two tetrahedra sharing face 2-3-4; node 6 is new and joins node 2 and 4 through a third.
  const VolumeMesh m = make_mesh({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 2, 0, 0},
                                 {1, 2, 3, 4, 2, 3, 4, 5, 2, 6, 4, 5});
  const SolverInputs in = inputs_of(extend_case(m, 5, 2));
  const CsrUpper x = extend_base_matrix(5, in.base_pattern, in.base_matrix, in.updated_mesh());
  const CsrUpper& b = in.base_matrix;
  // Row 2: 2 3 4 5 in the head, 2 3 4 5 6 now; its head values stay in place.
  EXPECT_EQ(std::vector<int32_t>(x.ja.begin() + x.ia[1] - 1, x.ja.begin() + x.ia[2] - 1),
            (std::vector<int32_t>{2, 3, 4, 5, 6}));
  for (int k = 0; k < 4; ++k) EXPECT_EQ(x.a[x.ia[1] - 1 + k], b.a[b.ia[1] - 1 + k]);
  EXPECT_EQ(x.a[x.ia[1] - 1 + 4], 0.0);
  // Row 1 and row 3 touch no new node: unchanged. Row 6 (new): itself, value 0.
  for (int row : {1, 3})
    for (int k = 0; k < x.ia[row] - x.ia[row - 1]; ++k) EXPECT_EQ(x.a[x.ia[row - 1] - 1 + k], b.a[b.ia[row - 1] - 1 + k]);
  EXPECT_EQ(x.ia[6] - x.ia[5], 1);
  EXPECT_EQ(x.a[x.ia[5] - 1], 0.0);
}

TEST(ElementPatch, SelectsOnlyTetrahedraWithAListedCorner) {
  SolverCase c = varied_case();
  EXPECT_TRUE(select_reassembled_tets(c.updated(), {}).empty());
  const std::vector<int32_t> listed{c.base.nn + 1, 0, c.updated().nn + 5};  // out-of-range entries select nothing
  const std::vector<int32_t> tets = select_reassembled_tets(c.updated(), listed);
  ASSERT_FALSE(tets.empty());
  EXPECT_TRUE(std::is_sorted(tets.begin(), tets.end()));
  for (int32_t e : tets) {
    bool has = false;
    for (int k = 0; k < 4; ++k) has = has || c.updated().corner(e, k) == c.base.nn + 1;
    EXPECT_TRUE(has) << e;
  }
}

TEST(ElementPatch, HeadTetrahedronReassembledTakesAwayItsHeadLabelAndAddsItsNewOne) {
  // Head tetrahedra 1 and 2; the mesh with electrodes relabels tetrahedron 2 (region 2) and
  // lists node 4, so both are taken away with the head mesh's label and added back with the
  // bundle's: tetrahedron 1 cancels, tetrahedron 2 conducts with region 2's conductivity only,
  // as in the head matrix of the relabelled head.
  VolumeMesh head = make_mesh({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1}, {1, 2, 3, 4, 2, 3, 4, 5});
  SolverCase c = extend_case(head, 5, 2);
  c.sigma = {1.0, 7.0};
  c.updated().tet_region[1] = 2;
  c.bundle.update_node_list = {4};
  const SolverInputs in = inputs_of(c);
  CsrUpper m = extend_base_matrix(5, in.base_pattern, in.base_matrix, in.updated_mesh());
  const std::vector<int32_t> tets = select_reassembled_tets(in.updated_mesh(), in.bundle.update_node_list);
  EXPECT_EQ(tets, (std::vector<int32_t>{1, 2}));
  const MeshOrientation o = mesh_orientation(in.base_mesh.node_coords, in.base_mesh.tet_nodes);
  patch_element_matrices(m, in.base_mesh, in.updated_mesh(), in.sigma_by_region, tets, o, {});
  head.tet_region[1] = 2;
  const HeadSystem relabelled = assemble_head(head, c.sigma);
  ASSERT_EQ(m.a.size(), relabelled.matrix.a.size());
  for (size_t p = 0; p < m.a.size(); ++p) EXPECT_NEAR(m.a[p], relabelled.matrix.a[p], 1e-14) << p;
}

TEST(ElementPatch, ElectrodeTetrahedronOfOtherHandednessEntersWithTheHeadSign) {
  // One head tetrahedron (V < 0) and a new one on face 2-3-4 listed the other way (V > 0): the
  // new one's diagonal entry at node 5 must carry the head sign (negative).
  VolumeMesh m = make_mesh({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1}, {1, 2, 3, 4, 3, 2, 4, 5});
  const SolverInputs in = inputs_of(extend_case(m, 4, 1));
  ASSERT_GT(tet_geometry(in.updated_mesh().node_coords, &in.updated_mesh().tet_nodes[4]).vol, 0);
  CsrUpper x = extend_base_matrix(4, in.base_pattern, in.base_matrix, in.updated_mesh());
  const MeshOrientation o = mesh_orientation(in.base_mesh.node_coords, in.base_mesh.tet_nodes);
  EXPECT_EQ(o.sign, -1);
  patch_element_matrices(x, in.base_mesh, in.updated_mesh(), in.sigma_by_region,
                         select_reassembled_tets(in.updated_mesh(), in.bundle.update_node_list), o, {});
  EXPECT_LT(x.a[x.ia[4] - 1], 0.0);
  EXPECT_LT(x.a[x.ia[1] - 1], in.base_matrix.a[in.base_matrix.ia[1] - 1]);
}

TEST(FixedPotentials, MatchTheRowSearchingProcedureBitForBit) {
  SolverCase c = varied_case();
  const SolverInputs in = inputs_of(c);
  CsrUpper m = extend_base_matrix(in.base_mesh.nn, in.base_pattern, in.base_matrix, in.updated_mesh());
  patch_element_matrices(m, in.base_mesh, in.updated_mesh(), in.sigma_by_region,
                         select_reassembled_tets(in.updated_mesh(), in.bundle.update_node_list),
                         mesh_orientation(in.base_mesh.node_coords, in.base_mesh.tet_nodes), {});
  // Node 1, neighbours of each other, a node fixed twice (later value holds), unsorted order.
  const std::vector<double> potentials{0.25, -1.5, 3.0};
  const std::vector<FixedNodePair> pairs{{17, -2}, {5, -1}, {1, -3}, {2, -1}, {6, -3}, {17, -3}, {c.updated().nn, -2}};
  CsrUpper literal = m;
  const std::vector<double> want = literal_eliminate(literal, pairs, potentials);
  const std::vector<double> rhs = impose_fixed_potentials(m, pairs, potentials);
  EXPECT_TRUE(same_bits(rhs, want));
  EXPECT_TRUE(same_bits(m.a, literal.a));
  // Each fixed node's equation reads x = minus its (last) value, alone in its row and column.
  const std::pair<int32_t, double> fixed[] = {{17, -3.0}, {5, -0.25}, {1, -3.0}, {2, -0.25}, {6, -3.0}};
  for (auto [node, value] : fixed) {
    EXPECT_EQ(rhs[node - 1], value) << node;
    EXPECT_EQ(m.a[m.ia[node - 1] - 1], 1.0);
    for (size_t r = 1; r <= m.rows(); ++r)
      for (int32_t p = m.ia[r - 1] - 1; p < m.ia[r] - 1; ++p)
        if ((static_cast<int32_t>(r) == node) != (m.ja[p] == node)) {
          EXPECT_EQ(m.a[p], 0.0) << r << "," << node;
        }
  }
  CsrUpper untouched = m;
  const std::vector<double> none = impose_fixed_potentials(untouched, {}, potentials);
  EXPECT_TRUE(std::all_of(none.begin(), none.end(), [](double v) { return v == 0.0; }));
  EXPECT_TRUE(same_bits(untouched.a, m.a));
}

namespace {

// An upper-triangle matrix of n rows from its entries (row, column, value), row <= column;
// a diagonal not listed is present with value 0.
CsrUpper upper_from(int32_t n, std::vector<std::tuple<int32_t, int32_t, double>> entries) {
  for (int32_t r = 1; r <= n; ++r)
    if (std::none_of(entries.begin(), entries.end(), [r](const auto& e) { return std::get<0>(e) == r && std::get<1>(e) == r; }))
      entries.emplace_back(r, r, 0.0);
  std::sort(entries.begin(), entries.end());
  CsrUpper m;
  m.ia.assign(1, 1);
  for (int32_t r = 1; r <= n; ++r) {
    for (const auto& [row, col, value] : entries)
      if (row == r) {
        m.ja.push_back(col);
        m.a.push_back(value);
      }
    m.ia.push_back(static_cast<int32_t>(m.ja.size()) + 1);
  }
  m.nnz = static_cast<int32_t>(m.ja.size());
  return m;
}

}  // namespace

TEST(FloatingParts, CountedFromTheNonZeroCouplings) {
  const struct {
    const char* name;
    int32_t n;
    std::vector<std::tuple<int32_t, int32_t, double>> entries;
    std::vector<int32_t> fixed_nodes;
    int64_t floating;
    int32_t first_node;        // smallest node of the first floating part
    int64_t first_part_nodes;  // and its node count
  } cases[] = {
      {"no rows", 0, {}, {}, 0, 0, 0},
      {"lone diagonal", 1, {{1, 1, 2.0}}, {}, 1, 1, 1},
      {"lone diagonal fixed", 1, {{1, 1, 2.0}}, {1}, 0, 0, 0},
      {"all entries zero", 3, {{1, 2, 0.0}, {2, 3, -0.0}}, {}, 0, 0, 0},
      {"chain fixed at its end", 3, {{1, 1, 1}, {1, 2, -1}, {2, 3, -1}}, {3}, 0, 0, 0},
      {"two parts, one fixed", 4, {{1, 2, -1}, {3, 4, -1}}, {1}, 1, 3, 2},
      {"zero coupling separates", 4, {{1, 2, -1}, {2, 3, 0.0}, {3, 4, -1}}, {1}, 1, 3, 2},
      {"joined in a late row", 5, {{1, 5, -1}, {2, 4, -1}, {3, 4, -1}, {4, 5, -1}}, {3}, 0, 0, 0},
      {"fixed node joins two sides", 5, {{1, 3, -1}, {2, 3, -1}, {4, 5, -1}, {3, 4, -1}}, {3}, 0, 0, 0},
      {"not a number couples", 3, {{1, 2, NAN}, {3, 3, 1}}, {3}, 1, 1, 2},
      {"three floating", 7, {{1, 2, -1}, {3, 3, 1}, {4, 6, 1}, {5, 7, -1}, {6, 7, 0.0}}, {5}, 3, 1, 2},
      {"first part joined late", 6, {{2, 6, -1}, {1, 1, 1}, {3, 5, -1}, {5, 6, -1}}, {1}, 1, 2, 4},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<uint8_t> fixed(static_cast<size_t>(k.n) + 1, 0);
    for (int32_t v : k.fixed_nodes) fixed[v] = 1;
    const FloatingParts f = find_floating_parts(upper_from(k.n, k.entries), fixed);
    EXPECT_EQ(f.count, k.floating);
    EXPECT_EQ(f.first_node, k.first_node);
    EXPECT_EQ(f.first_part_nodes, k.first_part_nodes);
  }
}

TEST(SparseSolve, FixedRowsDirectEmptyRowsZeroAndTheRestFactored) {
  // Node 6 lies in no tetrahedron, node 5 only in a tetrahedron of conductivity 0: both get 0.
  VolumeMesh m = make_mesh({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 5, 5, 5},
                           {1, 2, 3, 4, 2, 3, 4, 5});
  m.tet_region = {1, 2};
  SolverCase c = extend_case(m, 6, 2);
  c.sigma = {1.0, 0.0};
  c.potentials = {-1.0, -3.0};
  c.pairs = {{1, -1}, {4, -2}};
  const SolverInputs in = inputs_of(c);
  CsrUpper x = extend_base_matrix(6, in.base_pattern, in.base_matrix, in.updated_mesh());
  const std::vector<double> rhs = impose_fixed_potentials(x, in.fixed_node_pairs, in.electrode_potentials);
  std::vector<uint8_t> fixed(7, 0);
  fixed[1] = fixed[4] = 1;
  const SparseSolveResult r = solve_potential_system(std::move(x), rhs, fixed, -1);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.block_rows, 2);
  EXPECT_EQ(r.x[0], 1.0);
  EXPECT_EQ(r.x[3], 3.0);
  EXPECT_EQ(r.x[4], 0.0);
  EXPECT_EQ(r.x[5], 0.0);
  // Nodes 2 and 3 couple to node 1 alone in the unit tetrahedron: they follow it.
  EXPECT_NEAR(r.x[1], 1.0, 1e-12);
  EXPECT_NEAR(r.x[2], 1.0, 1e-12);
  EXPECT_LE(r.relative_residual, 1e-12);
}

TEST(SparseSolve, FailureLinesAndStatuses) {
  const struct {
    int status;
    const char* line;
    int exit_status;
  } cases[] = {{-1, "CHOLMOD-Error, Zero Pivot detected\n", 255},
               {-2, "CHOLMOD-Error, Out of memory\n", 254},
               {-3, "CHOLMOD-Error, An unclassifiable error occurred\n", 253},
               {-5, "CHOLMOD-Error, Number of columns less than one\n", 251}};
  for (const auto& c : cases) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      end_with_solver_failure(c.status);
    }
    close(fds[1]);
    std::string out;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_EQ(out, c.line);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), c.exit_status);
  }
}
