// A picture of a coloured triangle surface, drawn by a small software rasteriser and saved as
// PNG (uncompressed deflate blocks, no library needed).
//
// In:  surface coordinates (3 per node), triangles (0-based), one value per node, the colour
//      range, and the views (each a direction from which the surface is seen and an up vector).
// Out: one PNG with the views side by side, shaded by the angle to the viewer, coloured on a
//      viridis-like scale, and a colour bar with the range's end values along the bottom.
//      It is written under a temporary name and renamed into place when complete.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace head_driver {

struct SurfaceView {
  std::array<double, 3> toward_viewer;
  std::array<double, 3> up;
};

void write_surface_png(const std::filesystem::path& path, const std::vector<double>& coords,
                       const std::vector<int64_t>& triangles, const std::vector<double>& values,
                       double lo, double hi, const std::vector<SurfaceView>& views, int panel_size = 480);

}  // namespace head_driver
