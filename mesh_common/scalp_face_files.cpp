// Reading temp.bin and writing temp1.bin.
#include "scalp_face_files.hpp"

#include <string>

#include "binary_file.hpp"
#include "diagnostics.hpp"

namespace mesh_common {

VolumeMesh read_connectivity_file(const std::filesystem::path& path) {
  BinaryInput in = BinaryInput::open_existing(path);
  VolumeMesh m;
  m.ne = in.read_int32();
  // 4 * ne is computed in 64 bits, so a large tetrahedron count cannot overflow int32 when sizing
  // the corner array.
  m.tet_nodes = in.read_vector<int32_t>(4 * static_cast<int64_t>(m.ne));
  m.tet_region = in.read_vector<int32_t>(m.ne);
  in.close_at_end({.counts = "its count"});
  return m;
}

void check_corners_positive(const VolumeMesh& mesh, const std::filesystem::path& file) {
  for (size_t i = 0; i < mesh.tet_nodes.size(); ++i) {
    const int32_t v = mesh.tet_nodes[i];
    // Only the lower bound can be checked here, because this mesh carries no node count. The flat
    // index i maps to corner i % 4 + 1 of tetrahedron i / 4 + 1; for example, i = 9 is corner 2 of
    // tetrahedron 3.
    if (v < 1)
      fatal_data_range(file, "corner " + std::to_string(i % 4 + 1) + " of tetrahedron " +
                                 std::to_string(i / 4 + 1) + " is " + std::to_string(v) +
                                 ", node numbers start at 1");
  }
}

void write_boundary_faces_file(const std::filesystem::path& path, const ScalpFaces& faces) {
  BinaryOutput out = BinaryOutput::create(path);
  // The count is of triangles, not of ints: nb is boundary_faces.size() / 3, and it is followed by
  // 3 nb corner values.
  out.write_int32(static_cast<int32_t>(faces.nb()));
  out.write(faces.boundary_faces);
  out.write_int32(static_cast<int32_t>(faces.nq()));
  out.write(faces.top_region_faces);
  out.close();
}

}  // namespace mesh_common
