// Raw binary file reading with the fatal-diagnostic convention.
#include "binary_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "diagnostics.hpp"

namespace mesh_common {
namespace {

constexpr size_t kBufferBytes = 1 << 20;

std::FILE* open_for_reading(const std::filesystem::path& path, int& err) {
  if (path.empty()) {
    err = EINVAL;
    return nullptr;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    err = EISDIR;
    return nullptr;
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  err = f ? 0 : errno;
  if (f) std::setvbuf(f, nullptr, _IOFBF, kBufferBytes);
  return f;
}

}  // namespace

BinaryInput BinaryInput::open_existing(const std::filesystem::path& path) {
  int err = 0;
  std::FILE* f = open_for_reading(path, err);
  if (!f) fatal_open(err, path);
  return BinaryInput(f, path);
}

BinaryInput BinaryInput::open_may_be_missing(const std::filesystem::path& path) {
  int err = 0;
  std::FILE* f = open_for_reading(path, err);
  if (!f && err == ENOENT) {
    // Leave an empty file of that name behind, as a reader that creates on open would.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0666);
    if (fd < 0) fatal_open(errno, path);
    ::close(fd);
    f = open_for_reading(path, err);
  }
  if (!f) fatal_open(err, path);
  return BinaryInput(f, path);
}

BinaryInput::BinaryInput(BinaryInput&& other) noexcept
    : file_(other.file_), path_(std::move(other.path_)) {
  other.file_ = nullptr;
}

BinaryInput::~BinaryInput() {
  if (file_) std::fclose(file_);
}

void BinaryInput::read_bytes(void* dst, size_t bytes) {
  if (bytes == 0) return;
  size_t got = std::fread(dst, 1, bytes, file_);
  if (got != bytes) {
    if (std::ferror(file_)) fatal(Diag::read_error, path_);
    fatal(Diag::end_of_file, path_);
  }
}

int32_t BinaryInput::read_int32() {
  int32_t v = 0;
  read(&v, 1);
  return v;
}

void BinaryInput::skip_bytes(uint64_t bytes) {
  // Seek, then make sure the skipped bytes really were there.
  if (bytes == 0) return;
  long long here = ::ftello(file_);
  struct stat st {};
  if (here >= 0 && ::fstat(::fileno(file_), &st) == 0 && S_ISREG(st.st_mode)) {
    if (static_cast<uint64_t>(st.st_size) < static_cast<uint64_t>(here) + bytes)
      fatal(Diag::end_of_file, path_);
    if (::fseeko(file_, static_cast<off_t>(bytes), SEEK_CUR) != 0) fatal(Diag::read_error, path_);
    return;
  }
  std::vector<char> sink(kBufferBytes);
  while (bytes > 0) {
    size_t step = bytes < sink.size() ? static_cast<size_t>(bytes) : sink.size();
    read_bytes(sink.data(), step);
    bytes -= step;
  }
}

void BinaryInput::close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

}  // namespace mesh_common
