// The head's size and the labels of its outer surface, against the example's convention.
#include "head_convention.hpp"

#include <algorithm>
#include <string>
#include <cstdio>
#include <stdexcept>

#include "face_pairs.hpp"
#include "face_sort.hpp"
#include "number_text.hpp"
#include "tetgen_text.hpp"

namespace head_driver {

using namespace mesh_common;

HeadShape head_shape(const VolumeMesh& mesh) {
  HeadShape shape;
  const int64_t ne = static_cast<int64_t>(mesh.tets());
  if (ne == 0) return shape;
  // Bounding box of the corners (a node no tetrahedron uses is not part of the head).
  shape.low = shape.high = node_point(mesh, mesh.tet_nodes[0]);
  for (int32_t n : mesh.tet_nodes) {
    const Point p = node_point(mesh, n);
    for (int j = 0; j < 3; ++j) {
      shape.low[j] = std::min(shape.low[j], p[j]);
      shape.high[j] = std::max(shape.high[j], p[j]);
    }
  }
  // The outer surface: faces of one tetrahedron only, each counted under its tetrahedron's label.
  const SortedFaces sorted = sort_faces(mesh.tet_nodes.data(), ne);
  scan_face_pairs(
      sorted,
      [&](int64_t i) {
        ++shape.outer_labels[mesh.tet_region[face_owner(sorted.faces[i].face, ne)]];
        ++shape.outer_triangles;
      },
      [](int64_t) {});
  return shape;
}

void check_head_convention(const std::string& mesh_option, const std::filesystem::path& node_file,
                           const std::filesystem::path& ele_file) {
  HeadShape shape;
  {
    VolumeMesh mesh = read_node_ele_files(node_file, ele_file);
    check_converted_corners(mesh, shift_zero_based_numbering(mesh), ele_file);
    shape = head_shape(mesh);
  }
  if (shape.outer_triangles == 0) return;
  const std::string head = "--mesh " + mesh_option + ": ";

  // 1. Millimetres: a head in metres is a thousand times too small.
  const Point size = sub(shape.high, shape.low);
  if (std::max({size[0], size[1], size[2]}) < smallest_head_mm)
    throw std::runtime_error(head + "the head is " + fmt("%.3g", size[0]) + " x " + fmt("%.3g", size[1]) + " x " +
                             fmt("%.3g", size[2]) + " mm across (x, y, z), smaller than any head (" +
                             fmt("%g", smallest_head_mm) +
                             " mm): are its coordinates in metres? The tools take millimetres");

  // 2. Label 1 outside: it holds at least half of the outer surface.
  const auto at = shape.outer_labels.find(1);
  const int64_t scalp = at == shape.outer_labels.end() ? 0 : at->second;
  if (2 * scalp < shape.outer_triangles) {
    // The label that holds most; when that is label 1 itself, the one that holds most after it.
    auto most = shape.outer_labels.end();
    for (auto it = shape.outer_labels.begin(); it != shape.outer_labels.end(); ++it)
      if (it->first != 1 && (most == shape.outer_labels.end() || it->second > most->second)) most = it;
    const bool label_1_most = scalp >= most->second;
    throw std::runtime_error(
        head + "label 1 holds " + std::to_string(scalp) + " of the " + std::to_string(shape.outer_triangles) +
        " triangles of the head's outer surface, label " +
        (label_1_most ? "1 the most, then label " + std::to_string(most->first) + " (" + std::to_string(most->second) +
                            "): the example takes label 1 as the outermost tissue, around all others (the scalp; the "
                            "cortex lies between labels 3 and 4); do other tissues reach the head's outside?"
                      : std::to_string(most->first) + " the most (" + std::to_string(most->second) +
                            "): the example takes label 1 as the outermost tissue (the scalp; the cortex lies "
                            "between labels 3 and 4); is the head numbered the other way?"));
  }
}

}  // namespace head_driver
