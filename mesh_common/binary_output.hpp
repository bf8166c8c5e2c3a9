// Binary outputs of the console tools: headerless little-endian streams of int32 and float64 items.
//
// In:  an output's name: a regular file, a name not yet used, a symbolic link (followed to the
//      file at the end of its chain; a dangling link gets its target created, the link stays), a
//      device node or a FIFO.
// Out: the file the name leads to, replaced as a whole. A regular or new file is written to a
//      temporary file beside it and renamed over it only when complete, so a failed or
//      interrupted run never leaves a truncated output and keeps the previous one; the new file
//      keeps the permission bits of the one it replaces (and its owner when the tool runs as
//      root), a new file gets 0666 less the umask. A device node or FIFO is written in place.
//      replace_together() puts several finished outputs in place as one step: all or none.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <vector>

namespace mesh_common {

class BinaryOutput {
 public:
  // Prepares to replace `path`; diagnoses a target that cannot be written before any work.
  static BinaryOutput create(const std::filesystem::path& path);

  BinaryOutput(BinaryOutput&& other) noexcept;
  BinaryOutput& operator=(BinaryOutput&&) = delete;
  ~BinaryOutput();  // an output never put in place is discarded

  void write_bytes(const void* src, size_t bytes);
  template <class T>
  void write(const T* src, size_t count) { write_bytes(src, count * sizeof(T)); }
  template <class T>
  void write(const std::vector<T>& v) { write(v.data(), v.size()); }
  void write_int32(int32_t v) { write(&v, 1); }
  // Completes the file (a failed write ends the tool); the target is not touched yet.
  void finish();
  // Completes the file and puts it in place of the target.
  void close();
  // The name the output was created with (diagnostics name it).
  const std::filesystem::path& path() const { return path_; }

 private:
  friend void replace_together(std::span<BinaryOutput* const> outputs);
  BinaryOutput() = default;
  void discard();
  void release();  // forgets the temporary file (already renamed or removed)
  std::FILE* file_ = nullptr;
  std::filesystem::path path_;       // as named by the caller
  std::filesystem::path target_;     // the file the name leads to, links followed
  std::filesystem::path temp_path_;  // empty for an output written in place
  bool in_place_ = false;            // a device node or FIFO
  int cleanup_handle_ = 0;
  int signal_slot_ = -1;
};

// Puts finished outputs in place of their targets, in the order given. Before the first is
// replaced, every target is checked again; a replaced file is kept as a hard link (or copy)
// until the last one is in place, so a failed rename puts the earlier ones back and ends the
// tool with every target as it was. A signal arriving meanwhile does the same.
void replace_together(std::span<BinaryOutput* const> outputs);

}  // namespace mesh_common
