// Raw binary files: headerless little-endian streams of int32 and float64 items.
//
// BinaryInput reads items straight through from the start of a file; a read that needs more
// bytes than remain ends the tool with the end-of-file diagnostic. An array sized by a count
// from the file is checked against the bytes left before anything is allocated (a regular
// file's size is known; any other file is read in chunks, so memory grows only with the data
// actually there). While an input is open, a failed allocation names it (diagnostic 41).
// BinaryOutput (binary_output.hpp, included here) writes them.
#pragma once

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "binary_output.hpp"

namespace mesh_common {

// Element count for an array sized from a count read from a file: negative counts give 0.
inline size_t count_or_zero(int64_t n) { return n > 0 ? static_cast<size_t>(n) : 0; }

// What a reader knows of a file's length when it has read its last item (see close_at_end).
struct FileEnd {
  // What fixes the length, for the diagnostic: "its counts", or the counts of the other files
  // that size it ("its count and the 33001 nodes of the mesh file").
  std::string counts = "its counts";
  // The length follows the node count of a mesh read before (a potential, pattern or matrix
  // file), so a longer file may well belong to a larger mesh.
  bool sized_by_mesh = false;
  // Bytes at the end that the reader passes over without reading.
  uint64_t unread = 0;
};

class BinaryInput {
 public:
  // Opens a file that must exist (file-not-found otherwise; nothing is created).
  static BinaryInput open_existing(const std::filesystem::path& path);
  // Opens a file that may be missing: a missing file is created empty, so that the first
  // read ends the tool with the end-of-file diagnostic.
  static BinaryInput open_may_be_missing(const std::filesystem::path& path);

  BinaryInput(BinaryInput&& other) noexcept;
  BinaryInput& operator=(BinaryInput&&) = delete;
  ~BinaryInput();

  void read_bytes(void* dst, size_t bytes);
  template <class T>
  void read(T* dst, size_t count) { read_bytes(dst, count * sizeof(T)); }
  int32_t read_int32();
  // Reads `count` items into a new vector (count may come straight from a file; a negative
  // count reads nothing). A file too short for them ends the tool with the end-of-file
  // diagnostic before the vector is allocated.
  template <class T>
  std::vector<T> read_vector(int64_t count) {
    const uint64_t n = count_or_zero(count);
    std::vector<T> v;
    if (n == 0) return v;
    if (size_known_) {
      require_bytes(n, sizeof(T));
      v.resize(n);
      read(v.data(), n);
      return v;
    }
    // Size unknown (a pipe or device): grow with the data that arrives.
    const size_t chunk = (size_t{1} << 20) / sizeof(T) + 1;
    while (v.size() < n) {
      const size_t have = v.size();
      const size_t step = static_cast<size_t>(std::min<uint64_t>(n - have, std::max(chunk, have)));
      v.resize(have + step);
      read(v.data() + have, step);
    }
    return v;
  }
  void skip_bytes(uint64_t bytes);
  void close();
  // Closes the file after its last item. A file that holds more bytes than the reads took (plus
  // end.unread) ends the tool with diagnostic 65 naming the bytes it holds and the bytes its
  // counts need, with a guess at the cause where one fits ("written as text?", "of another
  // mesh?"): nothing writes such a file, so it is another file than the one meant.
  void close_at_end(const FileEnd& end = {});
  const std::filesystem::path& path() const { return path_; }

 private:
  BinaryInput(std::FILE* f, std::filesystem::path p);
  // End-of-file diagnostic unless `count` items of `item_bytes` bytes remain in the file.
  void require_bytes(uint64_t count, size_t item_bytes);
  std::FILE* file_ = nullptr;
  std::filesystem::path path_;
  bool size_known_ = false;  // a regular file: size_ is its length
  uint64_t size_ = 0;
  uint64_t offset_ = 0;      // bytes read or skipped so far
};

}  // namespace mesh_common
