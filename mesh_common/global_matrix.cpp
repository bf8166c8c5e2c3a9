// Element-by-element scatter into the compressed upper-triangle rows.
#include "global_matrix.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "diagnostics.hpp"

namespace mesh_common {
namespace {

[[noreturn]] void pair_missing(const AssemblySources& sources, size_t e, int32_t r, int32_t col) {
  fatal_data_range(sources.pattern_file,
                   "tetrahedron " + std::to_string(e + 1) + " joins nodes " + std::to_string(r) +
                       " and " + std::to_string(col) + ", but the pattern row of node " +
                       std::to_string(r) + " does not hold " + std::to_string(col));
}

// Diagnostic 65 naming the mesh file unless every volume of the block is finite and not 0:
// a flat tetrahedron would put 1/0 into the matrix.
void check_block_volumes(const ElementGeometry& block, size_t first, size_t count,
                         const AssemblySources& sources) {
  bool all_proper = true;
  for (size_t k = 0; k < count; ++k) all_proper &= std::isfinite(block.vol[k]) && block.vol[k] != 0.0;
  if (all_proper) return;
  for (size_t k = 0; k < count; ++k)
    if (!(std::isfinite(block.vol[k]) && block.vol[k] != 0.0))
      fatal_data_range(sources.mesh_file, "tetrahedron " + std::to_string(first + k + 1) +
                                              (block.vol[k] == 0.0 ? " has no volume (its corners lie in one plane)"
                                                                   : " has a volume that is not finite"));
}

}  // namespace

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
      // First position of col in row r (the diagonal comes first).
      int32_t p = ia[r - 1] - 1;
      const int32_t end = ia[r] - 1;
      while (p < end && ja[p] != col) ++p;
      if (p == end) pair_missing(sources, e, r, col);
      a[p] += ke[k];
    }
  }
}

}  // namespace mesh_common
