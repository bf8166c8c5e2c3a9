// A layered slab as a tetrahedral mesh: nx x ny boxes across, layers of boxes stacked in z,
// each box split into six tetrahedra along its main diagonal (the same split in every box, so
// the mesh is conforming), all tetrahedra right-handed.
//
// In:  the extent in x and y, the box counts across, and per layer (from z = 0 upwards) its
//      thickness, its number of boxes in z and its region label.
// Out: the mesh (1-based corners) and its TetGen text files (coordinates with 17 digits).
#pragma once

#include <filesystem>
#include <vector>

#include "electrode_mesh.hpp"
#include "volume_mesh.hpp"

namespace e2e {

struct SlabLayer {
  double thickness;
  int cells;
  int label;
};

mesh_common::VolumeMesh layered_slab(double lx, double ly, int nx, int ny, const std::vector<SlabLayer>& layers);

void write_tetgen_text(const mesh_common::VolumeMesh& mesh, const std::filesystem::path& node_file,
                       const std::filesystem::path& ele_file);

// Electrode 1 covers the slab's top face (largest z), electrode 2 its bottom face (z = 0): the
// scalp triangles whose three nodes lie there.
std::vector<std::vector<head_driver::Triangle>> top_and_bottom_plates(
    const mesh_common::VolumeMesh& head, const std::vector<head_driver::Triangle>& scalp);

}  // namespace e2e
