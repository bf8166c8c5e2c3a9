// The example's head convention, judged before any tool runs: coordinates in millimetres, and
// labels numbered from the outside in (label 1, the scalp, outermost; the cortex between labels
// 3 and 4).
//
// In:  the head's TetGen node and element files, read as convertMesh reads them (0-based corner
//      numbers and labels made 1-based; a file convertMesh would refuse ends the run with the
//      same diagnostic), and the --mesh value as typed, for the messages.
// Out: HeadShape: the bounding box of the nodes its tetrahedra use and the labels of its outer
//      surface (the faces that belong to one tetrahedron only, as findSurfaces finds the scalp).
//      check_head_convention throws std::runtime_error with one line for a head under 20 mm
//      across (naming its extent: in metres?) and for one on whose outer surface label 1 holds
//      less than half of the triangles (naming the label that holds most, or the one after label
//      1 when label 1 holds most: other tissues reach the outside). A mesh without
//      tetrahedra passes, for the run to name what it lacks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "electrode_mesh.hpp"
#include "volume_mesh.hpp"

namespace head_driver {

struct HeadShape {
  Point low{0, 0, 0}, high{0, 0, 0};   // bounding box of the tetrahedra's corners (mm)
  std::map<int32_t, int64_t> outer_labels;  // outer-surface triangles per label
  int64_t outer_triangles = 0;
};

// The least extent a head has (mm) in its largest direction.
inline constexpr double smallest_head_mm = 20.0;

HeadShape head_shape(const mesh_common::VolumeMesh& mesh);

void check_head_convention(const std::string& mesh_option, const std::filesystem::path& node_file,
                           const std::filesystem::path& ele_file);

}  // namespace head_driver
