// Damaged copies of one consistent run folder: each tool ends at once with one diagnostic line
// that names the damaged file and, for data out of range, the record that holds the damage, and
// leaves every file of the folder as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "dir_snapshot.hpp"
#include "solver_case.hpp"
#include "tool_run.hpp"

using namespace test_support;
using solver_test::SolverCase;

namespace {

// The layered slab between two plate electrodes, run through the whole pipeline once.
SolverCase slab_case() {
  solver_test::PlateSlab s;
  s.nx = 2;
  s.ny = 2;
  s.z_planes = {0, 1.5, 3};
  s.layer_region = {1, 2};
  s.sigma = {0.33, 1.79, 2.5};
  s.electrode_region = 3;
  return s.build();
}

// Node and element text of the head mesh, 1-based, one record per line.
void write_text_mesh(const RunDir& dir, const SolverCase& c) {
  std::ostringstream node, ele;
  node << c.base.nn << " 3 0 0\n";
  for (size_t i = 0; i < c.base.nodes(); ++i)
    node << i + 1 << ' ' << c.base.node_coords[3 * i] << ' ' << c.base.node_coords[3 * i + 1] << ' '
         << c.base.node_coords[3 * i + 2] << '\n';
  ele << c.base.ne << " 4 1\n";
  for (size_t e = 0; e < c.base.tets(); ++e) {
    ele << e + 1;
    for (int k = 0; k < 4; ++k) ele << ' ' << c.base.tet_nodes[4 * e + k];
    ele << ' ' << c.base.tet_region[e] << '\n';
  }
  dir.write_text("node.node", node.str());
  dir.write_text("ele.ele", ele.str());
}

void consistent_run(const RunDir& dir, SolverCase& c) {
  solver_test::write_case(dir, c, solver_test::HeadBy::tools);
  write_text_mesh(dir, c);
  Bytes temp;
  temp.i32(c.base.ne).i32s(c.base.tet_nodes).i32s(c.base.tet_region).save(dir / "temp.bin");
  dir.write_text("ele_size.txt", "1 1.0\n");
  for (const char* tool : {"convertMesh", "findSurfaces", "buildPattern", "assembleStiffness",
                           "findScalpFaces", "solvePotential", "scaleGradient"}) {
    const ToolResult r = run_tool(tool, dir.path());
    ASSERT_EQ(r.status, 0) << tool << ": " << r.err;
  }
}

// Replaces line `n` (1-based) of a text file.
void set_line(const RunDir& dir, const std::string& name, size_t n, const std::string& line) {
  std::istringstream in(dir.read_text(name));
  std::string out, l;
  for (size_t k = 1; std::getline(in, l); ++k) out += (k == n ? line : l) + "\n";
  dir.write_text(name, out);
}

// Solves again after `change` alters the potential tables: scaleGradient then reads its result.
void solve_again(const RunDir& dir, SolverCase& c, const std::function<void(SolverCase&)>& change) {
  change(c);
  solver_test::write_potential_table(dir, c.potentials);
  solver_test::write_dirichlet_table(dir, c.pairs);
  const ToolResult r = run_tool("solvePotential", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
}

// Puts a UTF-8 byte-order mark before the text of a file.
void prepend_bom(const RunDir& dir, const std::string& name) {
  dir.write_text(name, "\xEF\xBB\xBF" + dir.read_text(name));
}

// Replaces `count` bytes of a binary file at `offset` by `with`.
void splice(const RunDir& dir, const std::string& name, size_t offset, size_t count, const std::string& with = "") {
  std::vector<char> b = read_bytes(dir / name);
  b.erase(b.begin() + static_cast<std::ptrdiff_t>(offset), b.begin() + static_cast<std::ptrdiff_t>(offset + count));
  b.insert(b.begin() + static_cast<std::ptrdiff_t>(offset), with.begin(), with.end());
  write_bytes(dir / name, b);
}

// Appends eight bytes to a binary file.
void append8(const RunDir& dir, const std::string& name) {
  splice(dir, name, read_bytes(dir / name).size(), 0, std::string(8, '\x07'));
}

// Offset of the bundle's mesh: after its (empty) surface block.
constexpr size_t kBundleMesh = 8;

struct DamageCase {
  const char* what;
  const char* tool;
  std::function<void(const RunDir&, SolverCase&)> damage;
  int status;
  const char* file;    // the file the line must name
  const char* detail;  // text the line must hold ("" for none)
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.what; }

class DamagedInput : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedInput, OneLineNamingTheFile) {
  const DamageCase& k = GetParam();
  RunDir dir;
  SolverCase c = slab_case();
  consistent_run(dir, c);
  k.damage(dir, c);
  const auto before = dir_snapshot(dir.path());
  const ToolResult r = run_tool(k.tool, dir.path());
  EXPECT_EQ(r.status, k.status) << r.err;
  const std::string head = std::string(k.tool) + ": severe (" + std::to_string(k.status) + "): ";
  EXPECT_EQ(r.err.rfind(head, 0), 0u) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find((dir / k.file).string()), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(k.detail), std::string::npos) << r.err;
  EXPECT_TRUE(dir_snapshot(dir.path()) == before) << "a refused run changed the folder";
}

void with_bundle(const RunDir& dir, SolverCase& c, const std::function<void(SolverCase&)>& change) {
  change(c);
  mesh_common::write_electrode_bundle(dir / "bundle.bin", c.bundle);
}

// The same head with its nodes numbered one on (node v becomes v + 1, the last node 1): files of
// equal sizes that belong to another head. The electrodes' nodes keep their numbers. (Numbering
// in reverse would give the slab's own pattern: it is symmetric about its centre.)
SolverCase renumbered_head(const SolverCase& c) {
  SolverCase r = c;
  const int32_t na = c.base.nn;
  auto to = [na](int32_t v) { return v <= na ? v % na + 1 : v; };
  for (mesh_common::VolumeMesh* m : {&r.base, &r.updated()}) {
    const mesh_common::VolumeMesh& from = m == &r.base ? c.base : c.bundle.updated_mesh;
    for (int32_t v = 1; v <= na; ++v)
      for (int k = 0; k < 3; ++k) m->node_coords[3 * (to(v) - 1) + k] = from.node_coords[3 * (v - 1) + k];
    for (int32_t& v : m->tet_nodes) v = to(v);
  }
  for (mesh_common::OwnedFace& f : r.bundle.faces)
    for (int32_t& v : f.nodes) v = to(v);
  return r;
}

// Copies the named files of a consistent run of the renumbered head into `dir`.
void from_renumbered_head(const RunDir& dir, const SolverCase& c, const std::vector<std::string>& names) {
  RunDir other;
  SolverCase r = renumbered_head(c);
  consistent_run(other, r);
  for (const std::string& name : names) write_bytes(dir / name, read_bytes(other / name));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedInput,
    ::testing::Values(
        // Counts the file is too short for.
        DamageCase{"mesh ne huge, assemble", "assembleStiffness",
                   [](auto& d, auto&) { put<int32_t>(d, "mesh.bin", 4, 178956971); }, 24, "mesh.bin", ""},
        DamageCase{"mesh ne huge, surfaces", "findSurfaces",
                   [](auto& d, auto&) { put<int32_t>(d, "mesh.bin", 4, 178956971); }, 24, "mesh.bin", ""},
        DamageCase{"mesh nn huge, solver", "solvePotential",
                   [](auto& d, auto&) { put<int32_t>(d, "mesh.bin", 0, 2147483647); }, 24, "mesh.bin", ""},
        DamageCase{"bundle surface count +1", "scaleGradient",
                   [](auto& d, auto&) { put<int32_t>(d, "bundle.bin", 0, 1); }, 24, "bundle.bin", ""},
        DamageCase{"matrix nnz huge", "solvePotential",
                   [](auto& d, auto&) { put<int32_t>(d, "matrix.bin", 0, 2147483647); }, 24, "matrix.bin", ""},
        DamageCase{"temp.bin count huge", "findScalpFaces",
                   [](auto& d, auto&) { put<int32_t>(d, "temp.bin", 0, 2147483647); }, 24, "temp.bin", ""},
        DamageCase{"sigma count huge", "assembleStiffness",
                   [](auto& d, auto&) { set_line(d, "sigma.txt", 1, "2147483647"); }, 24, "sigma.txt", ""},
        DamageCase{"fixed-node count huge", "solvePotential",
                   [](auto& d, auto&) { set_line(d, "dirichlet.txt", 1, "2147483647"); }, 24, "dirichlet.txt", ""},
        DamageCase{"node count huge", "convertMesh",
                   [](auto& d, auto&) { set_line(d, "node.node", 1, "2147483647 3 0 0"); }, 24, "node.node", ""},
        // Bytes the counts do not account for: another file than the one meant. 27 head nodes
        // and 48 tetrahedra; 45 nodes with the electrodes.
        DamageCase{"mesh file with bytes appended, pattern", "buildPattern",
                   [](auto& d, auto&) { append8(d, "mesh.bin"); }, 65, "mesh.bin",
                   "it holds 1624 bytes, but its counts need 1616"},
        DamageCase{"mesh file with bytes appended, surfaces", "findSurfaces",
                   [](auto& d, auto&) { append8(d, "mesh.bin"); }, 65, "mesh.bin", "but its counts need 1616"},
        DamageCase{"pattern file with bytes appended", "assembleStiffness",
                   [](auto& d, auto&) { append8(d, "pattern.bin"); }, 65, "pattern.bin",
                   "but the row lengths of the mesh file's 27 nodes need "},
        DamageCase{"matrix file of a larger mesh", "solvePotential",
                   [](auto& d, auto&) { append8(d, "matrix.bin"); }, 65, "matrix.bin",
                   "but its count and the mesh file's 27 nodes need "},
        DamageCase{"surface file with bytes appended", "scaleGradient",
                   [](auto& d, auto&) { append8(d, "surface.bin"); }, 65, "surface.bin", "but its counts need"},
        DamageCase{"bundle with bytes appended", "solvePotential",
                   [](auto& d, auto&) { append8(d, "bundle.bin"); }, 65, "bundle.bin", "but its counts need"},
        DamageCase{"potential file written as text", "scaleGradient",
                   [](auto& d, auto&) {
                     std::string text;
                     for (int v = 0; v < 45; ++v) text += "0.50000000000000" + std::to_string(v % 10) + "\n";
                     d.write_text("potential.bin", text);
                   },
                   65, "potential.bin", "it holds 810 bytes, but the 45 nodes of the mesh with electrodes need 360: written as text?"},
        DamageCase{"potential file of a larger mesh", "scaleGradient",
                   [](auto& d, auto&) { append8(d, "potential.bin"); }, 65, "potential.bin",
                   "it holds 368 bytes, but the 45 nodes of the mesh with electrodes need 360: of another mesh?"},
        // Diagnostics that name the record holding the damage.
        DamageCase{"corner 0 in 1-based mesh", "convertMesh",
                   [](auto& d, auto&) { set_line(d, "ele.ele", 31, "30 0 5 7 9 2"); }, 65, "ele.ele",
                   "corner 1 of tetrahedron 30 is 0 but"},
        DamageCase{"empty corner value", "convertMesh",
                   [](auto& d, auto&) { set_line(d, "ele.ele", 31, "30 4,,7 9 2"); }, 65, "ele.ele",
                   "corner 2 of tetrahedron 30 on line 31 is not given"},
        DamageCase{"slash after a corner", "convertMesh",
                   [](auto& d, auto&) { set_line(d, "ele.ele", 31, "30 4 5 / 9 2"); }, 65, "ele.ele",
                   "corner 3 of tetrahedron 30 on line 31 is not given"},
        DamageCase{"requested current Inf", "scaleGradient",
                   [](auto& d, auto&) { d.write_text("ele_size.txt", "7 Inf\n"); }, 65, "ele_size.txt",
                   "requested current (value 2 on line 1) is Inf"},
        DamageCase{"requested current nan", "scaleGradient",
                   [](auto& d, auto&) { d.write_text("ele_size.txt", "25 nan\n"); }, 65, "ele_size.txt",
                   "is NaN"},
        DamageCase{"negative node count", "buildPattern",
                   [](auto& d, auto& c) {
                     splice(d, "mesh.bin", 8, 24 * c.base.nodes());
                     put<int32_t>(d, "mesh.bin", 0, -2);
                   },
                   65, "mesh.bin", ", the mesh has no nodes"},
        DamageCase{"one electrode", "scaleGradient",
                   [](auto& d, auto& c) {
                     with_bundle(d, c, [](SolverCase& s) {
                       mesh_common::set_electrode_faces(s.bundle, {{s.bundle.faces[0]}});
                     });
                   },
                   65, "bundle.bin", "the bundle holds 1 electrode, the current"},
        // Solutions that carry no current: potentials equal up to rounding, not exactly.
        DamageCase{"both electrodes at one potential", "scaleGradient",
                   [](auto& d, auto& c) { solve_again(d, c, [](SolverCase& s) { s.potentials = {1.0, 1.0}; }); },
                   66, "bundle.bin", "no current through electrodes 1 and 2"},
        DamageCase{"electrode 2 not fixed", "scaleGradient",
                   [](auto& d, auto& c) {
                     solve_again(d, c, [](SolverCase& s) {
                       std::erase_if(s.pairs, [](const mesh_common::FixedNodePair& p) { return p.minus_index == -2; });
                     });
                   },
                   66, "bundle.bin", "no current through electrodes 1 and 2"},
        // A number written with a decimal comma would read as its whole part.
        DamageCase{"decimal comma in a conductivity", "assembleStiffness",
                   [](auto& d, auto&) { set_line(d, "sigma.txt", 3, "1,79"); }, 65, "sigma.txt",
                   "line 3 reads \"1,79\": write decimal points; a comma separates values"},
        DamageCase{"decimal comma in an electrode potential", "solvePotential",
                   [](auto& d, auto&) { set_line(d, "potentials.txt", 2, "-0,5 V"); }, 65,
                   "potentials.txt", "line 2 reads \"-0,5 V\": write decimal points"},
        // A table without its count line: its first value would be read as the count (0.33 as
        // 0), and the mesh's labels blamed for the missing conductivities.
        DamageCase{"conductivity table without its count line", "assembleStiffness",
                   [](auto& d, auto&) { d.write_text("sigma.txt", "0.33\n1.79\n2.5\n"); },
                   65, "sigma.txt",
                   "line 1 reads \"0.33\", which is not a count: the first line gives the number of "
                   "values that follow (is the count line missing?)"},
        // A UTF-8 byte-order mark, as Windows editors write it, at the start of a text input.
        DamageCase{"byte-order mark in filelist.dat", "convertMesh",
                   [](auto& d, auto&) { prepend_bom(d, "filelist.dat"); },
                   65, "filelist.dat",
                   "the file starts with a UTF-8 byte-order mark: save it without one (as plain text)"},
        DamageCase{"byte-order mark in the node file", "convertMesh",
                   [](auto& d, auto&) { prepend_bom(d, "node.node"); },
                   65, "node.node", "the file starts with a UTF-8 byte-order mark"},
        DamageCase{"byte-order mark in the conductivity table", "scaleGradient",
                   [](auto& d, auto&) { prepend_bom(d, "sigma.txt"); },
                   65, "sigma.txt", "the file starts with a UTF-8 byte-order mark"},
        // Non-finite and degenerate data, refused where read.
        DamageCase{"NaN in node text", "convertMesh",
                   [](auto& d, auto&) { set_line(d, "node.node", 4, "3 4 nan 0"); }, 65, "node.node",
                   "y of node 3 on line 4 is NaN"},
        DamageCase{"Inf in mesh file", "assembleStiffness",
                   [](auto& d, auto&) { put<double>(d, "mesh.bin", 8 + 24 * 4, INFINITY); }, 65,
                   "mesh.bin", "x of node 5 is Inf"},
        DamageCase{"NaN in bundle mesh", "scaleGradient",
                   [](auto& d, auto&) { put<double>(d, "bundle.bin", kBundleMesh + 8 + 16, NAN); }, 65,
                   "bundle.bin", "z of node 1 is NaN"},
        DamageCase{"NaN conductivity", "assembleStiffness",
                   [](auto& d, auto&) { set_line(d, "sigma.txt", 3, "NaN"); }, 65, "sigma.txt",
                   "conductivity 2 on line 3 is NaN"},
        DamageCase{"infinite electrode potential", "solvePotential",
                   [](auto& d, auto&) { set_line(d, "potentials.txt", 3, "-Inf"); }, 65,
                   "potentials.txt", "potential 2 on line 3 is -Inf"},
        DamageCase{"NaN in potential file", "scaleGradient",
                   [](auto& d, auto&) { put<double>(d, "potential.bin", 8 * 6, NAN); }, 65,
                   "potential.bin", "the potential of node 7 is NaN"},
        DamageCase{"scaled potential overflows", "scaleGradient",
                   [](auto& d, auto&) {
                     put<double>(d, "potential.bin", 8 * 6, 1e308);
                     d.write_text("ele_size.txt", "1 1e300\n");
                   },
                   65, "potential.bin", "node 7 is Inf (too large for float64)"},
        // Finite data whose contribution to the matrix overflows: the file of the cause.
        DamageCase{"conductivity overflows", "assembleStiffness",
                   [](auto& d, auto&) { set_line(d, "sigma.txt", 2, "1e308"); }, 65, "sigma.txt",
                   "conductivity 1 on line 2 is 1e+308, which makes the contribution of "
                   "tetrahedron 1 overflow"},
        DamageCase{"coordinate overflows", "assembleStiffness",
                   [](auto& d, auto&) { put<double>(d, "mesh.bin", 8 + 24 * 4, 1e308); }, 65,
                   "mesh.bin", "the contribution of tetrahedron 1 is not finite"},
        DamageCase{"flat tetrahedron", "assembleStiffness",
                   [](auto& d, auto& c) {
                     // Corner 2 of tetrahedron 9 becomes its corner 1: both nodes share a row.
                     put<int32_t>(d, "mesh.bin", 8 + 24 * c.base.nodes() + 16 * 8 + 4,
                                  c.base.tet_nodes[4 * 8]);
                   },
                   65, "mesh.bin", "tetrahedron 9 has no volume"},
        // The same for the tetrahedra the solver assembles anew (electrode tetrahedra 49 to 96,
        // and head tetrahedra with a listed corner), before any factorisation.
        DamageCase{"electrode of zero thickness", "solvePotential",
                   [](auto& d, auto& c) {
                     with_bundle(d, c, [](SolverCase& s) {
                       // The top plate's nine new nodes moved down onto the head's top plane.
                       for (size_t v = s.base.nodes(); v < s.base.nodes() + 9; ++v)
                         s.updated().node_coords[3 * v + 2] = 3.0;
                     });
                   },
                   65, "bundle.bin", "tetrahedron 49 has no volume (its corners lie in one plane)"},
        DamageCase{"electrode coordinate overflows", "solvePotential",
                   // x of node 32, a new corner of tetrahedron 49.
                   [](auto& d, auto&) { put<double>(d, "bundle.bin", kBundleMesh + 8 + 24 * 31, 1e308); },
                   65, "bundle.bin", "the contribution of tetrahedron 49 is not finite"},
        DamageCase{"electrode conductivity overflows", "solvePotential",
                   [](auto& d, auto&) { set_line(d, "sigma.txt", 4, "1e308"); }, 65, "sigma.txt",
                   "conductivity 3 on line 4 is 1e+308, which makes the contribution of "
                   "tetrahedron 49 overflow"},
        DamageCase{"listed head tetrahedron flat in the head mesh", "solvePotential",
                   [](auto& d, auto& c) {
                     // Node 19 (top plane) listed and moved onto node 10 below it in the head
                     // mesh: tetrahedron 29 holds both.
                     with_bundle(d, c, [](SolverCase& s) { s.bundle.update_node_list.push_back(19); });
                     put<double>(d, "mesh.bin", 8 + 24 * 18 + 16, 1.5);
                     ASSERT_EQ(run_tool("findSurfaces", d.path()).status, 0);  // surfaces of that mesh
                   },
                   65, "mesh.bin", "tetrahedron 29 has no volume"},
        DamageCase{"listed head tetrahedron's head label past the table", "solvePotential",
                   [](auto& d, auto& c) {
                     // Node 19 listed; tetrahedron 29, one of its, has label 9 in the head mesh
                     // only: its head matrix is taken away with that label.
                     with_bundle(d, c, [](SolverCase& s) { s.bundle.update_node_list.push_back(19); });
                     put<int32_t>(d, "mesh.bin", 8 + 24 * c.base.nodes() + 16 * c.base.tets() + 4 * 28, 9);
                   },
                   65, "mesh.bin", "region label of tetrahedron 29 is 9, conductivities are given for 1..3"},
        // Files of another head of equal sizes: the same slab with its nodes renumbered, or
        // stretched. Tetrahedron 1, corners 1 2 5 14, is in the bottom layer (label 1).
        DamageCase{"bundle of the renumbered head", "solvePotential",
                   [](auto& d, auto& c) { from_renumbered_head(d, c, {"bundle.bin"}); }, 65, "bundle.bin",
                   "tetrahedron 1 has corners 2 3 6 15, but 1 2 5 14 in mesh.bin: of another head?"},
        DamageCase{"bundle of the stretched head", "solvePotential",
                   [](auto& d, auto& c) {
                     with_bundle(d, c, [](SolverCase& s) {
                       for (size_t v = 0; v < s.updated().nodes(); ++v) {
                         s.updated().node_coords[3 * v] *= 1.08;
                         s.updated().node_coords[3 * v + 2] *= 0.95;
                       }
                     });
                   },
                   65, "bundle.bin",
                   "node 2 is at (2.16, 0, 0), but at (2, 0, 0) in mesh.bin, and it is a corner of "
                   "tetrahedra with no corner in the update list: of another head?"},
        DamageCase{"bundle relabels an unlisted head tetrahedron", "solvePotential",
                   [](auto& d, auto& c) { with_bundle(d, c, [](SolverCase& s) { s.updated().tet_region[0] = 2; }); },
                   65, "bundle.bin",
                   "tetrahedron 1 has label 2, but 1 in mesh.bin, and none of its corners is in the "
                   "update list: of another head?"},
        DamageCase{"pattern and matrix of the renumbered head", "solvePotential",
                   [](auto& d, auto& c) { from_renumbered_head(d, c, {"pattern.bin", "matrix.bin"}); }, 65,
                   "pattern.bin", "tetrahedron 1 joins nodes 1 and 2, but the pattern row of node 1 does not hold 2"},
        DamageCase{"matrix of the renumbered head", "solvePotential",
                   [](auto& d, auto& c) { from_renumbered_head(d, c, {"matrix.bin"}); }, 65, "matrix.bin",
                   "row 1 has column 15 at its position 2, but the pattern row of node 1 in pattern.bin "
                   "has 2: of another head?"},
        DamageCase{"surface file of the renumbered head, solver", "solvePotential",
                   [](auto& d, auto& c) { from_renumbered_head(d, c, {"surface.bin"}); }, 65, "surface.bin",
                   "scalp node 1 is node 16 at (4, 2, 1.5), but mesh.bin puts node 16 at (0, 4, 1.5): "
                   "of another head?"},
        DamageCase{"surface node outside the head mesh", "solvePotential",
                   [](auto& d, auto&) {
                     // The first global node number of the scalp block, after its n and m.
                     ByteReader r(d / "surface.bin");
                     const size_t n = static_cast<size_t>(r.i32()), m = static_cast<size_t>(r.i32());
                     put<int32_t>(d, "surface.bin", 8 + 24 * n + 12 * m, 28);
                   },
                   65, "surface.bin", "scalp node 1 is node 28, nodes are 1..27: of another head?"},
        DamageCase{"surface file of the renumbered head, field", "scaleGradient",
                   [](auto& d, auto& c) { from_renumbered_head(d, c, {"surface.bin"}); }, 65, "surface.bin",
                   "scalp node 1 is node 16 at (4, 2, 1.5), but bundle.bin puts node 16 at (0, 4, 1.5)"}),
    case_name<DamageCase>);

}  // namespace
