// One triangle surface with its own node numbering, and the binary `surface_file`.
//
// Block layout: int32 n, int32 m, float64 coords (3 per node), int32 tri_nodes (3 per triangle,
// 1-based positions in this surface's node list), int32 global_node_ids (n, volume-mesh node
// numbers). The surface_file holds the scalp block, then the cortex block.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "binary_file.hpp"

namespace mesh_common {

struct SurfaceMesh {
  int32_t n = 0;
  int32_t m = 0;
  std::vector<double> coords;
  std::vector<int32_t> tri_nodes;
  std::vector<int32_t> global_node_ids;
};

struct SurfaceFile {
  SurfaceMesh scalp;
  SurfaceMesh cortex;
};

SurfaceMesh read_surface_block(BinaryInput& in);
void write_surface_block(BinaryOutput& out, const SurfaceMesh& s);

SurfaceFile read_surface_file(const std::filesystem::path& path);
void write_surface_file(const std::filesystem::path& path, const SurfaceFile& f);

}  // namespace mesh_common
