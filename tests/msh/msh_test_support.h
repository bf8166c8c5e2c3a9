// Helpers of the .msh conversion tests: a scratch folder, whole-file reading, FIFOs fed or drained
// by a thread, and a builder of small MSH 2 binary files with chosen nodes, element blocks and
// damage.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace msh_test {

std::filesystem::path FixturePath(const std::string& name);
std::string ReadWhole(const std::filesystem::path& path);
void WriteWhole(const std::filesystem::path& path, const std::string& bytes);
// Names of the entries of a folder, sorted.
std::vector<std::string> FolderEntries(const std::filesystem::path& folder);

// Runs 'convert', a conversion of 'path', and expects it refused: an MshConvertError whose message
// starts with the path and holds 'problem'.
void ExpectRefusal(const std::function<void()>& convert, const std::string& path,
                   const std::string& problem);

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

// A FIFO made at 'path' that a thread fills with 'bytes' once a reader opens it. The destructor
// ends the thread also when no reader came or the reader stopped early.
class FeedingFifo {
public:
    FeedingFifo(const std::filesystem::path& path, std::string bytes);
    ~FeedingFifo();

private:
    std::filesystem::path path_;
    std::string bytes_;
    std::thread writer_;
};

// A FIFO made at 'path' that a thread reads from the first writer until that writer closes it,
// or until nothing comes for 10 s. Take() waits for the thread and returns what it read.
class DrainingFifo {
public:
    explicit DrainingFifo(const std::filesystem::path& path);
    ~DrainingFifo();
    std::string Take();

private:
    int descriptor_ = -1;
    std::string bytes_;
    std::thread reader_;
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
