// Reading and writing the binary mesh layout.
#include "volume_mesh.hpp"

#include <string>

#include "diagnostics.hpp"
#include "finite_values.hpp"

namespace mesh_common {

// The fields are taken in file order (nn, ne, coordinates, corners, labels), so each step must
// follow the one before it.
VolumeMesh read_mesh_block(BinaryInput& in, MeshParts parts) {
  VolumeMesh m;
  m.nn = in.read_int32();
  m.ne = in.read_int32();
  if (parts == MeshParts::corners_only)
    in.skip_bytes(24 * static_cast<uint64_t>(count_or_zero(m.nn)));
  else
    m.node_coords = in.read_vector<double>(3 * static_cast<int64_t>(m.nn));
  // In corners_only mode this is given the empty coordinate array.
  check_coordinates_finite(m.node_coords, in.path());
  m.tet_nodes = in.read_vector<int32_t>(4 * static_cast<int64_t>(m.ne));
  // Labels are read only for with_regions; otherwise tet_region stays empty.
  if (parts == MeshParts::with_regions) m.tet_region = in.read_vector<int32_t>(m.ne);
  return m;
}

VolumeMesh read_mesh_file(const std::filesystem::path& path, MeshParts parts, MeshOpen open) {
  BinaryInput in = open == MeshOpen::must_exist ? BinaryInput::open_existing(path)
                                                : BinaryInput::open_may_be_missing(path);
  VolumeMesh m = read_mesh_block(in, parts);
  // Without its labels, the mesh is read up to them; they must still be all that follows.
  const uint64_t labels = parts == MeshParts::with_regions ? 0 : 4 * static_cast<uint64_t>(count_or_zero(m.ne));
  in.close_at_end({.unread = labels});
  return m;
}

void write_mesh_block(BinaryOutput& out, const VolumeMesh& mesh) {
  // Written in the same order read_mesh_block reads, so a mesh written here reads back field for
  // field.
  int32_t counts[2] = {mesh.nn, mesh.ne};
  out.write(counts, 2);
  out.write(mesh.node_coords);
  out.write(mesh.tet_nodes);
  out.write(mesh.tet_region);
}

void write_mesh_file(const std::filesystem::path& path, const VolumeMesh& mesh) {
  BinaryOutput out = BinaryOutput::create(path);
  write_mesh_block(out, mesh);
  out.close();
}

void check_coordinates_finite(std::span<const double> coords, const std::filesystem::path& file) {
  static constexpr const char* axis[3] = {"x", "y", "z"};
  // i indexes the flat x y z array. For example, i = 7 gives axis 7 % 3 = 1 ("y") of node 7 / 3 +
  // 1 = 3.
  const size_t i = first_non_finite(coords);
  if (i != all_finite)
    fatal_data_range(file, std::string(axis[i % 3]) + " of node " + std::to_string(i / 3 + 1) +
                               " is " + number_text(coords[i]));
}

void check_corners_in_range(const VolumeMesh& mesh, const std::filesystem::path& file) {
  const int32_t nn = mesh.nn;
  // Flat index i gives corner i % 4 + 1 of tetrahedron i / 4 + 1. For example, i = 7 is corner 4
  // of tetrahedron 2.
  for (size_t i = 0; i < mesh.tet_nodes.size(); ++i) {
    int32_t v = mesh.tet_nodes[i];
    if (v < 1 || v > nn)
      fatal_data_range(file, "corner " + std::to_string(i % 4 + 1) + " of tetrahedron " +
                                 std::to_string(i / 4 + 1) + " is " + std::to_string(v) + ", " +
                                 numbered_range(nn, "node", "nodes", "the mesh has no nodes"));
  }
}

void check_labels_in_range(const VolumeMesh& mesh, int64_t nreg, const std::filesystem::path& file) {
  for (size_t e = 0; e < mesh.tet_region.size(); ++e) {
    int32_t v = mesh.tet_region[e];
    // The message picks its wording by nreg: none, label 1 only, or the range 1..nreg.
    if (v < 1 || v > nreg)
      fatal_data_range(file, "region label of tetrahedron " + std::to_string(e + 1) + " is " +
                                 std::to_string(v) + ", " +
                                 (nreg < 1 ? std::string("the conductivity table gives none")
                                  : nreg == 1 ? std::string("a conductivity is given for label 1 only")
                                              : "conductivities are given for 1.." + std::to_string(nreg)));
  }
}

void scale_coordinates(std::vector<double>& coords) {
  // Scales in place; applying it twice would scale by the factor squared.
  for (double& x : coords) x *= coordinate_scale;
}

}  // namespace mesh_common
