// ByteReader: buffered sequential reading of a file that mixes text lines and raw binary blocks.
// In: a path. Out: text lines (line end and a trailing CR removed) and exact byte counts; every
// failure (cannot open, file ends early) is an MshConvertError naming the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class ByteReader {
public:
    explicit ByteReader(const std::string& path);
    ~ByteReader();
    ByteReader(const ByteReader&) = delete;
    ByteReader& operator=(const ByteReader&) = delete;

    // Next text line; false at the end of the file.
    bool ReadLine(std::string& line);
    // Next line that is not empty; 'what' names the expected content in the failure message.
    std::string ReadNonEmptyLine(const char* what);
    // Exactly n bytes; 'what' names the expected content in the failure message.
    void ReadBytes(void* destination, std::size_t n, const char* what);

    const std::string& path() const { return path_; }
    [[noreturn]] void Fail(const std::string& problem) const;

private:
    bool Refill();

    std::string path_;
    std::FILE* file_ = nullptr;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};
