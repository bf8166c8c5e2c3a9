// OutputFile: link resolution, the temporary beside the target, and the kept-aside old file
// (a second hard link to it, or the old file renamed aside where hard links are not supported).
#include "output_file.h"

#include "msh_convert_error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The path with its symbolic links followed, as long as the chain goes on; the last name need
// not exist. errno is ELOOP for a chain that does not end.
bool FollowLinks(const std::string& path, std::string& target)
{
    namespace fs = std::filesystem;
    fs::path current = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat status;
        if (lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            target = current.string();
            return true;
        }
        std::error_code error;
        const fs::path next = fs::read_symlink(current, error);
        if (error) {
            errno = error.value();
            return false;
        }
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    errno = ELOOP;
    return false;
}

// A free name "<base><tag><pid>[.n]" made by 'make' (which returns false with errno set on
// failure); EEXIST moves on to the next n.
template <typename Make>
bool MakeFreeName(const std::string& base, const char* tag, std::string& name, Make make)
{
    for (int n = 0; n < 100; ++n) {
        name = base;
        name += tag;
        name += std::to_string(getpid());
        if (n > 0) name += '.' + std::to_string(n);
        if (make(name)) return true;
        if (errno != EEXIST) break;
    }
    name.clear();
    return false;
}

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {}

OutputFile::~OutputFile()
{
    if (descriptor_ >= 0) close(descriptor_);
    if (!committed_ && !temporary_.empty()) unlink(temporary_.c_str());
}

void OutputFile::Fail(const std::string& what, int error) const
{
    throw MshConvertError(path_ + ": " + what + (error != 0 ? ": " + std::string(std::strerror(error)) : ""));
}

void OutputFile::Open()
{
    if (!FollowLinks(path_, target_)) Fail("cannot follow the link", errno);

    struct stat status;
    mode_t mode = 0666;  // less the umask, as for any new file
    if (stat(target_.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) Fail("cannot replace it: it is a folder", 0);
        if (!S_ISREG(status.st_mode)) {
            // Written in place; a FIFO without a reader is refused rather than waited for.
            descriptor_ = open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (descriptor_ < 0)
                Fail(errno == ENXIO ? "cannot write to it: no process reads it"
                                    : "cannot open it for writing",
                     errno == ENXIO ? 0 : errno);
            fcntl(descriptor_, F_SETFL, fcntl(descriptor_, F_GETFL) & ~O_NONBLOCK);
            return;
        }
        had_old_ = true;
        mode = status.st_mode & 07777;
    } else if (errno != ENOENT) {
        Fail("cannot look at the file", errno);
    }

    const bool made = MakeFreeName(target_, ".tmp", temporary_, [&](const std::string& name) {
        descriptor_ = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        return descriptor_ >= 0;
    });
    if (!made) Fail("cannot create a temporary file beside it", errno);
    if (had_old_ && fchmod(descriptor_, mode) != 0)
        Fail("cannot give the new file the permissions of the old one", errno);
}

void OutputFile::Write(const std::string& text)
{
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = write(descriptor_, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) Fail("cannot write", written < 0 ? errno : EIO);
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

void OutputFile::Close()
{
    const int result = close(descriptor_);
    descriptor_ = -1;
    if (result != 0 && errno != EINTR) Fail("cannot write", errno);
}

void OutputFile::Commit()
{
    if (temporary_.empty()) return;  // written in place
    bool linked = false;
    if (had_old_) {
        linked = MakeFreeName(target_, ".old", old_, [&](const std::string& name) {
            return link(target_.c_str(), name.c_str()) == 0;
        });
        // Without hard links the old file itself moves aside for the moment of the rename.
        if (!linked && errno != ENOENT &&
            !MakeFreeName(target_, ".old", old_, [&](const std::string& name) {
                if (access(name.c_str(), F_OK) == 0) {
                    errno = EEXIST;
                    return false;
                }
                return rename(target_.c_str(), name.c_str()) == 0;
            }))
            Fail("cannot keep the old file aside", errno);
    }
    if (rename(temporary_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        if (!old_.empty()) {
            if (linked) unlink(old_.c_str());
            else rename(old_.c_str(), target_.c_str());
            old_.clear();
        }
        Fail("cannot replace the file", error);
    }
    committed_ = true;
}

void OutputFile::Restore()
{
    if (!committed_) return;
    if (!old_.empty()) rename(old_.c_str(), target_.c_str());
    else unlink(target_.c_str());
    old_.clear();
    committed_ = false;
    temporary_.clear();
}

void OutputFile::DropOld()
{
    if (!old_.empty()) unlink(old_.c_str());
    old_.clear();
}
