// Electrodes on the scalp: choosing the scalp triangles under each electrode and extruding
// them outwards into electrode tetrahedra appended to the head mesh.
//
// In:  the head mesh (1-based), its scalp triangles (global node numbers), one list of scalp
//      triangles per electrode, the electrode thickness (mesh units) and the electrode label.
// Out: the updated mesh (head nodes and tetrahedra first, unchanged; then per electrode its new
//      nodes and tetrahedra), and per electrode its new tetrahedra, its outer (top) nodes and
//      triangles. Each triangle becomes a prism with a new node at the centre of its outer
//      triangle, split into seven tetrahedra: one on the contact triangle (reaching up to that
//      centre, so that its current density carries the triangle's mean flux) and two on each
//      side face, whose diagonal starts at the smaller base node so that neighbouring prisms
//      share it. Every new tetrahedron takes the orientation of the head mesh's majority.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "volume_mesh.hpp"

namespace head_driver {

using Point = std::array<double, 3>;
using Triangle = std::array<int32_t, 3>;  // global 1-based node numbers

struct ElectrodeMesh {
  mesh_common::VolumeMesh updated;
  int32_t base_nodes = 0;
  int32_t base_tets = 0;
  int32_t label = 0;
  // Electrode k (0-based) owns tetrahedra tet_first[k] .. tet_first[k+1]-1 (1-based numbers).
  std::vector<int32_t> tet_first;
  std::vector<std::vector<Triangle>> scalp_triangles;  // the head triangles under each electrode
  std::vector<std::vector<int32_t>> top_nodes;         // outer nodes (the fixed-potential nodes)
  std::vector<std::vector<Triangle>> top_triangles;    // outer triangles
  std::vector<int32_t> new_nodes() const;               // base_nodes+1 .. updated.nn

  // 0-based electrode that owns 1-based tetrahedron t, or -1 for a head tetrahedron.
  int electrode_of_tet(int32_t t) const;
};

// Centre of mass of the mesh nodes.
Point node_centroid(const mesh_common::VolumeMesh& mesh);

// The scalp node seen from `origin` closest in angle to `direction`.
int32_t scalp_node_towards(const mesh_common::VolumeMesh& mesh, const std::vector<Triangle>& scalp,
                           const Point& origin, const Point& direction);

// The triangles whose unit normal n satisfies |n . d| >= min_cos |d|.
std::vector<Triangle> facing_triangles(const mesh_common::VolumeMesh& mesh, const std::vector<Triangle>& tris,
                                       const Point& d, double min_cos);

// Position of a 1-based node, and the difference of two points.
Point node_point(const mesh_common::VolumeMesh& mesh, int32_t node);
Point sub(const Point& a, const Point& b);

// Scalp triangles whose centroid lies within `radius` of the given node's position.
std::vector<Triangle> disc_triangles(const mesh_common::VolumeMesh& mesh,
                                     const std::vector<Triangle>& scalp, int32_t centre_node,
                                     double radius);

// Extrudes each electrode's triangles by `thickness` outwards: along the electrode's mean
// outward normal (common_direction, the default: straight prisms) or along each node's own
// outward normal. Electrodes must not share scalp nodes.
ElectrodeMesh extrude_electrodes(const mesh_common::VolumeMesh& head,
                                 const std::vector<std::vector<Triangle>>& electrodes,
                                 double thickness, int32_t label, bool common_direction = true);

}  // namespace head_driver
