// Binary outputs: links followed, regular files replaced atomically, devices and FIFOs in place.
#include "binary_output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "diagnostics.hpp"

namespace mesh_common {
namespace {

constexpr size_t kBufferBytes = 1 << 20;
constexpr int kMaxLinkHops = 40;

// Temporary outputs being written, for removal when a signal ends the tool. A slot is filled
// before it is marked used and marked unused before it is reused.
struct SignalSlot {
  volatile std::sig_atomic_t used = 0;
  char path[4096] = {};
};
SignalSlot g_signal_slots[8];
constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

extern "C" void remove_temps_on_signal(int sig) {
  for (SignalSlot& s : g_signal_slots)
    if (s.used) ::unlink(s.path);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// Returns the slot holding `temp`, or -1 when none is free or the name does not fit.
int claim_signal_slot(const std::filesystem::path& temp) {
  static bool installed = false;
  if (!installed) {
    installed = true;
    for (int sig : kHandledSignals)  // a signal the caller ignores stays ignored
      if (std::signal(sig, remove_temps_on_signal) == SIG_IGN) std::signal(sig, SIG_IGN);
  }
  const std::string s = temp.string();
  for (int i = 0; i < static_cast<int>(std::size(g_signal_slots)); ++i) {
    SignalSlot& slot = g_signal_slots[i];
    if (slot.used || s.size() >= sizeof(slot.path)) continue;
    std::memcpy(slot.path, s.c_str(), s.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot.used = 1;
    return i;
  }
  return -1;
}

void release_signal_slot(int slot) {
  if (slot >= 0) g_signal_slots[slot].used = 0;
}

// Holds back the signals that remove temporaries while outputs are being put in place.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kHandledSignals) sigaddset(&set, sig);
    ::sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// The file at the end of `p`'s chain of symbolic links (a link's relative target is taken
// from the link's folder). A name that does not exist ends the chain. err is set on a loop.
std::filesystem::path follow_links(std::filesystem::path p, int& err) {
  err = 0;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::string text(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t n = ::readlink(p.c_str(), text.data(), text.size());
    if (n < 0) {
      err = errno;
      return p;
    }
    text.resize(static_cast<size_t>(n));
    const std::filesystem::path next(text);
    p = next.is_absolute() ? next : p.parent_path() / next;
  }
  err = ELOOP;
  return p;
}

// A new unique file "<folder>/.<name>.<kind>.XXXXXX" beside `target`; returns its descriptor.
int make_sibling(const std::filesystem::path& target, const char* kind, std::filesystem::path& made) {
  std::string name = ".";
  name += target.filename().string();
  name += kind;
  name += ".XXXXXX";
  std::string tmpl = (target.parent_path() / name).string();
  const int fd = ::mkstemp(tmpl.data());
  if (fd >= 0) made = tmpl;
  return fd;
}

[[noreturn]] void fatal_create(int err, const std::filesystem::path& path) {
  if (err == ENAMETOOLONG) fatal(Diag::name_error, path);
  fatal_open(err, path);
}

// The previous content of an output's target while a group of outputs is put in place.
struct KeptOld {
  bool had_old = false;
  std::filesystem::path copy;  // a hard link to the old file, or a copy of it
  int cleanup_handle = 0;

  void put_back(const std::filesystem::path& target) const {
    if (had_old) ::rename(copy.c_str(), target.c_str());
    else ::unlink(target.c_str());
  }
  void drop() const {
    if (had_old) ::unlink(copy.c_str());
    if (cleanup_handle) remove_fatal_cleanup(cleanup_handle);
  }
};

KeptOld keep_old(const std::filesystem::path& target, const std::filesystem::path& named) {
  KeptOld k;
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0) return k;  // a new file: putting back removes it
  k.had_old = true;
  const int fd = make_sibling(target, ".old", k.copy);
  if (fd < 0) fatal_create(errno, named);
  ::close(fd);
  const std::filesystem::path copy = k.copy;
  k.cleanup_handle = add_fatal_cleanup([copy] { ::unlink(copy.c_str()); });
  ::unlink(copy.c_str());
  if (::link(target.c_str(), copy.c_str()) == 0) return k;
  // A file system without hard links: a copy does as well.
  std::error_code ec;
  std::filesystem::copy_file(target, copy, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) fatal_open(ec.value(), named);
  return k;
}

}  // namespace

BinaryOutput BinaryOutput::create(const std::filesystem::path& path) {
  if (path.empty()) fatal(Diag::name_error, path);
  if (path.filename().empty()) fatal(Diag::permission, path);  // names a folder
  int err = 0;
  const std::filesystem::path target = follow_links(path, err);
  if (err) fatal_open(err, path);
  if (target.filename().empty()) fatal(Diag::permission, path);
  BinaryOutput out;
  out.path_ = path;
  out.target_ = target;
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) fatal(Diag::permission, path);
  if (exists && !S_ISREG(st.st_mode)) {
    // A device node or FIFO: written in place, never replaced by a regular file.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) fatal_open(errno, path);
    out.file_ = ::fdopen(fd, "wb");
    if (!out.file_) {
      ::close(fd);
      fatal(Diag::open_failure, path);
    }
    out.in_place_ = true;
    std::setvbuf(out.file_, nullptr, _IOFBF, kBufferBytes);
    return out;
  }
  if (exists && ::access(target.c_str(), W_OK) != 0) fatal_open(errno, path);
  int fd = -1;
  {
    // A signal arriving before the temporary file is on the list waits until it is.
    const SignalsHeld held;
    fd = make_sibling(target, ".tmp", out.temp_path_);
    if (fd >= 0) out.signal_slot_ = claim_signal_slot(out.temp_path_);
  }
  if (fd < 0) fatal_create(errno, path);
  if (exists) {
    // The new file takes the place of the old one with its permissions (and owner, as root).
    if (::geteuid() == 0 && ::fchown(fd, st.st_uid, st.st_gid) != 0) {
      // best effort: the file stays the tool's own
    }
    ::fchmod(fd, st.st_mode & 07777);
  } else {
    // A new file gets the usual permissions of a created file, not mkstemp's private ones.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  const std::filesystem::path temp = out.temp_path_;
  out.cleanup_handle_ = add_fatal_cleanup([temp] { ::unlink(temp.c_str()); });
  out.file_ = ::fdopen(fd, "wb");
  if (!out.file_) {
    ::close(fd);
    fatal(Diag::open_failure, path);  // the cleanup removes the temporary file
  }
  std::setvbuf(out.file_, nullptr, _IOFBF, kBufferBytes);
  return out;
}

BinaryOutput::BinaryOutput(BinaryOutput&& other) noexcept
    : file_(other.file_),
      path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      temp_path_(std::move(other.temp_path_)),
      in_place_(other.in_place_),
      cleanup_handle_(other.cleanup_handle_),
      signal_slot_(other.signal_slot_) {
  other.file_ = nullptr;
  other.temp_path_.clear();
  other.cleanup_handle_ = 0;
  other.signal_slot_ = -1;
}

BinaryOutput::~BinaryOutput() { discard(); }

void BinaryOutput::release() {
  temp_path_.clear();
  if (cleanup_handle_) remove_fatal_cleanup(cleanup_handle_);
  cleanup_handle_ = 0;
  release_signal_slot(signal_slot_);
  signal_slot_ = -1;
}

void BinaryOutput::discard() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
  release();
}

void BinaryOutput::write_bytes(const void* src, size_t bytes) {
  if (bytes == 0) return;
  if (std::fwrite(src, 1, bytes, file_) != bytes) fatal(Diag::write_error, path_);
}

void BinaryOutput::finish() {
  if (!file_) return;
  bool ok = std::fflush(file_) == 0;
  ok = (std::fclose(file_) == 0) && ok;
  file_ = nullptr;
  if (!ok) fatal(Diag::write_error, path_);
}

void BinaryOutput::close() {
  finish();
  if (!in_place_ && !temp_path_.empty()) {
    if (std::rename(temp_path_.c_str(), target_.c_str()) != 0) fatal_open(errno, path_);
  }
  release();
}

void replace_together(std::span<BinaryOutput* const> outputs) {
  // 1. Every file complete, every target still one that a rename can replace.
  for (BinaryOutput* o : outputs) o->finish();
  for (BinaryOutput* o : outputs) {
    struct stat st {};
    if (!o->in_place_ && ::lstat(o->target_.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      fatal(Diag::permission, o->path_);
  }
  // 2. With signals held back: keep the old files of all but the last replaced output, rename
  //    in order, and on a failed rename put the earlier ones back before ending the tool.
  const SignalsHeld held;
  std::vector<KeptOld> kept(outputs.size());
  size_t last = outputs.size();
  for (size_t i = 0; i < outputs.size(); ++i)
    if (!outputs[i]->in_place_) last = i;
  for (size_t i = 0; i < last; ++i)
    if (!outputs[i]->in_place_) kept[i] = keep_old(outputs[i]->target_, outputs[i]->path_);
  for (size_t i = 0; i < outputs.size(); ++i) {
    BinaryOutput& o = *outputs[i];
    if (o.in_place_) continue;
    if (std::rename(o.temp_path_.c_str(), o.target_.c_str()) != 0) {
      const int err = errno;
      for (size_t j = i; j-- > 0;)
        if (!outputs[j]->in_place_) kept[j].put_back(outputs[j]->target_);
      fatal_open(err, o.path_);  // the cleanups remove the temporaries and kept copies
    }
  }
  // 3. All in place: the kept copies go.
  for (size_t i = 0; i < outputs.size(); ++i) {
    kept[i].drop();
    outputs[i]->release();
  }
}

}  // namespace mesh_common
