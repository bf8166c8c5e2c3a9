// Element patch of the extended matrix.
#include "element_patch.hpp"

#include <algorithm>
#include <string>

#include "diagnostics.hpp"

namespace mesh_common {

double tet_stiffness(const double corners[12], double sigma, double ke[10]) {
  const TetGeometry g = compute_element_geometry(corners);
  element_matrix_upper(g, sigma, ke);
  return g.vol;
}

std::vector<int32_t> select_reassembled_tets(const VolumeMesh& updated,
                                             std::span<const int32_t> update_node_list) {
  const size_t n = updated.nodes();
  std::vector<uint8_t> listed(n + 1, 0);
  for (int32_t v : update_node_list)
    if (v >= 1 && static_cast<size_t>(v) <= n) listed[v] = 1;
  std::vector<int32_t> tets;
  const size_t m = updated.tets();
  for (size_t e = 0; e < m; ++e) {
    const int32_t* t = &updated.tet_nodes[4 * e];
    if (listed[t[0]] || listed[t[1]] || listed[t[2]] || listed[t[3]])
      tets.push_back(static_cast<int32_t>(e + 1));
  }
  return tets;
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

}  // namespace

void patch_element_matrices(CsrUpper& m, const VolumeMesh& base, const VolumeMesh& updated,
                            std::span<const double> sigma_by_region,
                            std::span<const int32_t> reassembled, MeshOrientation orientation,
                            const std::filesystem::path& bundle_file) {
  const int64_t ma = static_cast<int64_t>(base.tets());
  const int32_t na = static_cast<int32_t>(base.nodes());
  for (int32_t e : reassembled) {
    const int32_t* corners = &updated.tet_nodes[4 * static_cast<size_t>(e - 1)];
    const double sigma = sigma_by_region[updated.tet_region[e - 1] - 1];
    double p[12], knew[10], kold[10];
    corner_points(updated.node_coords, corners, p);
    const double fnew = orientation.factor(tet_stiffness(p, sigma, knew));
    for (double& v : knew) v *= fnew;
    const bool head_tet = e <= ma;
    const int32_t* pos_corners = corners;
    if (head_tet) {
      // The matrix the head mesh had for it: head coordinates, today's label.
      if (std::max({corners[0], corners[1], corners[2], corners[3]}) > na)
        fatal_data_range(bundle_file, "tetrahedron " + std::to_string(e) +
                                          " of the head mesh has a corner that is a new node");
      corner_points(base.node_coords, corners, p);
      const double fold = orientation.factor(tet_stiffness(p, sigma, kold));
      for (double& v : kold) v *= fold;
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
