// Per-tetrahedron fields, face currents and percentiles.
#include "field_results.hpp"

#include <algorithm>
#include <cmath>

#include "element_geometry.hpp"
#include "field.hpp"

namespace head_driver {

using namespace mesh_common;

VolumeMesh scaled_mesh(const VolumeMesh& mesh) {
  VolumeMesh scaled = mesh;
  scale_coordinates(scaled.node_coords);
  return scaled;
}

TetFields tet_fields(const VolumeMesh& mesh, std::span<const double> potential, std::span<const double> sigma) {
  const VolumeMesh scaled = scaled_mesh(mesh);
  TetFields f;
  f.e.resize(3 * mesh.tets());
  f.j.resize(3 * mesh.tets());
  for (size_t e = 0; e < mesh.tets(); ++e) {
    const TetField t = tet_field(scaled, sigma, potential, e + 1);
    std::copy(t.efield, t.efield + 3, &f.e[3 * e]);
    std::copy(t.current, t.current + 3, &f.j[3 * e]);
  }
  return f;
}

double terminal_current(const VolumeMesh& scaled, std::span<const double> potential, std::span<const double> sigma,
                        std::span<const int32_t> terminal, int32_t first_tet, int32_t last_tet) {
  std::vector<char> is_terminal(scaled.nodes() + 1, 0);
  for (int32_t n : terminal) is_terminal[n] = 1;
  double total = 0.0;
  for (int32_t e = first_tet; e <= last_tet; ++e) {
    const int32_t* c = &scaled.tet_nodes[4 * size_t(e - 1)];
    const TetGeometry g = tet_geometry(scaled.node_coords, c);
    const double f = sigma[scaled.tet_region[e - 1] - 1] / (36.0 * std::abs(g.vol));
    for (int i = 0; i < 4; ++i) {
      if (!is_terminal[c[i]]) continue;
      for (int j = 0; j < 4; ++j)
        total += f * (g.b[i] * g.b[j] + g.c[i] * g.c[j] + g.d[i] * g.d[j]) * potential[c[j] - 1];
    }
  }
  return total;
}

double plane_current(const VolumeMesh& mesh, const TetFields& fields, const std::array<double, 3>& normal,
                     double offset) {
  const double len = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
  const double u[3] = {normal[0] / len, normal[1] / len, normal[2] / len};
  const double level = offset / len;
  double total = 0.0;
  for (size_t e = 0; e < mesh.tets(); ++e) {
    const int32_t* c = &mesh.tet_nodes[4 * e];
    const double* p[4];
    double d[4];
    int above[4], below[4], na = 0, nb = 0;
    for (int k = 0; k < 4; ++k) {
      p[k] = &mesh.node_coords[3 * size_t(c[k] - 1)];
      d[k] = u[0] * p[k][0] + u[1] * p[k][1] + u[2] * p[k][2] - level;
      if (d[k] > 0) above[na++] = k;
      else below[nb++] = k;
    }
    if (na == 0 || nb == 0) continue;
    // Where the plane crosses the edge from corner a (above) to corner b (below).
    auto cut = [&](int a, int b, double q[3]) {
      const double t = d[a] / (d[a] - d[b]);
      for (int j = 0; j < 3; ++j) q[j] = p[a][j] + t * (p[b][j] - p[a][j]);
    };
    double q[4][3], x[3], y[3];
    if (na == 2) {  // a quadrilateral, its corners in order around it
      cut(above[0], below[0], q[0]);
      cut(above[0], below[1], q[1]);
      cut(above[1], below[1], q[2]);
      cut(above[1], below[0], q[3]);
      for (int j = 0; j < 3; ++j) x[j] = q[2][j] - q[0][j], y[j] = q[3][j] - q[1][j];
    } else {  // a triangle around the corner alone on its side
      const int lone = na == 1 ? above[0] : below[0];
      int k = 0;
      for (int other = 0; other < 4; ++other)
        if (other != lone) na == 1 ? cut(lone, other, q[k++]) : cut(other, lone, q[k++]);
      for (int j = 0; j < 3; ++j) x[j] = q[1][j] - q[0][j], y[j] = q[2][j] - q[0][j];
    }
    const double n[3] = {x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
    const double area = 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const double* j = &fields.j[3 * e];
    total += area * (u[0] * j[0] + u[1] * j[1] + u[2] * j[2]);
  }
  return total * coordinate_scale * coordinate_scale;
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
