// Raw binary file access with the fatal-diagnostic convention and atomic outputs.
#include "binary_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "diagnostics.hpp"

namespace mesh_common {
namespace {

constexpr size_t kBufferBytes = 1 << 20;

// Path of the temporary output being written, for removal when a signal ends the tool.
char g_signal_temp_path[4096];

extern "C" void remove_temp_on_signal(int sig) {
  if (g_signal_temp_path[0] != '\0') ::unlink(g_signal_temp_path);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void install_signal_cleanup(const std::filesystem::path& temp) {
  std::string s = temp.string();
  if (s.size() >= sizeof(g_signal_temp_path)) return;
  std::memcpy(g_signal_temp_path, s.c_str(), s.size() + 1);
  static bool installed = false;
  if (!installed) {
    installed = true;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, remove_temp_on_signal);
  }
}

void clear_signal_cleanup() { g_signal_temp_path[0] = '\0'; }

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

void BinaryInput::close() {
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
  end_reading(path_);
}

BinaryOutput BinaryOutput::create(const std::filesystem::path& path) {
  if (path.empty()) fatal(Diag::name_error, path);
  if (path.filename().empty()) fatal(Diag::permission, path);  // names a folder
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) fatal(Diag::permission, path);
    if (::access(path.c_str(), W_OK) != 0) fatal_open(errno, path);
  }
  std::filesystem::path folder = path.parent_path();
  std::string temp_name = ".";
  temp_name += path.filename().string();
  temp_name += ".tmp.XXXXXX";
  std::string tmpl = (folder / temp_name).string();
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) {
    int err = errno;
    if (err == ENAMETOOLONG) fatal(Diag::name_error, path);
    fatal_open(err, path);
  }
  // A new file gets the usual permissions of a created file, not mkstemp's private ones.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  BinaryOutput out;
  out.file_ = ::fdopen(fd, "wb");
  if (!out.file_) {
    ::close(fd);
    ::unlink(tmpl.c_str());
    fatal(Diag::open_failure, path);
  }
  std::setvbuf(out.file_, nullptr, _IOFBF, kBufferBytes);
  out.path_ = path;
  out.temp_path_ = tmpl;
  std::filesystem::path temp = out.temp_path_;
  out.cleanup_handle_ = add_fatal_cleanup([temp] { ::unlink(temp.c_str()); });
  install_signal_cleanup(out.temp_path_);
  return out;
}

BinaryOutput::BinaryOutput(BinaryOutput&& other) noexcept
    : file_(other.file_),
      path_(std::move(other.path_)),
      temp_path_(std::move(other.temp_path_)),
      cleanup_handle_(other.cleanup_handle_) {
  other.file_ = nullptr;
  other.cleanup_handle_ = 0;
  other.temp_path_.clear();
}

BinaryOutput::~BinaryOutput() { discard(); }

void BinaryOutput::discard() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
  temp_path_.clear();
  if (cleanup_handle_) remove_fatal_cleanup(cleanup_handle_);
  cleanup_handle_ = 0;
  clear_signal_cleanup();
}

void BinaryOutput::write_bytes(const void* src, size_t bytes) {
  if (bytes == 0) return;
  if (std::fwrite(src, 1, bytes, file_) != bytes) fatal(Diag::write_error, path_);
}

void BinaryOutput::close() {
  if (!file_) return;
  bool ok = std::fflush(file_) == 0;
  ok = (std::fclose(file_) == 0) && ok;
  file_ = nullptr;
  if (!ok) fatal(Diag::write_error, path_);
  if (std::rename(temp_path_.c_str(), path_.c_str()) != 0) fatal_open(errno, path_);
  temp_path_.clear();
  remove_fatal_cleanup(cleanup_handle_);
  cleanup_handle_ = 0;
  clear_signal_cleanup();
}

}  // namespace mesh_common
