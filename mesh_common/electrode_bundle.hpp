// The electrode bundle written by the outside driver: the head mesh with the electrodes
// added, the nodes whose tetrahedra are assembled anew, and each electrode's triangles.
//
// Layout: a surface block; the mesh layout (N, M, node_coords, tet_nodes, tet_region);
// int32 nL, int32 update_node_list (nL); int32 nE, int32 ecnt (nE); then the owned_face
// records (n1 n2 n3 owner, int32) of electrode 1, electrode 2, ...
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "surface_mesh.hpp"
#include "volume_mesh.hpp"

namespace mesh_common {

// Three node numbers of a triangle and the number of the tetrahedron that owns it.
struct OwnedFace {
  int32_t nodes[3];
  int32_t owner;
};
static_assert(sizeof(OwnedFace) == 16);

struct ElectrodeBundle {
  SurfaceMesh bundle_surface;
  VolumeMesh updated_mesh;
  std::vector<int32_t> update_node_list;
  int32_t electrode_count = 0;              // nE as read
  std::vector<int32_t> face_counts;         // ecnt per electrode, as read
  std::vector<int64_t> face_start;          // electrode i's records: faces[face_start[i] ..)
  std::vector<OwnedFace> faces;

  // Records of 1-based electrode k (empty for a count below 1).
  std::span<const OwnedFace> electrode_faces(size_t k) const {
    return {faces.data() + face_start[k - 1],
            static_cast<size_t>(face_start[k] - face_start[k - 1])};
  }
};

ElectrodeBundle read_electrode_bundle(const std::filesystem::path& path);
void write_electrode_bundle(const std::filesystem::path& path, const ElectrodeBundle& bundle);

// A bundle's electrodes from per-electrode lists (fills electrode_count, counts and starts).
void set_electrode_faces(ElectrodeBundle& bundle, const std::vector<std::vector<OwnedFace>>& per_electrode);

// Writes / reads the raw float64 potential file (N values, no count).
void write_potential_file(const std::filesystem::path& path, std::span<const double> values);
std::vector<double> read_potential_file(const std::filesystem::path& path, int64_t count);

}  // namespace mesh_common
