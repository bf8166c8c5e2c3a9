// The assembleStiffness tool as a process: files in, matrix_file out, diagnostics.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assembly_meshes.hpp"
#include "pattern_rows.hpp"
#include "tool_run.hpp"
#include "volume_mesh.hpp"

using namespace test_support;
using mesh_common::VolumeMesh;
using assembly_test::unit_tet_mesh;

namespace {

// mesh.bin, pattern.bin (built from the mesh) and sigma.txt in a run folder with the standard
// run list.
void write_inputs(const RunDir& dir, const VolumeMesh& mesh, const std::string& sigma_text) {
  // The pattern is built from the mesh's own corners, so every corner pair of the mesh is in it.
  dir.write_standard_filelist();
  mesh_common::write_mesh_file(dir / "mesh.bin", mesh);
  mesh_common::write_pattern_file(dir / "pattern.bin",
                                  mesh_common::build_node_adjacency(mesh.nn, mesh.tet_nodes));
  dir.write_text("sigma.txt", sigma_text);
}

struct MatrixFile {
  int32_t nnz;
  std::vector<double> a;
  std::vector<int32_t> ja, ia;
};

// Layout read: nnz, nnz float64 values, nnz int32 column numbers, then nn + 1 int32 row starts;
// zero bytes remaining means nothing follows them.
MatrixFile read_matrix(const RunDir& dir, size_t nn) {
  ByteReader r(dir / "matrix.bin");
  MatrixFile m;
  m.nnz = r.i32();
  m.a = r.f64s(m.nnz);
  m.ja = r.i32s(m.nnz);
  m.ia = r.i32s(nn + 1);
  EXPECT_EQ(r.remaining(), 0u);
  return m;
}

TEST(AssembleStiffnessTool, OneTetrahedronMatrixFile) {
  // Coordinates are multiplied by 0.001 in single precision, widened, before any use.
  struct Case {
    const char* name;
    double stored_scale;  // coordinates in the mesh file: unit corners times this
    double unit;          // the edge length after scaling
  } cases[] = {
      {"unit corners", 1.0, 0.0010000000474974513},
      {"corners 1000 apart", 1000.0, 1.0000000474974513},
  };
  // Expected values for conductivity 1 and edge 1, listed row by row in the same order as ja.
  const double sixth = 1.0 / 6;
  const double unit_values[] = {-0.5, sixth, sixth, sixth, -sixth, 0, 0, -sixth, 0, -sixth};
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    RunDir dir;
    // "1\n1.0\n" gives one region, with conductivity 1.0 for label 1.
    write_inputs(dir, unit_tet_mesh({1, 2, 3, 4}, 1, tc.stored_scale), "1\n1.0\n");
    const ToolResult r = run_tool("assembleStiffness", dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, " Assembling...\n Done\n");
    // 4 + 10·8 + 10·4 + 5·4 = 144 bytes for nnz = 10 and nn = 4.
    EXPECT_EQ(read_bytes(dir / "matrix.bin").size(), 144u);
    const MatrixFile m = read_matrix(dir, 4);
    EXPECT_EQ(m.nnz, 10);
    EXPECT_EQ(m.ja, (std::vector<int32_t>{1, 2, 3, 4, 2, 3, 4, 3, 4, 4}));
    // 1-based row starts: row 1 holds entries 1..4, row 2 holds 5..7, row 3 holds 8..9, and row 4
    // holds 10, with 11 one past the end.
    EXPECT_EQ(m.ia, (std::vector<int32_t>{1, 5, 8, 10, 11}));
    // The matrix of a tetrahedron grows linearly with its size; 1e-14 tells the widened
    // single-precision scale from an exact 0.001 (which differ by 5e-8).
    for (int p = 0; p < 10; ++p)
      EXPECT_NEAR(m.a[p], unit_values[p] * tc.unit, 1e-14 * tc.unit) << "a(" << p + 1 << ")";
  }
}

TEST(AssembleStiffnessTool, OutputDoesNotDependOnTheThreadCount) {
  // 10³ cubes times 6 tetrahedra.
  VolumeMesh mesh = assembly_test::block_mesh(10);  // 6000 tetrahedra
  // Every seventh tetrahedron is made left-handed, so the runs meet both corner orientations.
  for (size_t e = 0; e < mesh.tets(); e += 7) assembly_test::exchange_corners(mesh, e, 0, 1);
  std::vector<char> reference;
  for (const char* threads : {"1", "2", "3", "4"}) {
    SCOPED_TRACE(threads);
    RunDir dir;
    // One conductivity for each of block_mesh's labels 1..3.
    write_inputs(dir, mesh, "3\n0.33\n0.0132\n1.79\n");
    const ToolResult r =
        run_tool("assembleStiffness", dir.path(), {std::string("OMP_NUM_THREADS=") + threads});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<char> bytes = read_bytes(dir / "matrix.bin");
    // The first run's bytes become the reference, and every later thread count must match them
    // byte for byte.
    if (reference.empty())
      reference = bytes;
    else
      EXPECT_TRUE(bytes == reference);
  }
}

// Failure paths: the diagnostic's number, a word of its text, and no matrix written (an
// existing matrix_file keeps its content).
struct FailureCase {
  const char* name;
  std::function<void(const RunDir&)> spoil;
  int status;
  std::string err_part;
};

void truncate(const RunDir& dir, const std::string& name, size_t drop) {
  std::vector<char> bytes = read_bytes(dir / name);
  // Drops the last `drop` bytes, so a count or array at the end falls short.
  bytes.resize(bytes.size() - drop);
  write_bytes(dir / name, bytes);
}

TEST(AssembleStiffnessTool, FailuresWriteNothing) {
  // Two tetrahedra sharing face 2-3-4, with node 5 at (1,1,1) and labels 1 and 2, so corner, label
  // and pattern faults can each be placed in tetrahedron 2.
  const VolumeMesh two_regions = [] {
    VolumeMesh m = unit_tet_mesh({1, 2, 3, 4, 2, 3, 4, 5});
    m.nn = 5;
    m.ne = 2;
    m.node_coords.insert(m.node_coords.end(), {1, 1, 1});
    m.tet_region = {1, 2};
    return m;
  }();
  // Builds a spoil step that rewrites mesh.bin with two_regions but the given labels.
  auto with_labels = [&](std::vector<int32_t> labels) {
    return [&two_regions, labels](const RunDir& dir) {
      VolumeMesh m = two_regions;
      m.tet_region = labels;
      mesh_common::write_mesh_file(dir / "mesh.bin", m);
    };
  };
  // Statuses used: 24 for end-of-file, 29 for file not found, and 65 for data range. The one-line
  // case "0.33 1.79" is read as the single value 0.33, so the second read runs out of file. The
  // missing mesh gives 24 because the tool leaves an empty mesh.bin behind (see
  // MissingMeshIsLeftBehindEmpty).
  const FailureCase cases[] = {
      {"mesh file missing", [](const RunDir& d) { std::filesystem::remove(d / "mesh.bin"); },
       24, "end-of-file during read"},
      {"mesh file short", [](const RunDir& d) { truncate(d, "mesh.bin", 4); },
       24, "mesh.bin"},
      {"pattern file missing", [](const RunDir& d) { std::filesystem::remove(d / "pattern.bin"); },
       29, "file not found"},
      {"pattern file short", [](const RunDir& d) { truncate(d, "pattern.bin", 4); },
       24, "pattern.bin"},
      {"conductivity table missing", [](const RunDir& d) { std::filesystem::remove(d / "sigma.txt"); },
       29, "sigma.txt"},
      {"conductivity table short of its count", [](const RunDir& d) { d.write_text("sigma.txt", "2\n0.33\n"); },
       24, "sigma.txt"},
      {"all conductivities on one line", [](const RunDir& d) { d.write_text("sigma.txt", "2\n0.33 1.79\n"); },
       24, "sigma.txt"},
      {"run list of six lines",
       [](const RunDir& d) { d.write_filelist({"n", "e", "mesh.bin", "pattern.bin", "matrix.bin", "s"}); },
       24, "filelist.dat"},
      {"label above the table", with_labels({1, 3}), 65, "tetrahedron 2"},
      {"label 0", with_labels({0, 1}), 65, "tetrahedron 1"},
      {"corner pair missing from the pattern",
       [](const RunDir& d) {  // the pattern of tetrahedron 1 alone: row 5 and pairs with 5 lack
         // Built from tetrahedron 1 alone with 5 nodes, so node 5 has no pairs.
         mesh_common::write_pattern_file(
             d / "pattern.bin", mesh_common::build_node_adjacency(5, std::vector<int32_t>{1, 2, 3, 4}));
       },
       65, "tetrahedron 2"},
      {"corner naming no node",
       [&](const RunDir& d) {
         VolumeMesh m = two_regions;
         // Index 7 = 4·1 + 3 is corner 4 of tetrahedron 2; 6 exceeds nn = 5.
         m.tet_nodes[7] = 6;
         mesh_common::write_mesh_file(d / "mesh.bin", m);
       },
       65, "tetrahedron 2"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    RunDir dir;
    // Every case starts from valid inputs plus a placeholder matrix.bin, so a failed run that
    // writes nothing leaves "old matrix" in place.
    write_inputs(dir, two_regions, "2\n0.33\n1.79\n");
    dir.write_text("matrix.bin", "old matrix");
    tc.spoil(dir);
    const ToolResult r = run_tool("assembleStiffness", dir.path());
    EXPECT_EQ(r.status, tc.status) << r.err;
    // The diagnostic's text carries its number as "severe (N)".
    EXPECT_NE(r.err.find("severe (" + std::to_string(tc.status) + ")"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(tc.err_part), std::string::npos) << r.err;
    EXPECT_EQ(dir.read_text("matrix.bin"), "old matrix");
  }
}

// When the mesh is missing, the run leaves an empty mesh.bin behind, creates no matrix.bin and
// prints nothing to standard output.
TEST(AssembleStiffnessTool, MissingMeshIsLeftBehindEmpty) {
  RunDir dir;
  write_inputs(dir, unit_tet_mesh({1, 2, 3, 4}), "1\n1.0\n");
  std::filesystem::remove(dir / "mesh.bin");
  const ToolResult r = run_tool("assembleStiffness", dir.path());
  EXPECT_EQ(r.status, 24);
  EXPECT_NE(r.err.find("mesh.bin"), std::string::npos) << r.err;
  ASSERT_TRUE(dir.exists("mesh.bin"));
  EXPECT_EQ(std::filesystem::file_size(dir / "mesh.bin"), 0u);
  EXPECT_FALSE(dir.exists("matrix.bin"));
  EXPECT_EQ(r.out, "");
}

}  // namespace
