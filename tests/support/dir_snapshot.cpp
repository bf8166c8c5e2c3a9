// Test support: a folder's entries and contents as one comparable value.
#include "dir_snapshot.hpp"

#include <vector>

#include "tool_run.hpp"

namespace test_support {

std::map<std::string, std::string> dir_snapshot(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> s;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string name = e.path().lexically_relative(root).string();  // links not followed
    const fs::file_status st = fs::symlink_status(e.path());
    if (fs::is_symlink(st)) {
      s[name] = "link " + fs::read_symlink(e.path()).string();
    } else if (fs::is_regular_file(st)) {
      const std::vector<char> b = read_bytes(e.path());
      s[name] = "file " + std::string(b.begin(), b.end());
    } else if (fs::is_directory(st)) {
      s[name] = "dir";
    } else {
      s[name] = "kind " + std::to_string(static_cast<int>(st.type()));
    }
  }
  return s;
}

}  // namespace test_support
