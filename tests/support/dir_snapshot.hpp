// Test support: everything under a folder, to show that a run changed nothing or one file only.
//
// In:  a folder. Out: relative name -> "file <bytes>", "link <text>", "dir", or "kind <n>" for a
//      device node, FIFO or socket (n the std::filesystem::file_type); links are not followed.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace test_support {

std::map<std::string, std::string> dir_snapshot(const std::filesystem::path& root);

}  // namespace test_support
