// ByteReader: buffered sequential reading of a file that mixes text lines and raw binary blocks.
// In: a path. Out: text lines (line end and a trailing CR removed; a longer line than kLineLimit
// comes in pieces) and exact byte counts; every failure (cannot open, file ends early, a count that needs
// more bytes than the file has left) is an MshConvertError naming the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class ByteReader {
public:
    // Longest line read at once (the CR of a CR LF line end counts).
    static constexpr std::size_t kLineLimit = 4096;

    explicit ByteReader(const std::string& path);
    ~ByteReader();
    ByteReader(const ByteReader&) = delete;
    ByteReader& operator=(const ByteReader&) = delete;

    // Next text line; false at the end of the file.
    bool ReadLine(std::string& line);
    // Whether the last line read was longer than kLineLimit: it was cut to kLineLimit characters
    // and the next ReadLine goes on after the characters read, within the same line.
    bool LineWasCut() const { return cut_; }
    // Next line that is not empty; 'what' names the expected content in the failure message.
    // A line longer than kLineLimit is a failure.
    std::string ReadNonEmptyLine(const char* what);
    // Exactly n bytes; 'what' names the expected content in the failure message.
    void ReadBytes(void* destination, std::size_t n, const char* what);

    // Whether the size of the file is known (a regular file); a pipe or device has none.
    bool SizeKnown() const { return size_known_; }
    // Fails when the size is known and fewer than 'bytes' are left: 'what' is the count that
    // asks for them ("the node count 12").
    void ExpectRoom(std::uint64_t bytes, const std::string& what) const;

    const std::string& path() const { return path_; }
    [[noreturn]] void Fail(const std::string& problem) const;

private:
    bool Refill();

    std::string path_;
    std::FILE* file_ = nullptr;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool cut_ = false;
    bool size_known_ = false;
    std::uint64_t size_ = 0;
    std::uint64_t filled_ = 0;  // bytes taken from the file into the buffer so far
};
