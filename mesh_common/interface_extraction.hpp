// Scalp and cortex surfaces of a labelled tetrahedral mesh.
//
// In:  a VolumeMesh with region labels whose corners all lie in 1..nn.
// Out: SurfaceFile: the scalp = every face that belongs to one tetrahedron only (the outer
//      boundary), each in its tetrahedron's corner order; the cortex = every face shared by a
//      region-3 and a region-4 tetrahedron, in the corner order of the region-4 one. Both come
//      in ascending lexicographic order of their sorted corners and are numbered by
//      number_surface. A mesh without tetrahedra gives two empty surfaces.
#pragma once

#include "face_sort.hpp"
#include "surface_mesh.hpp"
#include "volume_mesh.hpp"

namespace mesh_common {

// The labels between which the cortex lies.
inline constexpr int32_t cortex_outer_region = 3;
inline constexpr int32_t cortex_inner_region = 4;

SurfaceFile EXTRACTINTERFACE3(const VolumeMesh& mesh, FaceSortRoute route = FaceSortRoute::fastest);

}  // namespace mesh_common
