// Helpers of the .msh conversion tests: a scratch folder, whole-file reading, and a builder of
// small MSH 2 binary files with chosen nodes, element blocks and damage.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace msh_test {

std::filesystem::path FixturePath(const std::string& name);
std::string ReadWhole(const std::filesystem::path& path);
void WriteWhole(const std::filesystem::path& path, const std::string& bytes);
// Names of the entries of a folder, sorted.
std::vector<std::string> FolderEntries(const std::filesystem::path& folder);

// A fresh folder under the system's temporary folder, removed with its content at the end.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

struct MshNode {
    std::int32_t number;
    double x, y, z;
};

struct MshElementBlock {
    std::int32_t type;
    std::int32_t tag_count;
    // Per element: number, tags, node numbers, flattened.
    std::vector<std::int32_t> ints;
};

// An MSH 2.2 binary file from the given parts, written exactly as given.
std::string BuildMsh(const std::vector<MshNode>& nodes, const std::vector<MshElementBlock>& blocks,
                     std::int32_t element_count);

}  // namespace msh_test
