// Reading the small text files the kernel provides under /proc and /sys.
//
// In:  a path such as /proc/stat, /proc/self/cgroup or a topology file under /sys.
// Out: the file's whole text, empty when it cannot be opened or read. These files report a size
//      of 0, so they are read to their end rather than by their size. /proc/self/cgroup's text as
//      its lines, one per hierarchy.
#pragma once

#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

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

// Whether a comma-separated list ("cpu,cpuacct", mount options) holds `wanted`.
inline bool comma_list_has(const std::string& list, const std::string& wanted) {
  std::istringstream names(list);
  std::string name;
  while (std::getline(names, name, ','))
    if (name == wanted) return true;
  return false;
}

// One line of /proc/self/cgroup, "hierarchy-ID:controller-list:path": the v2 hierarchy ("0::path")
// or a v1 hierarchy and its controllers ("4:cpu,cpuacct:path").
struct CgroupLine {
  bool v2 = false;
  std::string controllers;
  std::string path;

  bool has_controller(const std::string& wanted) const { return comma_list_has(controllers, wanted); }
};

// The well-formed lines of a /proc/self/cgroup text.
inline std::vector<CgroupLine> cgroup_lines(const std::string& self_cgroup) {
  std::vector<CgroupLine> out;
  std::istringstream lines(self_cgroup);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t a = line.find(':');
    const size_t b = a == std::string::npos ? a : line.find(':', a + 1);
    if (b == std::string::npos) continue;
    CgroupLine c;
    c.controllers = line.substr(a + 1, b - a - 1);
    c.path = line.substr(b + 1);
    c.v2 = line.compare(0, a, "0") == 0 && c.controllers.empty();
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace mesh_common
