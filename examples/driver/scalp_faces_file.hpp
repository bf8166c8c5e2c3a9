// The driver's side of findScalpFaces: the connectivity file it reads and the boundary-faces
// file it writes.
//
// temp.bin:  int32 n, int32 corners (4 per tetrahedron, 1-based), int32 label per tetrahedron.
// temp1.bin: int32 nb, int32 boundary triangles (3 each), int32 nq, owned_face records
//            (three nodes, then the owning top-label tetrahedron).
#pragma once

#include <filesystem>
#include <vector>

#include "electrode_bundle.hpp"
#include "electrode_mesh.hpp"
#include "volume_mesh.hpp"

namespace head_driver {

struct BoundaryFaces {
  std::vector<Triangle> boundary;
  std::vector<mesh_common::OwnedFace> top_region;
};

void write_connectivity_file(const std::filesystem::path& path, const mesh_common::VolumeMesh& mesh);
BoundaryFaces read_boundary_faces_file(const std::filesystem::path& path);

}  // namespace head_driver
