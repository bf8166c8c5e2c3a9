// Reading and writing surface blocks.
#include "surface_mesh.hpp"

namespace mesh_common {

// Reads the two int32 counts first because they size the arrays that follow: n gives 3n
// coordinates and n global ids, and m gives 3m corners. Each count is widened to int64 before it
// is tripled.
SurfaceMesh read_surface_block(BinaryInput& in) {
  SurfaceMesh s;
  s.n = in.read_int32();
  s.m = in.read_int32();
  s.coords = in.read_vector<double>(3 * static_cast<int64_t>(s.n));
  s.tri_nodes = in.read_vector<int32_t>(3 * static_cast<int64_t>(s.m));
  s.global_node_ids = in.read_vector<int32_t>(s.n);
  return s;
}

void write_surface_block(BinaryOutput& out, const SurfaceMesh& s) {
  // n and m go out as one two-value write, matching the two int32 reads that open
  // read_surface_block.
  int32_t counts[2] = {s.n, s.m};
  out.write(counts, 2);
  out.write(s.coords);
  out.write(s.tri_nodes);
  out.write(s.global_node_ids);
}

SurfaceFile read_surface_file(const std::filesystem::path& path) {
  BinaryInput in = BinaryInput::open_existing(path);
  SurfaceFile f;
  // The scalp block comes before the cortex block, the order in which write_surface_file writes
  // them.
  f.scalp = read_surface_block(in);
  f.cortex = read_surface_block(in);
  in.close_at_end();
  return f;
}

void write_surface_file(const std::filesystem::path& path, const SurfaceFile& f) {
  BinaryOutput out = BinaryOutput::create(path);
  write_surface_block(out, f.scalp);
  write_surface_block(out, f.cortex);
  out.close();
}

}  // namespace mesh_common
