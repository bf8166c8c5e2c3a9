// Raw binary file reading with the fatal-diagnostic convention.
#include "binary_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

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

BinaryInput::BinaryInput(std::FILE* f, std::filesystem::path p) : file_(f), path_(std::move(p)) {
  struct stat st {};
  if (::fstat(::fileno(file_), &st) == 0 && S_ISREG(st.st_mode)) {
    size_known_ = true;
    size_ = static_cast<uint64_t>(st.st_size);
  }
  begin_reading(path_);
}

BinaryInput::BinaryInput(BinaryInput&& other) noexcept
    : file_(other.file_),
      path_(std::move(other.path_)),
      size_known_(other.size_known_),
      size_(other.size_),
      offset_(other.offset_) {
  other.file_ = nullptr;
}

BinaryInput::~BinaryInput() {
  // While a failed allocation unwinds to the tool's handler, the file stays the one named.
  if (!file_) return;
  std::fclose(file_);
  if (std::uncaught_exceptions() == 0) end_reading(path_);
}

void BinaryInput::require_bytes(uint64_t count, size_t item_bytes) {
  const uint64_t left = size_ > offset_ ? size_ - offset_ : 0;
  if (count > left / item_bytes) fatal(Diag::end_of_file, path_);
}

void BinaryInput::read_bytes(void* dst, size_t bytes) {
  if (bytes == 0) return;
  size_t got = std::fread(dst, 1, bytes, file_);
  offset_ += got;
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
  if (size_known_) {
    require_bytes(bytes, 1);
    if (::fseeko(file_, static_cast<off_t>(bytes), SEEK_CUR) != 0) fatal(Diag::read_error, path_);
    offset_ += bytes;
    return;
  }
  std::vector<char> sink(kBufferBytes);
  while (bytes > 0) {
    size_t step = bytes < sink.size() ? static_cast<size_t>(bytes) : sink.size();
    read_bytes(sink.data(), step);
    bytes -= step;
  }
}

namespace {

// Whether the file starts with text: its first bytes (up to 64) are all printable ASCII,
// blanks or line ends, as a table of numbers written as text would be.
bool starts_with_text(std::FILE* f) {
  unsigned char head[64];
  const ssize_t got = ::pread(::fileno(f), head, sizeof head, 0);
  if (got <= 0) return false;
  for (ssize_t i = 0; i < got; ++i) {
    const unsigned char c = head[i];
    if (!((c >= 32 && c < 127) || c == '\t' || c == '\n' || c == '\r')) return false;
  }
  return true;
}

}  // namespace

void BinaryInput::close_at_end(const FileEnd& end) {
  const uint64_t need = offset_ + end.unread;
  std::string held;
  if (size_known_) {
    if (size_ > need) held = "it holds " + std::to_string(size_) + " bytes, but " + end.counts + " need " +
                             std::to_string(need);
  } else if (end.unread == 0) {
    // A pipe or device: one byte more than the counts need is enough to tell.
    unsigned char extra = 0;
    if (std::fread(&extra, 1, 1, file_) == 1)
      held = "it holds more than the " + std::to_string(need) + " bytes " + end.counts + " need";
  }
  if (!held.empty()) {
    if (size_known_ && starts_with_text(file_)) held += ": written as text?";
    else if (end.sized_by_mesh) held += ": of another mesh?";
    fatal_data_range(path_, held);
  }
  close();
}

void BinaryInput::close() {
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
  end_reading(path_);
}

}  // namespace mesh_common
