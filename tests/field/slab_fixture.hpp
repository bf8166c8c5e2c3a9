// A layered slab for the field tests: a box of nx x ny x nz cubes, each cut into six
// tetrahedra (both orientations occur), one region label per layer of cubes in z, and an exact
// piecewise-linear potential phi(z) that carries the same current density J0 (along z) through
// every layer. Electrodes are the triangles of the bottom (z = 0) and top planes, owned by the
// tetrahedra that have them as a face.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "electrode_bundle.hpp"
#include "volume_mesh.hpp"

namespace field_test {

using mesh_common::OwnedFace;
using mesh_common::VolumeMesh;

struct Slab {
  int nx = 2, ny = 2;
  double h = 2.0;                      // cube edge in the file's unit (mm)
  std::vector<int32_t> layer_region;   // region label of each cube layer, bottom to top
  std::vector<double> sigma;           // conductivity by region label
  double j0 = 3.0;                     // current density along +z
  double phi0 = 0.7;                   // potential at z = 0

  int nz() const { return static_cast<int>(layer_region.size()); }
  int32_t node(int i, int j, int k) const { return 1 + i + (nx + 1) * (j + (ny + 1) * k); }

  VolumeMesh mesh() const {
    VolumeMesh m;
    for (int k = 0; k <= nz(); ++k)
      for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
          m.node_coords.push_back(i * h);
          m.node_coords.push_back(j * h);
          m.node_coords.push_back(k * h);
        }
    // Six tetrahedra per cube: the monotone paths from corner (0,0,0) to (1,1,1).
    const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (int k = 0; k < nz(); ++k)
      for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
          for (const auto& p : perms) {
            int d[3] = {0, 0, 0};
            m.tet_nodes.push_back(node(i, j, k));
            for (int s = 0; s < 3; ++s) {
              d[p[s]] = 1;
              m.tet_nodes.push_back(node(i + d[0], j + d[1], k + d[2]));
            }
            m.tet_region.push_back(layer_region[static_cast<size_t>(k)]);
          }
    m.nn = static_cast<int32_t>(m.node_coords.size() / 3);
    m.ne = static_cast<int32_t>(m.tet_region.size());
    return m;
  }

  // Field along z in layer k (solver's unit): E = J0 / sigma.
  double efield_z(int layer) const {
    return j0 / sigma[static_cast<size_t>(layer_region[static_cast<size_t>(layer)] - 1)];
  }

  // phi at scaled height z: phi0 - integral of E from 0 to z.
  double potential_at(double z) const {
    const double hs = h * mesh_common::coordinate_scale;
    double phi = phi0;
    for (int k = 0; k < nz(); ++k) {
      const double top = (k + 1) * hs;
      if (z <= top || k == nz() - 1) return phi - efield_z(k) * (z - k * hs);
      phi -= efield_z(k) * hs;
    }
    return phi;
  }

  // Potential at every node of a mesh whose coordinates are already scaled.
  std::vector<double> potential(const VolumeMesh& scaled) const {
    std::vector<double> phi;
    for (size_t n = 0; n < scaled.nodes(); ++n) phi.push_back(potential_at(scaled.node_coords[3 * n + 2]));
    return phi;
  }

  // Faces of tetrahedra of the unscaled mesh `m` that lie in the plane z = k h, restricted to
  // centroids with x < x_limit.
  std::vector<OwnedFace> plane_faces(const VolumeMesh& m, int k, double x_limit = 1e300) const {
    static const int face_corners[4][3] = {{0, 1, 2}, {1, 0, 3}, {0, 2, 3}, {1, 3, 2}};
    std::vector<OwnedFace> faces;
    for (size_t e = 1; e <= m.tets(); ++e)
      for (const auto& fc : face_corners) {
        OwnedFace f{};
        bool in_plane = true;
        double xs = 0;
        for (int c = 0; c < 3; ++c) {
          f.nodes[c] = m.corner(e, fc[c]);
          const size_t n = static_cast<size_t>(f.nodes[c] - 1);
          in_plane = in_plane && m.node_coords[3 * n + 2] == k * h;
          xs += m.node_coords[3 * n];
        }
        f.owner = static_cast<int32_t>(e);
        if (in_plane && xs / 3 < x_limit) faces.push_back(f);
      }
    return faces;
  }

  // Scaled area of the whole bottom or top plane.
  double plane_area() const {
    const double s = h * mesh_common::coordinate_scale;
    return (nx * s) * (ny * s);
  }
};

}  // namespace field_test
