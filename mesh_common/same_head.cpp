// Whether the bundle, pattern, matrix and surface file belong to the run's head mesh.
#include "same_head.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics.hpp"
#include "global_matrix.hpp"
#include "update_list.hpp"

namespace mesh_common {
namespace {

const char* const another_head = ": of another head?";

// Flags by 1-based node number of the corners of tetrahedra 1..tets that have no listed corner:
// the nodes that must stay in place.
std::vector<uint8_t> corners_of_unlisted_tets(const VolumeMesh& mesh, size_t tets, const ListedNodes& listed) {
  std::vector<uint8_t> kept(mesh.nodes() + 1, 0);
  for (size_t e = 0; e < tets; ++e) {
    const int32_t* const t = &mesh.tet_nodes[4 * e];
    if (listed.any_corner_of(t)) continue;
    for (int k = 0; k < 4; ++k) kept[static_cast<size_t>(t[k])] = 1;
  }
  return kept;
}

// A position in the file's unit (coordinates are held scaled), as "(x, y, z)".
std::string position_text(const double* p) {
  std::string s = "(";
  for (int k = 0; k < 3; ++k) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", p[k] / coordinate_scale);
    s += (k ? ", " : "") + std::string(buf);
  }
  return s + ")";
}

bool same_position(const double* a, const double* b, double tol) {
  return std::fabs(a[0] - b[0]) <= tol && std::fabs(a[1] - b[1]) <= tol &&
         std::fabs(a[2] - b[2]) <= tol;
}

std::string corners_text(const int32_t* t) {
  return std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]) + " " +
         std::to_string(t[3]);
}

bool same_corner_set(const int32_t* a, const int32_t* b) {
  int32_t x[4], y[4];
  std::copy_n(a, 4, x);
  std::copy_n(b, 4, y);
  std::sort(x, x + 4);
  std::sort(y, y + 4);
  return std::equal(x, x + 4, y);
}

// The first of the bundle's tetrahedra 1..mA whose corners are not the head mesh's.
void check_corners(const VolumeMesh& head, const VolumeMesh& updated, const std::string& mesh_name,
                   const std::filesystem::path& bundle_file) {
  const size_t ma = head.tets();
  const int32_t* const h = head.tet_nodes.data();
  const int32_t* const u = updated.tet_nodes.data();
  if (ma == 0 || std::memcmp(h, u, 16 * ma) == 0) return;
  for (size_t e = 0; e < ma; ++e)
    if (!same_corner_set(h + 4 * e, u + 4 * e))
      fatal_data_range(bundle_file, "tetrahedron " + std::to_string(e + 1) + " has corners " +
                                        corners_text(u + 4 * e) + ", but " + corners_text(h + 4 * e) +
                                        " in " + mesh_name + another_head);
}

// The first edge (r < col) of the tetrahedron with corners t that the pattern lacks, or {0, 0}.
// Rows ascend (check_solver_inputs), so one pass over the row of each of the three smaller
// corners finds the larger ones.
std::pair<int32_t, int32_t> edge_missing(const PatternRows& p, const int32_t* t) {
  int32_t s[4] = {t[0], t[1], t[2], t[3]};
  std::sort(s, s + 4);
  for (int i = 0; i < 3; ++i) {
    const std::span<const int32_t> row = p.row(static_cast<size_t>(s[i]));
    size_t k = 0;
    for (int j = i + 1; j < 4; ++j) {
      while (k < row.size() && row[k] < s[j]) ++k;
      if (k == row.size() || row[k] != s[j]) return {s[i], s[j]};
    }
  }
  return {0, 0};
}

}  // namespace

double same_head_tolerance(std::span<const double> coords) {
  if (coords.size() < 3) return 0.0;
  double lo[3] = {coords[0], coords[1], coords[2]}, hi[3] = {lo[0], lo[1], lo[2]};
  double largest = 0.0;
  for (size_t i = 0; i + 2 < coords.size(); i += 3)
    for (int k = 0; k < 3; ++k) {
      const double v = coords[i + static_cast<size_t>(k)];
      lo[k] = std::min(lo[k], v);
      hi[k] = std::max(hi[k], v);
      largest = std::max(largest, std::fabs(v));
    }
  const double side = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
  return 1e-5 * std::max(side, largest);
}

void check_bundle_head(const VolumeMesh& head, const ElectrodeBundle& bundle,
                       const std::filesystem::path& mesh_file,
                       const std::filesystem::path& bundle_file) {
  const VolumeMesh& updated = bundle.updated_mesh;
  const std::string mesh_name = mesh_file.string();
  const size_t ma = head.tets();
  // 1. The bundle holds every head tetrahedron under its number, with the same corners.
  if (updated.tets() < ma)
    fatal_data_range(bundle_file, "the mesh with electrodes has " + std::to_string(updated.ne) +
                                      " tetrahedra, fewer than the " + std::to_string(head.ne) +
                                      " of the head mesh " + mesh_name + another_head);
  check_corners(head, updated, mesh_name, bundle_file);
  // 2. Tetrahedra without a listed corner keep their labels; their corners must stay in place.
  const ListedNodes listed(updated, bundle.update_node_list);
  for (size_t e = 0; e < ma; ++e)
    if (head.tet_region[e] != updated.tet_region[e] && !listed.any_corner_of(&head.tet_nodes[4 * e]))
      fatal_data_range(bundle_file, "tetrahedron " + std::to_string(e + 1) + " has label " +
                                        std::to_string(updated.tet_region[e]) + ", but " +
                                        std::to_string(head.tet_region[e]) + " in " + mesh_name +
                                        ", and none of its corners is in the update list" +
                                        another_head);
  const std::vector<uint8_t> kept = corners_of_unlisted_tets(head, ma, listed);
  // 3. Positions of the corners of those tetrahedra, node by node.
  const double tol = same_head_tolerance(head.node_coords);
  for (size_t v = 1; v <= head.nodes(); ++v) {
    if (!kept[v]) continue;
    const double* const h = &head.node_coords[3 * (v - 1)];
    const double* const u = &updated.node_coords[3 * (v - 1)];
    if (!same_position(h, u, tol))
      fatal_data_range(bundle_file, "node " + std::to_string(v) + " is at " + position_text(u) +
                                        ", but at " + position_text(h) + " in " + mesh_name +
                                        ", and it is a corner of tetrahedra with no corner in "
                                        "the update list" + another_head);
  }
}

void check_pattern_of_head(const VolumeMesh& head, const PatternRows& pattern,
                           const CsrUpper& matrix, const std::filesystem::path& pattern_file,
                           const std::filesystem::path& matrix_file) {
  // 1. Edges of the head tetrahedra; the first that is missing is named.
  for (size_t e = 0; e < head.tets(); ++e) {
    const auto [r, col] = edge_missing(pattern, &head.tet_nodes[4 * e]);
    if (r != 0) refuse_missing_pair(pattern_file, e + 1, r, col);
  }
  // 2. The matrix was built on these rows: row i holds the columns of pattern row i.
  for (size_t i = 1; i <= pattern.nodes(); ++i) {
    const std::span<const int32_t> row = pattern.row(i);
    const int32_t* const cols = matrix.ja.data() + (matrix.ia[i - 1] - 1);
    if (std::equal(row.begin(), row.end(), cols)) continue;
    const size_t k = static_cast<size_t>(std::mismatch(row.begin(), row.end(), cols).first - row.begin());
    fatal_data_range(matrix_file, "row " + std::to_string(i) + " has column " +
                                      std::to_string(cols[k]) + " at its position " +
                                      std::to_string(k + 1) + ", but the pattern row of node " +
                                      std::to_string(i) + " in " + pattern_file.string() + " has " +
                                      std::to_string(row[k]) + another_head);
  }
}

void check_surface_nodes(const SurfaceFile& surfaces, const VolumeMesh& mesh,
                         std::span<const int32_t> may_move,
                         const std::filesystem::path& surface_file,
                         const std::filesystem::path& mesh_source) {
  // With an update list, only the corners of tetrahedra that have no listed corner stay in
  // place: every other node is listed or has all its tetrahedra assembled anew.
  std::vector<uint8_t> kept;
  if (!may_move.empty()) kept = corners_of_unlisted_tets(mesh, mesh.tets(), ListedNodes(mesh, may_move));
  const double tol = same_head_tolerance(mesh.node_coords);
  const auto check_block = [&](const SurfaceMesh& s, const char* name) {
    for (size_t i = 0; i < s.global_node_ids.size(); ++i) {
      const int32_t v = s.global_node_ids[i];
      const auto node = [&] { return std::string(name) + " node " + std::to_string(i + 1); };
      if (v < 1 || v > mesh.nn)
        fatal_data_range(surface_file, node() + " is node " + std::to_string(v) + ", " +
                                           numbered_range(mesh.nn, "node", "nodes",
                                                          "the mesh has no nodes") +
                                           another_head);
      if (!kept.empty() && !kept[static_cast<size_t>(v)]) continue;
      const double* const p = &s.coords[3 * i];
      const double* const q = &mesh.node_coords[3 * static_cast<size_t>(v - 1)];
      if (!same_position(p, q, tol))
        fatal_data_range(surface_file, node() + " is node " + std::to_string(v) + " at " +
                                           position_text(p) + ", but " + mesh_source.string() +
                                           " puts node " + std::to_string(v) + " at " +
                                           position_text(q) +
                                           another_head);
    }
  };
  check_block(surfaces.scalp, "scalp");
  check_block(surfaces.cortex, "cortex");
}

}  // namespace mesh_common
