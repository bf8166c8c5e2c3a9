// Raw binary files: headerless little-endian streams of int32 and float64 items.
//
// BinaryInput reads items straight through from the start of a file; a read that needs more
// bytes than remain ends the tool with the end-of-file diagnostic.
// BinaryOutput (binary_output.hpp, included here) writes them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "binary_output.hpp"

namespace mesh_common {

// Element count for an array sized from a count read from a file: negative counts give 0.
inline size_t count_or_zero(int64_t n) { return n > 0 ? static_cast<size_t>(n) : 0; }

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
  // Reads `count` items into a new vector (count may come straight from a file).
  template <class T>
  std::vector<T> read_vector(int64_t count) {
    std::vector<T> v(count_or_zero(count));
    read(v.data(), v.size());
    return v;
  }
  void skip_bytes(uint64_t bytes);
  void close();
  const std::filesystem::path& path() const { return path_; }

 private:
  BinaryInput(std::FILE* f, std::filesystem::path p) : file_(f), path_(std::move(p)) {}
  std::FILE* file_ = nullptr;
  std::filesystem::path path_;
};

}  // namespace mesh_common
