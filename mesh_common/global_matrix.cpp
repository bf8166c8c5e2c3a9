// Element-by-element scatter into the compressed upper-triangle rows.
#include "global_matrix.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "diagnostics.hpp"
#include "finite_values.hpp"

namespace mesh_common {
namespace {

[[noreturn]] void pair_missing(const AssemblySources& sources, size_t e, int32_t r, int32_t col) {
  refuse_missing_pair(sources.pattern_file, e + 1, r, col);
}

// Diagnostic 65 naming the mesh file unless every volume of the block is proper.
void check_block_volumes(const ElementGeometry& block, size_t first, size_t count,
                         const AssemblySources& sources) {
  bool all_proper = true;
  for (size_t k = 0; k < count; ++k) all_proper &= proper_volume(block.vol[k]);
  if (all_proper) return;
  for (size_t k = 0; k < count; ++k)
    if (!proper_volume(block.vol[k])) refuse_volume(block.vol[k], first + k + 1, sources.mesh_file);
}

// Position of column col in the 1-based row r of the compressed rows (the diagonal comes first),
// or -1 when the row does not hold it.
inline int32_t position_in_row(const int32_t* ia, const int32_t* ja, int32_t r, int32_t col) {
  int32_t p = ia[r - 1] - 1;
  const int32_t end = ia[r] - 1;
  while (p < end && ja[p] != col) ++p;
  return p < end ? p : -1;
}

std::string conductivity_text(int32_t label, std::span<const double> sigma_by_region) {
  return "conductivity " + std::to_string(label) + " on line " + std::to_string(label + 1) +
         " is " + number_text(sigma_by_region[label - 1]);
}

// Ends the tool for an entry (r, col) that a finite contribution of tetrahedron `last` (0-based)
// made overflow. The conductivity table is named when the entry summed at 1 S/m stays finite,
// with the largest conductivity of the tetrahedra that add to it; otherwise the mesh file.
[[noreturn, gnu::cold, gnu::noinline]] void refuse_sum_overflow(
    const VolumeMesh& mesh, std::span<const double> sigma_by_region, MeshOrientation orientation,
    size_t last, int32_t r, int32_t col, const AssemblySources& sources) {
  double unit_sum = 0.0;
  int32_t largest = 0;  // label of the largest conductivity in magnitude among those added
  for (size_t e = 0; e <= last; ++e) {
    const int32_t* const t = &mesh.tet_nodes[4 * e];
    if (t[0] != r && t[1] != r && t[2] != r && t[3] != r) continue;
    const TetGeometry g = tet_geometry(mesh.node_coords, t);
    double unit[10];
    element_matrix_upper(g, orientation.factor(g.vol), unit);
    bool adds = false;
    for (int k = 0; k < 10; ++k) {
      const int32_t u = t[upper_pair_i[k]], w = t[upper_pair_j[k]];
      if (std::min(u, w) != r || std::max(u, w) != col) continue;
      unit_sum += unit[k];
      adds = true;
    }
    const int32_t label = mesh.tet_region[e];
    if (adds && (largest == 0 ||
                 std::fabs(sigma_by_region[label - 1]) > std::fabs(sigma_by_region[largest - 1])))
      largest = label;
  }
  const std::string entry = "matrix entry (" + std::to_string(r) + ", " + std::to_string(col) + ")";
  const std::string when = " once tetrahedron " + std::to_string(last + 1) + " adds to it";
  if (std::isfinite(unit_sum))
    fatal_data_range(sources.conductivity_table, conductivity_text(largest, sigma_by_region) +
                                                     ", which makes " + entry + " overflow" + when);
  fatal_data_range(sources.mesh_file, entry + " overflows" + when +
                                          " (the geometry of its tetrahedra is too large for float64)");
}

// Ends the tool after the assembly left a value that is not finite. The sums are formed again
// from 0, in the same order and from the same geometry blocks and element matrices, up to the
// first tetrahedron whose contribution is not finite or makes an entry overflow. The conductivity
// table is named when the contribution at 1 S/m is finite (the conductivity is what makes it
// overflow), otherwise the mesh file. Only a failing run gets here; `matrix` is spoilt.
[[noreturn, gnu::cold, gnu::noinline]] void refuse_overflow(
    const VolumeMesh& mesh, std::span<const double> sigma_by_region, MeshOrientation orientation,
    CsrUpper& matrix, ElementGeometry& block, const AssemblySources& sources) {
  std::fill(matrix.a.begin(), matrix.a.end(), 0.0);
  double* const a = matrix.a.data();
  const size_t ne = mesh.tets();
  for (size_t first = 0; first < ne; first += block.ne) {
    const size_t count = std::min(block.ne, ne - first);
    GETSHAPEFUNCTION(mesh.node_coords, mesh.tet_nodes, first, count, block);
    for (size_t k_e = 0; k_e < count; ++k_e) {
      const size_t e = first + k_e;
      const TetGeometry g = block.tet(k_e);
      const int32_t* const t = &mesh.tet_nodes[4 * e];
      const int32_t label = mesh.tet_region[e];
      const double factor = orientation.factor(g.vol);
      double ke[10];
      element_matrix_upper(g, sigma_by_region[label - 1] * factor, ke);
      if (!all_values_finite({ke, 10}))
        refuse_contribution(g, label, sigma_by_region, e + 1, sources.mesh_file, sources.conductivity_table);
      for (int k = 0; k < 10; ++k) {
        const int32_t u = t[upper_pair_i[k]], w = t[upper_pair_j[k]];
        const int32_t r = std::min(u, w), col = std::max(u, w);
        const int32_t p = position_in_row(matrix.ia.data(), matrix.ja.data(), r, col);
        a[p] += ke[k];
        if (!std::isfinite(a[p]))
          refuse_sum_overflow(mesh, sigma_by_region, orientation, e, r, col, sources);
      }
    }
  }
  // Not reached: the same values were added in the same order as by the assembly.
  fatal_data_range(sources.mesh_file, "the matrix holds a value that is not finite");
}

}  // namespace

void refuse_missing_pair(const std::filesystem::path& pattern_file, size_t tet, int32_t r, int32_t col) {
  fatal_data_range(pattern_file, "tetrahedron " + std::to_string(tet) + " joins nodes " + std::to_string(r) +
                                     " and " + std::to_string(col) + ", but the pattern row of node " +
                                     std::to_string(r) + " does not hold " + std::to_string(col));
}

void refuse_volume(double vol, size_t tet, const std::filesystem::path& mesh_file) {
  fatal_data_range(mesh_file, "tetrahedron " + std::to_string(tet) +
                                  (vol == 0.0 ? " has no volume (its corners lie in one plane)"
                                              : " has a volume that is not finite"));
}

void refuse_contribution(const TetGeometry& g, int32_t label, std::span<const double> sigma_by_region,
                         size_t tet, const std::filesystem::path& mesh_file,
                         const std::filesystem::path& conductivity_table) {
  const std::string contribution = "the contribution of tetrahedron " + std::to_string(tet);
  double unit[10];
  element_matrix_upper(g, 1.0, unit);
  if (all_values_finite({unit, 10}))
    fatal_data_range(conductivity_table, conductivity_text(label, sigma_by_region) + ", which makes " +
                                             contribution + " overflow");
  fatal_data_range(mesh_file, contribution + " is not finite (its geometry is too large for float64)");
}

void assemble_global_matrix(const VolumeMesh& mesh, std::span<const double> sigma_by_region,
                            CsrUpper& matrix, const AssemblySources& sources, size_t block_tets) {
  const size_t ne = mesh.tets();
  // 1. Every label must select a conductivity.
  check_labels_in_range(mesh, static_cast<int64_t>(sigma_by_region.size()), sources.mesh_file);
  // 2. The sign every element matrix is brought to, from the volumes of all tetrahedra.
  const MeshOrientation orientation = mesh_orientation(mesh.node_coords, mesh.tet_nodes);
  // 3. Geometry of one block in parallel, then its element matrices in tetrahedron order.
  ElementGeometry block(std::min(std::max<size_t>(block_tets, 1), ne));
  for (size_t first = 0; first < ne; first += block.ne) {
    const size_t count = std::min(block.ne, ne - first);
    GETSHAPEFUNCTION(mesh.node_coords, mesh.tet_nodes, first, count, block);
    check_block_volumes(block, first, count, sources);
    add_element_matrices(mesh, first, count, block, sigma_by_region, orientation, matrix, sources);
  }
  // 4. One scan of the sums. A geometry or an element matrix that is not finite leaves a value
  //    that is not finite in the entries it is added to (no addition makes one finite again), and
  //    so does a sum of finite parts that overflows.
  if (!all_values_finite(matrix.a))
    refuse_overflow(mesh, sigma_by_region, orientation, matrix, block, sources);
}

void add_element_matrices(const VolumeMesh& mesh, size_t first, size_t count,
                          const ElementGeometry& geometry, std::span<const double> sigma_by_region,
                          MeshOrientation orientation, CsrUpper& matrix,
                          const AssemblySources& sources) {
  const int32_t* const ia = matrix.ia.data();
  const int32_t* const ja = matrix.ja.data();
  double* const a = matrix.a.data();
  const int64_t rows = static_cast<int64_t>(matrix.rows());

  for (size_t k_e = 0; k_e < count; ++k_e) {
    const size_t e = first + k_e;
    const TetGeometry g = geometry.tet(k_e);
    const int32_t* const t = &mesh.tet_nodes[4 * e];
    // A negated conductivity negates f = (sigma / V) / 36 exactly, hence every entry.
    const double sigma = sigma_by_region[mesh.tet_region[e] - 1] * orientation.factor(g.vol);
    double ke[10];
    element_matrix_upper(g, sigma, ke);
    for (int k = 0; k < 10; ++k) {
      const int i = upper_pair_i[k], j = upper_pair_j[k];
      const int32_t r = std::min(t[i], t[j]);
      const int32_t col = std::max(t[i], t[j]);
      if (r < 1 || r > rows) pair_missing(sources, e, r, col);
      const int32_t p = position_in_row(ia, ja, r, col);
      if (p < 0) pair_missing(sources, e, r, col);
      a[p] += ke[k];
    }
  }
}

}  // namespace mesh_common
