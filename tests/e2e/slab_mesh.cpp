// Structured layered slab.
#include "slab_mesh.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <utility>

#include "element_geometry.hpp"

namespace e2e {

using mesh_common::VolumeMesh;

VolumeMesh layered_slab(double lx, double ly, int nx, int ny, const std::vector<SlabLayer>& layers) {
  std::vector<double> z = {0.0};
  std::vector<int> cell_label;
  for (const SlabLayer& l : layers)
    for (int c = 0; c < l.cells; ++c) {
      z.push_back(z.back() + l.thickness / l.cells);
      cell_label.push_back(l.label);
    }
  const int nz = static_cast<int>(cell_label.size());
  auto node = [&](int i, int j, int k) { return 1 + i + (nx + 1) * (j + (ny + 1) * k); };
  VolumeMesh m;
  for (int k = 0; k <= nz; ++k)
    for (int j = 0; j <= ny; ++j)
      for (int i = 0; i <= nx; ++i) {
        m.node_coords.push_back(lx * i / nx);
        m.node_coords.push_back(ly * j / ny);
        m.node_coords.push_back(z[k]);
      }
  m.nn = (nx + 1) * (ny + 1) * (nz + 1);
  static constexpr int axes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i)
        for (const auto& path : axes) {
          int at[3] = {i, j, k};
          int32_t c[4];
          c[0] = node(at[0], at[1], at[2]);
          for (int s = 0; s < 3; ++s) {
            ++at[path[s]];
            c[s + 1] = node(at[0], at[1], at[2]);
          }
          if (mesh_common::tet_geometry(m.node_coords, c).vol > 0) std::swap(c[2], c[3]);
          m.tet_nodes.insert(m.tet_nodes.end(), c, c + 4);
          m.tet_region.push_back(cell_label[k]);
        }
  m.ne = static_cast<int32_t>(m.tet_region.size());
  return m;
}

void write_tetgen_text(const VolumeMesh& m, const std::filesystem::path& node_file,
                       const std::filesystem::path& ele_file) {
  std::ofstream n(node_file, std::ios::binary);
  n << m.nn << " 3 0 0\n";
  char buf[128];
  for (size_t i = 0; i < m.nodes(); ++i) {
    std::snprintf(buf, sizeof buf, "%zu %.17g %.17g %.17g\n", i + 1, m.node_coords[3 * i], m.node_coords[3 * i + 1],
                  m.node_coords[3 * i + 2]);
    n << buf;
  }
  std::ofstream e(ele_file, std::ios::binary);
  e << m.ne << " 4 1\n";
  for (size_t t = 0; t < m.tets(); ++t)
    e << t + 1 << " " << m.tet_nodes[4 * t] << " " << m.tet_nodes[4 * t + 1] << " " << m.tet_nodes[4 * t + 2] << " "
      << m.tet_nodes[4 * t + 3] << " " << m.tet_region[t] << "\n";
}

std::vector<std::vector<head_driver::Triangle>> top_and_bottom_plates(
    const mesh_common::VolumeMesh& head, const std::vector<head_driver::Triangle>& scalp) {
  double top = 0;
  for (size_t i = 0; i < head.nodes(); ++i) top = std::max(top, head.node_coords[3 * i + 2]);
  std::vector<std::vector<head_driver::Triangle>> plates(2);
  for (const head_driver::Triangle& t : scalp) {
    bool at_top = true, at_bottom = true;
    for (int32_t n : t) {
      const double z = head.node_coords[3 * size_t(n - 1) + 2];
      at_top = at_top && z == top;
      at_bottom = at_bottom && z == 0.0;
    }
    if (at_top) plates[0].push_back(t);
    if (at_bottom) plates[1].push_back(t);
  }
  return plates;
}

}  // namespace e2e
