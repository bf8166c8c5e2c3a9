// Element patch of the extended matrix.
#include "element_patch.hpp"

#include <algorithm>
#include <string>

#include "diagnostics.hpp"
#include "finite_values.hpp"
#include "global_matrix.hpp"

namespace mesh_common {

double tet_stiffness(const double corners[12], double sigma, double ke[10]) {
  const TetGeometry g = compute_element_geometry(corners);
  element_matrix_upper(g, sigma, ke);
  return g.vol;
}

int64_t entry_position(const CsrUpper& m, int32_t r, int32_t c) {
  const int64_t first = m.ia[r - 1] - 1, end = m.ia[r] - 1;
  for (int64_t p = first; p < end; ++p)
    if (m.ja[p] == c) return p;
  return -1;
}

namespace {

// The twelve coordinates of the given corners in a 3 x n coordinate array.
void corner_points(const std::vector<double>& coords, const int32_t corners[4], double p[12]) {
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j < 3; ++j) p[3 * k + j] = coords[3 * static_cast<size_t>(corners[k] - 1) + j];
}

// The element matrix `ke` of tetrahedron e (corner points p, region `label`), turned to the
// head mesh's orientation. Ends the tool as the head matrix's assembly does when the volume is 0
// or not finite or the matrix is not finite, naming `geometry_file`, the file of the corner
// points (or the conductivity table when the conductivity is what makes the matrix overflow).
void oriented_element_matrix(const double p[12], int32_t e, int32_t label,
                             std::span<const double> sigma_by_region, MeshOrientation orientation,
                             const std::filesystem::path& geometry_file,
                             const std::filesystem::path& conductivity_table, double ke[10]) {
  const double v = tet_stiffness(p, sigma_by_region[label - 1], ke);
  if (!proper_volume(v)) refuse_volume(v, static_cast<size_t>(e), geometry_file);
  if (!all_values_finite({ke, 10}))
    refuse_contribution(compute_element_geometry(p), label, sigma_by_region, static_cast<size_t>(e),
                        geometry_file, conductivity_table);
  const double f = orientation.factor(v);
  for (int k = 0; k < 10; ++k) ke[k] *= f;
}

}  // namespace

void patch_element_matrices(CsrUpper& m, const VolumeMesh& base, const VolumeMesh& updated,
                            std::span<const double> sigma_by_region,
                            std::span<const int32_t> reassembled, MeshOrientation orientation,
                            const SolverInputFiles& files) {
  const std::filesystem::path& bundle_file = files.electrode_bundle_file;
  const int64_t ma = static_cast<int64_t>(base.tets());
  const int32_t na = static_cast<int32_t>(base.nodes());
  const int64_t nreg = static_cast<int64_t>(sigma_by_region.size());
  for (int32_t e : reassembled) {
    const int32_t* corners = &updated.tet_nodes[4 * static_cast<size_t>(e - 1)];
    const int32_t label = updated.tet_region[e - 1];
    const bool head_tet = e <= ma;
    if (head_tet && std::max({corners[0], corners[1], corners[2], corners[3]}) > na)
      fatal_data_range(bundle_file, "tetrahedron " + std::to_string(e) +
                                        " of the head mesh has a corner that is a new node");
    double p[12], knew[10], kold[10];
    corner_points(updated.node_coords, corners, p);
    oriented_element_matrix(p, e, label, sigma_by_region, orientation, bundle_file,
                            files.conductivity_table, knew);
    const int32_t* pos_corners = corners;
    if (head_tet) {
      // The matrix the head mesh had for it: head coordinates and the head mesh's label, as
      // the head matrix was assembled (the bundle may give the tetrahedron a new label).
      const int32_t head_label = base.tet_region[e - 1];
      if (head_label < 1 || head_label > nreg) check_labels_in_range(base, nreg, files.mesh_file);
      corner_points(base.node_coords, corners, p);
      oriented_element_matrix(p, e, head_label, sigma_by_region, orientation, files.mesh_file,
                              files.conductivity_table, kold);
      pos_corners = &base.tet_nodes[4 * static_cast<size_t>(e - 1)];
    }
    for (int k = 0; k < 10; ++k) {
      const int32_t ni = pos_corners[upper_pair_i[k]], nj = pos_corners[upper_pair_j[k]];
      const int32_t r = std::min(ni, nj), c = std::max(ni, nj);
      const int64_t pos = entry_position(m, r, c);
      if (pos < 0)
        fatal_data_range(bundle_file, "nodes " + std::to_string(r) + " and " + std::to_string(c) +
                                          " of tetrahedron " + std::to_string(e) +
                                          " have no entry in the matrix pattern");
      if (head_tet)
        m.a[pos] = (m.a[pos] - kold[k]) + knew[k];
      else
        m.a[pos] = m.a[pos] + knew[k];
    }
  }
}

}  // namespace mesh_common
