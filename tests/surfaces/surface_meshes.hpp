// Small meshes for the surface tests: hand-made tetrahedra and a structured grid of cubes,
// each cube split into six tetrahedra around its main diagonal (a conforming split).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "volume_mesh.hpp"

namespace surface_tests {

// Mesh from corner lists and labels; node k (1-based) gets coordinates (k, k^2, k^3) / 7.
mesh_common::VolumeMesh small_mesh(int32_t nn, const std::vector<std::vector<int32_t>>& tets,
                                   const std::vector<int32_t>& labels);

// n x n x n unit cubes, label(i, j, k) per cube (0-based cube indices). A non-zero seed
// shuffles node numbers, tetrahedron order and the corner order of every tetrahedron.
mesh_common::VolumeMesh grid_mesh(int n, const std::function<int32_t(int, int, int)>& label,
                                  unsigned seed);

// Region 4 in the cubes of the box [2, n-3]^3 outside the box [3, n-4]^3, region 3 elsewhere:
// a closed shell of region 4 with region 3 outside and inside it.
mesh_common::VolumeMesh shell_mesh(int n, unsigned seed);

void save_mesh(const std::filesystem::path& path, const mesh_common::VolumeMesh& mesh);

}  // namespace surface_tests
