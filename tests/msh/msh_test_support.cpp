// Scratch folders, file reading and writing, FIFO threads, and the MSH 2 binary builder of the
// tests.
#include "msh_test_support.h"

#include <gtest/gtest.h>

#include "msh_convert_error.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace msh_test {

void ExpectRefusal(const std::function<void()>& convert, const std::string& path,
                   const std::string& problem)
{
    try {
        convert();
        ADD_FAILURE() << path << ": not refused";
    } catch (const MshConvertError& error) {
        const std::string message = error.what();
        // rfind with start position 0 only matches at the very beginning, so this checks that the
        // message starts with "path: " rather than merely containing it.
        EXPECT_EQ(message.rfind(path + ": ", 0), 0u) << message;
        EXPECT_NE(message.find(problem), std::string::npos) << message;
    }
}

std::filesystem::path FixturePath(const std::string& name)
{
    return std::filesystem::path(MSH_FIXTURE_DIR) / name;
}

std::string ReadWhole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteWhole(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::string> FolderEntries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

ScratchFolder::ScratchFolder()
{
    // mkdtemp rewrites the trailing six X characters in place inside the string's buffer, keeping
    // its length, so the same string then names the created folder.
    std::string pattern = (std::filesystem::temp_directory_path() / "msh_test_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    // Gives the owner full rights on the folder itself first, so a test that took them away can
    // still have its folder removed; errors are swallowed so the destructor never throws.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
}

FeedingFifo::FeedingFifo(const std::filesystem::path& path, std::string bytes)
    : path_(path), bytes_(std::move(bytes))
{
    // mkfifo fails when something already exists at the path; the thread is started only after the
    // FIFO exists.
    if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    writer_ = std::thread([this] {
        // A reader that stops early gives EPIPE here instead of ending the test process.
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
        // A blocking write-only open of a FIFO waits until some reader opens it; the destructor's
        // short-lived reader depends on this to release the thread.
        const int fd = open(path_.c_str(), O_WRONLY);
        if (fd < 0) return;
        for (std::size_t done = 0; done < bytes_.size();) {
            const ssize_t n = write(fd, bytes_.data() + done, bytes_.size() - done);
            // A failed write, including EPIPE once the reader is gone, ends the loop without
            // retrying, so the thread always reaches close and can be joined.
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        close(fd);
    });
}

FeedingFifo::~FeedingFifo()
{
    // A writer still waiting for a reader gets one that leaves at once.
    const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
    // By now the open above has released any writer still waiting, so this join returns once the
    // writer has written everything or hit a write error.
    writer_.join();
}

DrainingFifo::DrainingFifo(const std::filesystem::path& path)
{
    if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    // Opened here, so that a writer finds a reader from the start.
    descriptor_ = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    // With O_NONBLOCK, opening the read end succeeds at once even though no writer exists yet.
    if (descriptor_ < 0) throw std::runtime_error("cannot open the FIFO");
    reader_ = std::thread([this] {
        // 64 KiB is read per call into a buffer on the reader thread's stack.
        char chunk[1 << 16];
        for (;;) {
            pollfd wait = {descriptor_, POLLIN, 0};
            // A 10000 ms timeout or a poll error ends the thread, so Take and the destructor stop
            // waiting even when no writer ever sends data.
            if (poll(&wait, 1, 10000) <= 0) return;
            const ssize_t n = read(descriptor_, chunk, sizeof chunk);
            // A negative result with EAGAIN means there is nothing to read yet, and the loop polls
            // again; any other error, or 0 at end of file, stops the thread.
            if (n > 0) bytes_.append(chunk, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EAGAIN) return;  // the writer closed
        }
    });
}

DrainingFifo::~DrainingFifo()
{
    // Joined before the descriptor is closed, so the thread never reads from a closed descriptor;
    // after Take the thread is no longer joinable and this is skipped.
    if (reader_.joinable()) reader_.join();
    if (descriptor_ >= 0) close(descriptor_);
}

std::string DrainingFifo::Take()
{
    // Joining guarantees bytes_ is complete and no longer written; a second call returns the same
    // bytes.
    if (reader_.joinable()) reader_.join();
    return bytes_;
}

namespace {

template <typename T>
void Append(std::string& out, T value)
{
    char bytes[sizeof(T)];
    // Copies the raw bytes in the host's byte order, as MSH binary files store their numbers.
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

// Node numbers per element of the types the tests build (Gmsh's element type numbers).
int CornerCount(std::int32_t type)
{
    // Unknown types fall back to 2 nodes, which only decides how BuildMsh splits a block's ints
    // into records.
    switch (type) {
    case 1: return 2;    // line
    case 2: return 3;    // triangle
    case 3: return 4;    // quadrangle
    case 4: return 4;    // tetrahedron
    case 5: return 8;    // hexahedron
    case 6: return 6;    // prism
    case 7: return 5;    // pyramid
    case 9: return 6;    // 6-node triangle
    case 11: return 10;  // 10-node tetrahedron
    case 15: return 1;   // point
    case 17: return 20;  // 20-node hexahedron
    default: return 2;
    }
}

}  // namespace

std::string BuildMsh(const std::vector<MshNode>& nodes, const std::vector<MshElementBlock>& blocks,
                     std::int32_t element_count)
{
    // "2.2 1 8" is version 2.2, file type 1 for binary, and 8 bytes per real; the binary int 1
    // that follows lets a reader check the byte order.
    std::string out = "$MeshFormat\n2.2 1 8\n";
    Append<std::int32_t>(out, 1);
    out += "\n$EndMeshFormat\n$Nodes\n" + std::to_string(nodes.size()) + "\n";
    for (const MshNode& node : nodes) {
        Append(out, node.number);
        Append(out, node.x);
        Append(out, node.y);
        Append(out, node.z);
    }
    // element_count is written as given, not summed from the blocks, so a test can make the header
    // disagree with the blocks.
    out += "\n$EndNodes\n$Elements\n" + std::to_string(element_count) + "\n";
    for (const MshElementBlock& block : blocks) {
        const int corners = CornerCount(block.type);
        // Ints per element: number, tags, nodes. For a triangle with 2 tags a record is 1 + 2 + 3
        // = 6, so 12 ints give a header count of 2.
        const std::size_t record = 1 + block.tag_count + corners;
        Append(out, block.type);
        // The division truncates, and every int in ints is still written after the block header,
        // so a partial record makes the block longer than its count says.
        Append(out, static_cast<std::int32_t>(block.ints.size() / record));
        Append(out, block.tag_count);
        for (std::int32_t value : block.ints) Append(out, value);
    }
    out += "\n$EndElements\n";
    return out;
}

}  // namespace msh_test
