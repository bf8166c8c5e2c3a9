// Boundary and region 3 / region 4 interface faces, numbered as two surfaces.
#include "interface_extraction.hpp"

#include <vector>

#include "face_pairs.hpp"
#include "surface_numbering.hpp"

namespace mesh_common {

SurfaceFile EXTRACTINTERFACE3(const VolumeMesh& mesh, FaceSortRoute route) {
  const int64_t ne = mesh.tets();
  const int32_t* tet_nodes = mesh.tet_nodes.data();
  std::vector<int32_t> boundary_faces, interface_faces;
  {
    // The sorted faces live only inside this block, so their memory is released before either
    // surface is numbered.
    const SortedFaces sorted = sort_faces(tet_nodes, ne, route);
    auto append = [&](std::vector<int32_t>& list, int64_t i) {
      const FaceNodes f = face_nodes(tet_nodes, ne, sorted.faces[i].face);
      list.insert(list.end(), f.begin(), f.end());
    };
    const TetFlags outer(mesh.tet_region, ne, cortex_outer_region);
    const TetFlags inner(mesh.tet_region, ne, cortex_inner_region);
    // The first callback gets a face that no other tetrahedron shares; the second gets a pair of
    // equal faces at i and i + 1.
    scan_face_pairs(
        sorted, [&](int64_t i) { append(boundary_faces, i); },
        [&](int64_t i) {
          // The interface triangle is the face as its region-4 tetrahedron lists it.
          const int64_t o1 = face_owner(sorted.faces[i].face, ne);
          const int64_t o2 = face_owner(sorted.faces[i + 1].face, ne);
          // A tetrahedron carries one label, so at most one of these holds; the face kept is the
          // copy listed by the region-4 owner.
          if (outer[o1] && inner[o2]) append(interface_faces, i + 1);
          if (inner[o1] && outer[o2]) append(interface_faces, i);
        });
  }
  SurfaceFile out;
  // One table indexed by 1-based node (hence nn + 1 entries) is passed to both numberings.
  std::vector<int32_t> position(mesh.nodes() + 1, 0);
  out.scalp = number_surface(boundary_faces, mesh.node_coords, position);
  // Frees the boundary list's storage before the cortex list is numbered.
  boundary_faces = {};
  out.cortex = number_surface(interface_faces, mesh.node_coords, position);
  return out;
}

}  // namespace mesh_common
