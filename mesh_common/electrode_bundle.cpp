// Reading and writing the electrode bundle and the potential file.
#include "electrode_bundle.hpp"

#include <string>

namespace mesh_common {

ElectrodeBundle read_electrode_bundle(const std::filesystem::path& path) {
  BinaryInput in = BinaryInput::open_existing(path);
  ElectrodeBundle b;
  b.bundle_surface = read_surface_block(in);
  b.updated_mesh = read_mesh_block(in, MeshParts::with_regions);
  int32_t nl = in.read_int32();
  b.update_node_list = in.read_vector<int32_t>(nl);
  b.electrode_count = in.read_int32();
  b.face_counts = in.read_vector<int32_t>(b.electrode_count);
  // face_start is a prefix sum of the counts; e.g. counts 3, 0, 2 give starts 0, 3, 3, 5, so
  // electrode k's records are faces[face_start[k-1] .. face_start[k]).
  b.face_start.assign(b.face_counts.size() + 1, 0);
  for (size_t i = 0; i < b.face_counts.size(); ++i)
    b.face_start[i + 1] = b.face_start[i] + static_cast<int64_t>(count_or_zero(b.face_counts[i]));
  // The records of all electrodes are read as one block whose length is the last start.
  b.faces = in.read_vector<OwnedFace>(b.face_start.back());
  in.close_at_end();
  return b;
}

void write_electrode_bundle(const std::filesystem::path& path, const ElectrodeBundle& b) {
  BinaryOutput out = BinaryOutput::create(path);
  write_surface_block(out, b.bundle_surface);
  write_mesh_block(out, b.updated_mesh);
  // The list's length is written from its size, so it matches the entries that follow.
  out.write_int32(static_cast<int32_t>(b.update_node_list.size()));
  out.write(b.update_node_list);
  out.write_int32(b.electrode_count);
  // face_start is not written; read_electrode_bundle rebuilds it from face_counts.
  out.write(b.face_counts);
  out.write(b.faces);
  out.close();
}

void set_electrode_faces(ElectrodeBundle& b, const std::vector<std::vector<OwnedFace>>& per_electrode) {
  // The count, counts and starts are all rebuilt from the lists, with starts following the same
  // prefix-sum rule as read_electrode_bundle, so they match faces after the call.
  b.electrode_count = static_cast<int32_t>(per_electrode.size());
  b.face_counts.clear();
  b.face_start.assign(1, 0);
  b.faces.clear();
  for (const auto& list : per_electrode) {
    b.face_counts.push_back(static_cast<int32_t>(list.size()));
    b.faces.insert(b.faces.end(), list.begin(), list.end());
    b.face_start.push_back(static_cast<int64_t>(b.faces.size()));
  }
}

void write_potential_file(const std::filesystem::path& path, std::span<const double> values) {
  BinaryOutput out = BinaryOutput::create(path);
  // Only the raw values are written, with no count, so a reader must take the node count from the
  // mesh.
  out.write(values.data(), values.size());
  out.close();
}

std::vector<double> read_potential_file(const std::filesystem::path& path, int64_t count) {
  BinaryInput in = BinaryInput::open_existing(path);
  std::vector<double> v = in.read_vector<double>(count);
  // The file holds no count, so the caller's node count of the mesh with electrodes sizes the read
  // and is named in the detail.
  in.close_at_end({.counts = "the " + std::to_string(count_or_zero(count)) + " nodes of the mesh with electrodes",
                   .sized_by_mesh = true});
  return v;
}

}  // namespace mesh_common
