// ByteReader: a 1 MiB read buffer over a C stream, with bounded line reads and exact-size reads.
#include "byte_reader.h"

#include "msh_convert_error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

ByteReader::ByteReader(const std::string& path) : path_(path), buffer_(1 << 20)
{
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr) Fail(std::string("cannot open the file: ") + std::strerror(errno));
    struct stat status;
    // Only a regular file gives a size; a pipe, a device or a failed fstat leaves size_known_
    // false, and ExpectRoom then checks nothing.
    if (fstat(fileno(file_), &status) == 0 && S_ISREG(status.st_mode)) {
        size_known_ = true;
        size_ = static_cast<std::uint64_t>(status.st_size);
    }
}

ByteReader::~ByteReader()
{
    if (file_ != nullptr) std::fclose(file_);
}

void ByteReader::Fail(const std::string& problem) const
{
    throw MshConvertError(path_ + ": " + problem);
}

void ByteReader::ExpectRoom(std::uint64_t bytes, const std::string& what) const
{
    if (!size_known_) return;
    // Bytes consumed are those taken into the buffer less those still unread. For example, filled_
    // 1,048,576 with 48,576 unread gives 1,000,000; a size of 1,200,000 leaves 200,000, so a
    // request for 300,000 fails.
    const std::uint64_t consumed = filled_ - (end_ - begin_);
    // When the file has grown past its size from fstat, left is 0 and the unsigned subtraction
    // cannot wrap.
    const std::uint64_t left = size_ > consumed ? size_ - consumed : 0;
    if (bytes > left)
        Fail(what + " needs " + std::to_string(bytes) + " bytes, but only " +
             std::to_string(left) + " are left: the file is truncated or the count is damaged");
}

bool ByteReader::Refill()
{
    begin_ = 0;
    end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    filled_ += end_;
    // A zero-byte read without ferror is the end of the file and gives false; with ferror it is a
    // failure.
    if (end_ == 0 && std::ferror(file_)) Fail(std::string("read error: ") + std::strerror(errno));
    return end_ > 0;
}

bool ByteReader::ReadLine(std::string& line)
{
    line.clear();
    // any turns true once a byte is consumed, so a last line without a newline is still returned
    // and false comes only at the end of the file.
    bool any = false;
    // One character more than the limit tells a line that is too long; reading stops there.
    while (line.size() <= kLineLimit) {
        if (begin_ == end_ && !Refill()) break;
        any = true;
        const char* start = buffer_.data() + begin_;
        // The span stops the line at kLineLimit + 1 characters; with 4000 already kept and a limit
        // of 4096, at most 97 more are scanned.
        const std::size_t span = std::min(end_ - begin_, kLineLimit + 1 - line.size());
        const void* newline = std::memchr(start, '\n', span);
        if (newline != nullptr) {
            const std::size_t length = static_cast<const char*>(newline) - start;
            line.append(start, length);
            // One more step passes the newline, which is not stored.
            begin_ += length + 1;
            break;
        }
        line.append(start, span);
        begin_ += span;
    }
    cut_ = line.size() > kLineLimit;
    if (cut_) line.resize(kLineLimit);
    else if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

std::string ByteReader::ReadNonEmptyLine(const char* what)
{
    std::string line;
    for (;;) {
        if (!ReadLine(line)) Fail(std::string("the file ends where ") + what + " was expected");
        if (cut_)
            Fail("a line of more than " + std::to_string(kLineLimit) + " characters stands where " +
                 what + " was expected");
        // Lines of spaces and tabs only are skipped like empty ones.
        if (line.find_first_not_of(" \t") != std::string::npos) return line;
    }
}

void ByteReader::ReadBytes(void* destination, std::size_t n, const char* what)
{
    char* out = static_cast<char*>(destination);
    while (n > 0) {
        // The copy can span several refills; n of zero reads nothing.
        if (begin_ == end_ && !Refill())
            Fail(std::string("the file is truncated: it ends inside ") + what);
        const std::size_t take = std::min(n, end_ - begin_);
        std::memcpy(out, buffer_.data() + begin_, take);
        begin_ += take;
        out += take;
        n -= take;
    }
}
