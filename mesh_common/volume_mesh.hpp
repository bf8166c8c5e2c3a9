// The tetrahedral mesh as the console tools hold it, and the binary `mesh_file`.
//
// mesh_file layout: int32 nn, int32 ne, float64 node_coords (3 per node), int32 tet_nodes
// (4 per tetrahedron, 1-based), int32 tet_region (1 per tetrahedron). Counts are kept as read
// (a negative count gives empty arrays). Reading refuses coordinates that are not finite
// (diagnostic 65) and counts that the file is too short for (end-of-file, before allocating).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "binary_file.hpp"

namespace mesh_common {

struct VolumeMesh {
  int32_t nn = 0;                    // node count as read
  int32_t ne = 0;                    // tetrahedron count as read
  std::vector<double> node_coords;   // 3 x nodes(), x y z per node
  std::vector<int32_t> tet_nodes;    // 4 x tets(), 1-based node numbers
  std::vector<int32_t> tet_region;   // tets() labels (empty when not read)

  size_t nodes() const { return count_or_zero(nn); }
  size_t tets() const { return count_or_zero(ne); }
  // 1-based corner k (0..3) of 1-based tetrahedron e.
  int32_t corner(size_t e, int k) const { return tet_nodes[4 * (e - 1) + k]; }
};

// Which parts of the mesh_file a reader takes.
// corners_only skips the coordinates (node_coords stays empty) and the labels.
enum class MeshParts { corners_only, without_regions, with_regions };
// How the mesh_file is opened.
enum class MeshOpen { must_exist, may_be_missing };

VolumeMesh read_mesh_file(const std::filesystem::path& path, MeshParts parts, MeshOpen open);
// Reads the mesh layout from an already open file (the bundle carries one inside it).
VolumeMesh read_mesh_block(BinaryInput& in, MeshParts parts);
void write_mesh_block(BinaryOutput& out, const VolumeMesh& mesh);
void write_mesh_file(const std::filesystem::path& path, const VolumeMesh& mesh);

// Diagnostic 65 naming the node unless every coordinate is finite (read_mesh_block applies it
// whenever it reads coordinates; a node that no tetrahedron uses is held to it as well).
void check_coordinates_finite(std::span<const double> coords, const std::filesystem::path& file);
// Diagnostic 65 unless every corner lies in 1..nn.
void check_corners_in_range(const VolumeMesh& mesh, const std::filesystem::path& file);
// Diagnostic 65 unless every region label lies in 1..nreg.
void check_labels_in_range(const VolumeMesh& mesh, int64_t nreg, const std::filesystem::path& file);

// The single-precision 0.001 widened to float64, by which coordinates are brought from the
// mesh's unit (mm) to the solver's (m).
inline constexpr double coordinate_scale = 0.0010000000474974513;
void scale_coordinates(std::vector<double>& coords);

}  // namespace mesh_common
