// Per-tetrahedron fields, face currents and percentiles.
#include "field_results.hpp"

#include <algorithm>
#include <cmath>

#include "element_geometry.hpp"

namespace head_driver {

using namespace mesh_common;

TetFields tet_fields(const VolumeMesh& mesh, std::span<const double> potential, std::span<const double> sigma) {
  std::vector<double> coords = mesh.node_coords;
  scale_coordinates(coords);
  TetFields f;
  f.e.resize(3 * mesh.tets());
  f.j.resize(3 * mesh.tets());
  for (size_t e = 0; e < mesh.tets(); ++e) {
    const int32_t* c = &mesh.tet_nodes[4 * e];
    const TetGeometry g = tet_geometry(coords, c);
    double s[3] = {0, 0, 0};
    for (int k = 0; k < 4; ++k) {
      const double phi = potential[c[k] - 1];
      s[0] += g.b[k] * phi;
      s[1] += g.c[k] * phi;
      s[2] += g.d[k] * phi;
    }
    const double sg = sigma[mesh.tet_region[e] - 1];
    for (int i = 0; i < 3; ++i) {
      f.e[3 * e + i] = (s[i] / g.vol) / -6.0;
      f.j[3 * e + i] = f.e[3 * e + i] * sg;
    }
  }
  return f;
}

double face_current(const VolumeMesh& mesh, std::span<const OwnedFace> faces, const TetFields& fields) {
  double total = 0.0;
  for (const OwnedFace& f : faces) {
    double p[3][3];
    for (int k = 0; k < 3; ++k)
      for (int j = 0; j < 3; ++j) p[k][j] = mesh.node_coords[3 * size_t(f.nodes[k] - 1) + j] * coordinate_scale;
    const double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    const double v[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double* j = &fields.j[3 * size_t(f.owner - 1)];
    // area * |n_hat . J| = |n . J| / 2
    total += std::abs(n[0] * j[0] + n[1] * j[1] + n[2] * j[2]) * 0.5;
  }
  return total;
}

double terminal_current(const VolumeMesh& mesh, std::span<const double> potential, std::span<const double> sigma,
                        std::span<const int32_t> terminal, int32_t first_tet, int32_t last_tet) {
  std::vector<double> coords = mesh.node_coords;
  scale_coordinates(coords);
  std::vector<char> is_terminal(mesh.nodes() + 1, 0);
  for (int32_t n : terminal) is_terminal[n] = 1;
  double total = 0.0;
  for (int32_t e = first_tet; e <= last_tet; ++e) {
    const int32_t* c = &mesh.tet_nodes[4 * size_t(e - 1)];
    const TetGeometry g = tet_geometry(coords, c);
    const double f = sigma[mesh.tet_region[e - 1] - 1] / (36.0 * std::abs(g.vol));
    for (int i = 0; i < 4; ++i) {
      if (!is_terminal[c[i]]) continue;
      for (int j = 0; j < 4; ++j)
        total += f * (g.b[i] * g.b[j] + g.c[i] * g.c[j] + g.d[i] * g.d[j]) * potential[c[j] - 1];
    }
  }
  return total;
}

double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const double pos = q * static_cast<double>(v.size() - 1);
  const size_t i = static_cast<size_t>(pos);
  if (i + 1 >= v.size()) return v.back();
  return v[i] + (pos - static_cast<double>(i)) * (v[i + 1] - v[i]);
}

}  // namespace head_driver
