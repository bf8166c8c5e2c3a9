// Per-tetrahedron field and current density, and their plain nodal means.
#include "field.hpp"

#include <cmath>
#include <cstdint>

#include "element_geometry.hpp"

namespace mesh_common {

// e is 1-based. Since b, c and d equal 6V times the shape-function gradients, s / (6V) is the
// potential's gradient whatever the tetrahedron's handedness, and E is its negative.
TetField tet_field(const VolumeMesh& mesh, std::span<const double> sigma_by_region,
                   std::span<const double> node_potential, size_t e) {
  const int32_t* corners = &mesh.tet_nodes[4 * (e - 1)];
  const TetGeometry g = tet_geometry(mesh.node_coords, corners);
  double phi[4];
  for (int k = 0; k < 4; ++k) phi[k] = node_potential[static_cast<size_t>(corners[k] - 1)];
  const double s[3] = {
      g.b[0] * phi[0] + g.b[1] * phi[1] + g.b[2] * phi[2] + g.b[3] * phi[3],
      g.c[0] * phi[0] + g.c[1] * phi[1] + g.c[2] * phi[2] + g.c[3] * phi[3],
      g.d[0] * phi[0] + g.d[1] * phi[1] + g.d[2] * phi[2] + g.d[3] * phi[3],
  };
  // Region labels are 1-based indices into sigma_by_region.
  const double sigma = sigma_by_region[static_cast<size_t>(mesh.tet_region[e - 1] - 1)];
  TetField f;
  for (int i = 0; i < 3; ++i) {
    // Example: a potential equal to x on any tetrahedron gives s = (6V, 0, 0), so E = (-1, 0, 0).
    f.efield[i] = (s[i] / g.vol) / -6.0;
    f.current[i] = f.efield[i] * sigma;
  }
  return f;
}

NodalField compute_field(const VolumeMesh& mesh, std::span<const double> sigma_by_region,
                         std::span<const double> node_potential) {
  const size_t nn = mesh.nodes();
  const size_t ne = mesh.tets();
  NodalField r;
  r.node_means.assign(6 * nn, 0.0);
  // The number of tetrahedra that have the node as a corner, which is the divisor of its means.
  std::vector<int32_t> node_tet_count(nn, 0);

  // Scatter every tetrahedron's E and J onto its corners, in tetrahedron and corner order.
  for (size_t e = 1; e <= ne; ++e) {
    // Each tetrahedron's field is computed once and added to all four of its corners.
    const TetField f = tet_field(mesh, sigma_by_region, node_potential, e);
    const int32_t* corners = &mesh.tet_nodes[4 * (e - 1)];
    for (int k = 0; k < 4; ++k) {
      const size_t n = static_cast<size_t>(corners[k] - 1);
      // Each node owns six consecutive values: E in the first three, J in the last three.
      double* sum = &r.node_means[6 * n];
      for (int i = 0; i < 3; ++i) {
        sum[i] += f.efield[i];
        sum[3 + i] += f.current[i];
      }
      ++node_tet_count[n];
    }
  }

  // Means (0/0 = NaN for a node in no tetrahedron) and their lengths.
  r.node_efield_abs.resize(nn);
  r.node_current_abs.resize(nn);
  for (size_t n = 0; n < nn; ++n) {
    const double count = static_cast<double>(node_tet_count[n]);
    double* ef = &r.node_means[6 * n];
    double* cu = ef + 3;
    for (int i = 0; i < 3; ++i) ef[i] /= count;
    for (int i = 0; i < 3; ++i) cu[i] /= count;
    // Lengths are taken of the mean vectors, not averaged over tetrahedra, so fields pointing
    // different ways around a node shorten them.
    r.node_efield_abs[n] = std::sqrt(ef[0] * ef[0] + ef[1] * ef[1] + ef[2] * ef[2]);
    r.node_current_abs[n] = std::sqrt(cu[0] * cu[0] + cu[1] * cu[1] + cu[2] * cu[2]);
  }
  return r;
}

}  // namespace mesh_common
