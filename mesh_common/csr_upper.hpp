// The symmetric conduction matrix as its upper triangle in 1-based compressed rows, and the
// binary `matrix_file`.
//
// Row i occupies ja/a positions ia[i-1]-1 .. ia[i]-2 (ia holds 1-based starts, ia[n] = nnz + 1);
// each row starts with its diagonal and lists its columns ascending.
// matrix_file layout: int32 nnz, float64 a (nnz), int32 ja (nnz), int32 ia (nn + 1); the node
// count is not stored (nn comes from the mesh).
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "pattern_rows.hpp"

namespace mesh_common {

struct CsrUpper {
  int32_t nnz = 0;
  std::vector<int32_t> ia;  // n + 1 row starts, 1-based
  std::vector<int32_t> ja;  // nnz column numbers, 1-based
  std::vector<double> a;    // nnz values

  size_t rows() const { return ia.empty() ? 0 : ia.size() - 1; }
};

// The structure of the matrix on a pattern, all values 0.
CsrUpper csr_from_pattern(const PatternRows& rows);

void write_matrix_file(const std::filesystem::path& path, const CsrUpper& m);
CsrUpper read_matrix_file(const std::filesystem::path& path, int64_t nn);

}  // namespace mesh_common
