// temp.bin writer and temp1.bin reader.
#include "scalp_faces_file.hpp"

#include "binary_file.hpp"

namespace head_driver {

using namespace mesh_common;

// Writes the tetrahedron count, then every tetrahedron's corner nodes, then one label per
// tetrahedron, in the layout findScalpFaces reads.
void write_connectivity_file(const std::filesystem::path& path, const VolumeMesh& mesh) {
  BinaryOutput out = BinaryOutput::create(path);
  out.write_int32(mesh.ne);
  out.write(mesh.tet_nodes);
  out.write(mesh.tet_region);
  out.close();
}

// Reads each section as a count followed by that many records, so the boundary triangles and the
// top-region faces are sized from their own counts.
BoundaryFaces read_boundary_faces_file(const std::filesystem::path& path) {
  BinaryInput in = BinaryInput::open_existing(path);
  BoundaryFaces f;
  const int32_t nb = in.read_int32();
  f.boundary.resize(count_or_zero(nb));
  in.read(f.boundary.data(), f.boundary.size());
  const int32_t nq = in.read_int32();
  f.top_region.resize(count_or_zero(nq));
  in.read(f.top_region.data(), f.top_region.size());
  in.close_at_end();
  return f;
}

}  // namespace head_driver
