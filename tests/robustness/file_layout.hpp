// Where the damageable items of each file format lie: the int32 counts that size what follows,
// the int32 arrays (node numbers, indices, labels, row starts) and the float64 arrays, as byte
// offsets into the file's content; for the MSH file also the byte ranges of its text count lines.
//
// In:  the format and the file's bytes (for the pattern file also the mesh's node count).
// Out: a Layout; std::runtime_error when the bytes do not hold the format (e.g. a truncated file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace robustness {

enum class Format {
  mesh,          // mesh file: nn, ne, coordinates, corners, labels
  pattern,       // pattern file: row lengths, rows
  matrix,        // matrix file: nnz, values, columns, row starts
  surface,       // surface file: two surface blocks
  bundle,        // electrode bundle
  connectivity,  // temp.bin: n, corners, labels
  reals,         // headerless float64 values (potential file, cortex field file)
  msh,           // Gmsh MSH 2.2 binary
  text,          // any text file (damaged token by token)
};

struct Item {
  std::string name;
  size_t offset = 0;
};

struct Items {
  std::string name;
  std::vector<size_t> offsets;
};

struct ByteRange {
  std::string name;
  size_t offset = 0;
  size_t length = 0;
};

struct Layout {
  std::vector<Item> counts;            // int32 counts
  std::vector<Items> ints;             // int32 arrays
  std::vector<Items> reals;            // float64 arrays
  std::vector<ByteRange> text_counts;  // count lines written as text (MSH)
};

Layout describe(Format format, const std::vector<char>& bytes, int32_t mesh_nodes = 0);

int32_t read_i32(const std::vector<char>& bytes, size_t offset);
double read_f64(const std::vector<char>& bytes, size_t offset);

}  // namespace robustness
