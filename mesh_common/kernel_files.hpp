// Reading the small text files the kernel provides under /proc and /sys.
//
// In:  a path such as /proc/stat, /proc/self/cgroup or a topology file under /sys.
// Out: the file's whole text, empty when it cannot be opened or read. These files report a size
//      of 0, so they are read to their end rather than by their size.
#pragma once

#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace mesh_common {

inline std::string kernel_file_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  // A read that fails (a folder, a file the kernel refuses to read) throws from the buffer.
  try {
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace mesh_common
