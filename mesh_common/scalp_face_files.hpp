// The driver's two files of findScalpFaces: `temp.bin` in, `temp1.bin` out.
//
// temp.bin:  int32 n, int32 tet_nodes (4 n), int32 tet_region (n); bytes after them are
//            ignored; a negative n counts as 0.
// temp1.bin: int32 nb, int32 boundary_faces (3 nb), int32 nq, owned_face records (4 nq int32).
#pragma once

#include <filesystem>

#include "scalp_faces.hpp"
#include "volume_mesh.hpp"

namespace mesh_common {

inline const std::filesystem::path connectivity_file_name = "temp.bin";
inline const std::filesystem::path boundary_faces_file_name = "temp1.bin";

// Corners and labels (the mesh has no nodes: nn = 0 and no coordinates).
VolumeMesh read_connectivity_file(const std::filesystem::path& path);
// Diagnostic 65 unless every corner is at least 1.
void check_corners_positive(const VolumeMesh& mesh, const std::filesystem::path& file);
// Writes the whole file atomically.
void write_boundary_faces_file(const std::filesystem::path& path, const ScalpFaces& faces);

}  // namespace mesh_common
