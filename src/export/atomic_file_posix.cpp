#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "export/atomic_file.h"
#include "export/file_calls_posix.h"

namespace kavuro {
namespace fs = std::filesystem;

namespace {

constexpr int kMaxLinks = 40;  // as the kernel follows at most

std::error_code LastError() {
    return {errno, std::generic_category()};
}

fs::path FolderOf(const fs::path& path) {
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// Gives the temporary file the replaced file's owner, group and extended attributes (its
// ACL among them) where the user may; what cannot be set is left as created.
void CarryOver(const fs::path& replaced, const struct stat& status, int fd) {
    if (::fchown(fd, status.st_uid, status.st_gid) != 0) {
        [[maybe_unused]] const int ignored = ::fchown(fd, static_cast<uid_t>(-1), status.st_gid);
    }
    const ssize_t size = ::llistxattr(replaced.c_str(), nullptr, 0);
    if (size <= 0) {
        return;
    }
    std::vector<char> names(static_cast<std::size_t>(size));
    const ssize_t got = ::llistxattr(replaced.c_str(), names.data(), names.size());
    for (std::size_t at = 0; got > 0 && at < static_cast<std::size_t>(got);) {
        const char* name = names.data() + at;
        at += std::char_traits<char>::length(name) + 1;
        const ssize_t valueSize = ::lgetxattr(replaced.c_str(), name, nullptr, 0);
        if (valueSize < 0) {
            continue;
        }
        std::vector<char> value(static_cast<std::size_t>(valueSize));
        const ssize_t valueGot = ::lgetxattr(replaced.c_str(), name, value.data(), value.size());
        if (valueGot >= 0) {
            ::fsetxattr(fd, name, value.data(), static_cast<std::size_t>(valueGot), 0);
        }
    }
}

}  // namespace

struct AtomicFile::Platform {
    fs::path target;  // the file replaced or created: never a link
    int fd = -1;
    bool direct = false;  // writing into a FIFO or device, with no temporary file

    std::mutex mutex;   // between the owner's Commit and Abandon and Revoke
    fs::path tempPath;  // empty once removed or renamed
    bool revoked = false;

    void RemoveTemporaryFile() {
        const std::lock_guard lock(mutex);
        if (!tempPath.empty()) {
            ::unlink(tempPath.c_str());
            tempPath.clear();
        }
    }
};

AtomicFile::AtomicFile() : platform_(std::make_unique<Platform>()) {}

AtomicFile::~AtomicFile() {
    Abandon();
}

std::error_code AtomicFile::Open(const fs::path& path) {
    Abandon();
    Platform& p = *platform_;
    p.direct = false;
    if (path.empty()) {
        return std::make_error_code(std::errc::no_such_file_or_directory);
    }
    if (!path.has_filename()) {
        return std::make_error_code(std::errc::is_a_directory);
    }
    // Links are followed one at a time, so that each is judged where it lies; where a
    // chain ends is asked of the kernel at each step, so that a FIFO, a device or a pipe
    // behind /dev/stdout is written into as it is.
    fs::path target = path;
    struct stat status {};
    bool exists = false;
    const auto openDirectly = [&p](const fs::path& node) -> std::error_code {
        p.fd = ::open(node.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (p.fd < 0) {
            return LastError();
        }
        p.direct = true;
        return {};
    };
    for (int links = 0;; ++links) {
        if (::lstat(target.c_str(), &status) != 0) {
            if (errno != ENOENT) {
                return LastError();
            }
            break;  // a new file
        }
        if (!S_ISLNK(status.st_mode)) {
            if (S_ISDIR(status.st_mode)) {
                return std::make_error_code(std::errc::is_a_directory);
            }
            if (!S_ISREG(status.st_mode)) {
                return openDirectly(target);
            }
            exists = true;
            break;
        }
        if (!MayFollowLink(target, status)) {
            return AtomicFileRefusal::SharedFolderLink;
        }
        struct stat end {};
        if (::stat(target.c_str(), &end) == 0) {
            if (S_ISDIR(end.st_mode)) {
                return std::make_error_code(std::errc::is_a_directory);
            }
            if (!S_ISREG(end.st_mode)) {
                return openDirectly(target);
            }
        } else if (errno != ENOENT) {
            return LastError();  // a loop, say
        }
        if (links == kMaxLinks) {
            return std::make_error_code(std::errc::too_many_symbolic_link_levels);
        }
        std::string next(static_cast<std::size_t>(status.st_size) + 256, '\0');
        const ssize_t size = ::readlink(target.c_str(), next.data(), next.size());
        if (size < 0) {
            return LastError();
        }
        next.resize(static_cast<std::size_t>(size));
        target = FolderOf(target) / fs::path(next);  // an absolute link replaces it whole
    }
    mode_t mode = 0666;
    if (exists) {
        if (status.st_nlink > 1) {
            return AtomicFileRefusal::OtherHardLinks;
        }
        // A file nobody may write says "keep me", to root too (whom access() lets by).
        if ((status.st_mode & 0222) == 0) {
            return std::make_error_code(std::errc::permission_denied);
        }
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
            return LastError();
        }
        mode = status.st_mode & 0666;
    }
    p.target = target;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = FolderOf(target) / TemporaryFileName();
        p.fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (p.fd >= 0) {
            const std::lock_guard lock(p.mutex);
            if (p.revoked) {  // while the file was being created
                ::unlink(candidate.c_str());
                ::close(std::exchange(p.fd, -1));
                return std::make_error_code(std::errc::operation_canceled);
            }
            p.tempPath = std::move(candidate);
            return {};
        }
        if (errno != EEXIST) {
            return LastError();
        }
    }
    return std::make_error_code(std::errc::file_exists);
}

std::error_code AtomicFile::Write(std::string_view bytes) {
    const int fd = platform_->fd;
    if (fd < 0) {
        return std::make_error_code(std::errc::bad_file_descriptor);
    }
    return WriteAll(fd, bytes);
}

std::error_code AtomicFile::Commit() {
    Platform& p = *platform_;
    if (p.fd < 0) {
        return std::make_error_code(std::errc::bad_file_descriptor);
    }
    if (p.direct) {
        return ::close(std::exchange(p.fd, -1)) == 0 ? std::error_code() : LastError();
    }
    // Read again now: the file may have changed while the list was fetched.
    struct stat replaced {};
    if (::stat(p.target.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode)) {
        CarryOver(p.target, replaced, p.fd);
        if (::fchmod(p.fd, replaced.st_mode & 07777) != 0) {
            return LastError();
        }
    }
    if (::fsync(p.fd) != 0) {
        return LastError();
    }
    if (::close(std::exchange(p.fd, -1)) != 0) {
        return LastError();
    }
    {
        const std::lock_guard lock(p.mutex);
        if (p.revoked) {
            return std::make_error_code(std::errc::operation_canceled);
        }
        if (::rename(p.tempPath.c_str(), p.target.c_str()) != 0) {
            return LastError();
        }
        p.tempPath.clear();
    }
    // The rename itself lasts once the folder is on disk too; a failure here loses nothing
    // that is not already safe.
    const int folder = ::open(FolderOf(p.target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

void AtomicFile::Abandon() {
    Platform& p = *platform_;
    if (p.fd >= 0) {
        ::close(std::exchange(p.fd, -1));
    }
    p.RemoveTemporaryFile();
}

void AtomicFile::Revoke() {
    Platform& p = *platform_;
    {
        const std::lock_guard lock(p.mutex);
        p.revoked = true;
    }
    p.RemoveTemporaryFile();
}

}  // namespace kavuro
