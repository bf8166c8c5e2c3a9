// Matrix structure from a pattern, and the matrix_file.
#include "csr_upper.hpp"

#include <limits>
#include <string>

#include "binary_file.hpp"
#include "diagnostics.hpp"

namespace mesh_common {

CsrUpper csr_from_pattern(const PatternRows& rows) {
  CsrUpper m;
  const size_t n = rows.nodes();
  // The bound keeps nnz + 1, the last 1-based row start, within int32; a pattern that large is
  // reported as an allocation failure.
  if (rows.cols.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    fatal_out_of_memory();  // more entries than int32 row starts can address
  m.nnz = static_cast<int32_t>(rows.cols.size());
  m.ia.resize(n + 1);
  // Pattern starts are 0-based offsets, so adding 1 gives the 1-based ia; e.g. starts 0, 3, 5
  // become 1, 4, 6, leaving ia[n] = nnz + 1.
  for (size_t i = 0; i <= n; ++i) m.ia[i] = static_cast<int32_t>(rows.start[i] + 1);
  m.ja = rows.cols;
  m.a.assign(rows.cols.size(), 0.0);
  return m;
}

void write_matrix_file(const std::filesystem::path& path, const CsrUpper& m) {
  BinaryOutput out = BinaryOutput::create(path);
  out.write_int32(m.nnz);
  out.write(m.a);
  out.write(m.ja);
  out.write(m.ia);
  out.close();
}

CsrUpper read_matrix_file(const std::filesystem::path& path, int64_t nn) {
  BinaryInput in = BinaryInput::open_existing(path);
  CsrUpper m;
  m.nnz = in.read_int32();
  m.a = in.read_vector<double>(m.nnz);
  m.ja = in.read_vector<int32_t>(m.nnz);
  // The file holds no node count, so ia's length comes from the mesh's nn; the detail passed to
  // close_at_end names that node count.
  m.ia = in.read_vector<int32_t>(nn + 1);
  in.close_at_end({.counts = "its count and the mesh file's " + std::to_string(count_or_zero(nn)) + " nodes",
                   .sized_by_mesh = true});
  return m;
}

}  // namespace mesh_common
