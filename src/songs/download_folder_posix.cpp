// The download folder on POSIX: an O_DIRECTORY descriptor that every call is relative to
// (openat, renameat2, unlinkat, fstatat), names looked at with AT_SYMLINK_NOFOLLOW and
// opened with O_NOFOLLOW | O_NONBLOCK, and the lock an flock on `.kavuro-lock`.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

#include "export/atomic_file.h"
#include "export/file_calls_posix.h"
#include "songs/download_folder.h"

namespace kavuro {
namespace fs = std::filesystem;

namespace {

constexpr int kTemporaryNameTries = 100;
constexpr int kLockTries = 10;

std::error_code LastError() {
    return {errno, std::generic_category()};
}

std::error_code ErrorOf(int error) {
    return {error, std::generic_category()};
}

// The refusal for what a name holds when it is not a regular file; none when it is.
std::error_code KindRefusal(const struct stat& status) {
    if (S_ISLNK(status.st_mode)) {
        return FolderRefusal::IsALink;
    }
    if (S_ISDIR(status.st_mode)) {
        return FolderRefusal::IsAFolder;
    }
    if (!S_ISREG(status.st_mode)) {
        return FolderRefusal::NotARegularFile;
    }
    return {};
}

// Why a name cannot be created: what is under it, when it is no regular file.
std::error_code Taken(int folder, const std::string& name) {
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (std::error_code refusal = KindRefusal(status)) {
            return refusal;
        }
    }
    return std::make_error_code(std::errc::file_exists);
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Opens name in folder with flags (an access mode, O_CREAT, O_EXCL, O_APPEND), never
// following a link and never waiting on a FIFO; only a regular file is kept, and for
// writing only one without other names. What is there is looked at before it is opened,
// so that a device is not even opened.
std::error_code OpenIn(int folder, const std::string& name, int flags, bool writing, int& fd) {
    struct stat before {};
    if (::fstatat(folder, name.c_str(), &before, AT_SYMLINK_NOFOLLOW) == 0) {
        if (std::error_code refusal = KindRefusal(before)) {
            return refusal;
        }
        if ((flags & O_EXCL) != 0) {
            return std::make_error_code(std::errc::file_exists);
        }
    } else if (errno != ENOENT) {
        return LastError();
    }
    Descriptor opened(::openat(folder, name.c_str(),
                               flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    if (opened.Get() < 0) {
        const int why = errno;
        // Something put under the name since it was looked at is refused for what it is.
        struct stat now {};
        if (::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0) {
            if (std::error_code refusal = KindRefusal(now)) {
                return refusal;
            }
        }
        return ErrorOf(why);
    }
    struct stat status {};
    if (::fstat(opened.Get(), &status) != 0) {
        return LastError();
    }
    if (std::error_code refusal = KindRefusal(status)) {
        return refusal;
    }
    if (writing && status.st_nlink > 1) {
        return FolderRefusal::OtherHardLinks;
    }
    const int statusFlags = ::fcntl(opened.Get(), F_GETFL);
    if (statusFlags < 0 || ::fcntl(opened.Get(), F_SETFL, statusFlags & ~O_NONBLOCK) != 0) {
        return LastError();
    }
    fd = opened.Release();
    return {};
}

// "music/" and "music" are one folder, and the link rule judges "music" itself.
fs::path WithoutTrailingSeparators(const fs::path& path) {
    std::string text = path.native();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

}  // namespace

struct FolderFile::Platform {
    explicit Platform(int fd) : descriptor(fd) {}
    Descriptor descriptor;
};

FolderFile::FolderFile() = default;
FolderFile::~FolderFile() = default;
FolderFile::FolderFile(FolderFile&& other) noexcept = default;
FolderFile& FolderFile::operator=(FolderFile&& other) noexcept = default;

bool FolderFile::IsOpen() const {
    return platform_ != nullptr;
}

std::error_code FolderFile::Write(std::string_view bytes) {
    if (!platform_) {
        return std::make_error_code(std::errc::bad_file_descriptor);
    }
    return WriteAll(platform_->descriptor.Get(), bytes);
}

std::error_code FolderFile::Read(std::span<char> buffer, std::size_t& got) {
    got = 0;
    if (!platform_) {
        return std::make_error_code(std::errc::bad_file_descriptor);
    }
    for (;;) {
        const ssize_t read = ::read(platform_->descriptor.Get(), buffer.data(), buffer.size());
        if (read >= 0) {
            got = static_cast<std::size_t>(read);
            return {};
        }
        if (errno != EINTR) {
            return LastError();
        }
    }
}

std::error_code FolderFile::Size(std::uint64_t& size) const {
    if (!platform_) {
        return std::make_error_code(std::errc::bad_file_descriptor);
    }
    struct stat status {};
    if (::fstat(platform_->descriptor.Get(), &status) != 0) {
        return LastError();
    }
    size = static_cast<std::uint64_t>(status.st_size);
    return {};
}

std::error_code FolderFile::Close() {
    if (!platform_) {
        return {};
    }
    const int fd = platform_->descriptor.Release();
    platform_.reset();
    // The descriptor is gone whatever close says; an EINTR is not retried (Linux).
    return ::close(fd) == 0 ? std::error_code() : LastError();
}

struct DownloadFolder::Platform {
    fs::path path;
    int folder = -1;
    int lock = -1;
};

DownloadFolder::DownloadFolder() : platform_(std::make_unique<Platform>()) {}

DownloadFolder::~DownloadFolder() {
    Close();
}

std::error_code DownloadFolder::Open(const fs::path& folder) {
    Close();
    Platform& p = *platform_;
    if (folder.empty()) {
        return std::make_error_code(std::errc::no_such_file_or_directory);
    }
    const fs::path held = WithoutTrailingSeparators(folder);
    struct stat status {};
    if (::lstat(held.c_str(), &status) != 0) {
        return LastError();
    }
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    if (!S_ISLNK(status.st_mode)) {
        flags |= O_NOFOLLOW;  // nor one put there since
    } else if (!MayFollowLink(held, status)) {
        return AtomicFileRefusal::SharedFolderLink;
    }
    Descriptor opened(::open(held.c_str(), flags));
    if (opened.Get() < 0) {
        return errno == ELOOP ? std::make_error_code(std::errc::not_a_directory) : LastError();
    }
    // Root may write anywhere but on a read-only file system; others are told now.
    if (::faccessat(opened.Get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
        return LastError();
    }
    // The lock's file goes when the folder is released, so that every run creates it
    // anew; a run that locked a file just removed (its name now another's) tries again.
    const std::string lockName(kFolderLockName);
    for (int attempt = 0; attempt < kLockTries; ++attempt) {
        int fd = -1;
        if (std::error_code error = OpenIn(opened.Get(), lockName, O_RDONLY | O_CREAT, false, fd)) {
            return error;
        }
        Descriptor lock(fd);
        if (::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) {
                return FolderRefusal::Busy;
            }
            // A file system that keeps no locks (NFS without its lock service) still takes
            // the songs, unlocked: refusing it would only keep the user from downloading.
            if (errno != ENOLCK && errno != EOPNOTSUPP && errno != ENOTSUP && errno != EINVAL) {
                return LastError();
            }
        }
        struct stat locked {};
        struct stat named {};
        if (::fstat(lock.Get(), &locked) != 0) {
            return LastError();
        }
        if (::fstatat(opened.Get(), lockName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == locked.st_dev && named.st_ino == locked.st_ino) {
            p.path = folder;
            p.folder = opened.Release();
            p.lock = lock.Release();
            return {};
        }
    }
    return make_error_code(FolderRefusal::Busy);
}

bool DownloadFolder::IsOpen() const {
    return platform_->folder >= 0;
}

const fs::path& DownloadFolder::Path() const {
    return platform_->path;
}

void DownloadFolder::Close() {
    Platform& p = *platform_;
    if (p.lock >= 0) {
        // Removed while still locked: whoever opened it meanwhile finds it gone and tries
        // again.
        ::unlinkat(p.folder, std::string(kFolderLockName).c_str(), 0);
        ::close(std::exchange(p.lock, -1));
    }
    if (p.folder >= 0) {
        ::close(std::exchange(p.folder, -1));
    }
    p.path.clear();
}

std::error_code DownloadFolder::OpenFile(std::string_view name, FileMode mode,
                                         FolderFile& file) const {
    file.Close();
    if (std::error_code error = Usable(name)) {
        return error;
    }
    int flags = O_RDONLY;
    switch (mode) {
        case FileMode::Read:
            break;
        case FileMode::Append:
            flags = O_WRONLY | O_CREAT | O_APPEND;
            break;
        case FileMode::CreateOrTruncate:
            flags = O_WRONLY | O_CREAT;  // emptied once it is known to be ours to empty
            break;
        case FileMode::CreateNew:
            flags = O_WRONLY | O_CREAT | O_EXCL;
            break;
    }
    int fd = -1;
    if (std::error_code error =
            OpenIn(platform_->folder, std::string(name), flags, mode != FileMode::Read, fd)) {
        return error;
    }
    Descriptor opened(fd);
    if (mode == FileMode::CreateOrTruncate && ::ftruncate(opened.Get(), 0) != 0) {
        return LastError();
    }
    file.platform_ = std::make_unique<FolderFile::Platform>(opened.Release());
    return {};
}

std::error_code DownloadFolder::Rename(std::string_view from, std::string_view to) const {
    if (std::error_code error = Usable(from)) {
        return error;
    }
    if (std::error_code error = Usable(to)) {
        return error;
    }
    const int folder = platform_->folder;
    const std::string source(from);
    const std::string target(to);
    struct stat status {};
    if (::fstatat(folder, source.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return LastError();
    }
    if (std::error_code refusal = KindRefusal(status)) {
        return refusal;
    }
    if (::renameat2(folder, source.c_str(), folder, target.c_str(), RENAME_NOREPLACE) == 0) {
        return {};
    }
    if (errno == EEXIST) {
        return Taken(folder, target);
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return LastError();
    }
    // A file system without RENAME_NOREPLACE: a second name, which is never made over
    // another, then the first one goes.
    if (::linkat(folder, source.c_str(), folder, target.c_str(), 0) == 0) {
        if (::unlinkat(folder, source.c_str(), 0) != 0) {
            const std::error_code error = LastError();
            ::unlinkat(folder, target.c_str(), 0);
            return error;
        }
        return {};
    }
    if (errno == EEXIST) {
        return Taken(folder, target);
    }
    // Nor hard links (FAT over FUSE, say): the lock keeps any other run of ours away from
    // the name between the look and the rename.
    struct stat targetStatus {};
    if (::fstatat(folder, target.c_str(), &targetStatus, AT_SYMLINK_NOFOLLOW) == 0) {
        return Taken(folder, target);
    }
    if (::renameat(folder, source.c_str(), folder, target.c_str()) != 0) {
        return LastError();
    }
    return {};
}

std::error_code DownloadFolder::ReplaceWhole(std::string_view name, std::string_view bytes) const {
    if (std::error_code error = Usable(name)) {
        return error;
    }
    const int folder = platform_->folder;
    const std::string target(name);
    struct stat replaced {};
    bool replacing = false;
    if (::fstatat(folder, target.c_str(), &replaced, AT_SYMLINK_NOFOLLOW) == 0) {
        if (std::error_code refusal = KindRefusal(replaced)) {
            return refusal;
        }
        if (replaced.st_nlink > 1) {
            return FolderRefusal::OtherHardLinks;
        }
        // A file nobody may write says "keep me", to root too, as it does to -o.
        if ((replaced.st_mode & 0222) == 0) {
            return std::make_error_code(std::errc::permission_denied);
        }
        replacing = true;
    } else if (errno != ENOENT) {
        return LastError();
    }
    // Never readable by more people than the file it replaces, not even for a moment.
    const mode_t mode = replacing ? (replaced.st_mode & 0666) : 0666;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < kTemporaryNameTries; ++attempt) {
        temporary = TemporaryFileName();
        fd = ::openat(folder, temporary.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) {
            return LastError();
        }
    }
    if (fd < 0) {
        return std::make_error_code(std::errc::file_exists);
    }
    std::error_code error = WriteAll(fd, bytes);
    if (!error && replacing && ::fchmod(fd, replaced.st_mode & 0777) != 0) {
        error = LastError();
    }
    if (!error && ::fsync(fd) != 0) {
        error = LastError();
    }
    if (::close(fd) != 0 && !error) {
        error = LastError();
    }
    // A link or anything else put under the name since is replaced, never followed.
    if (!error && ::renameat(folder, temporary.c_str(), folder, target.c_str()) != 0) {
        error = LastError();
    }
    if (error) {
        ::unlinkat(folder, temporary.c_str(), 0);
        return error;
    }
    ::fsync(folder);  // the rename lasts once the folder is on disk; nothing is lost if not
    return {};
}

std::error_code DownloadFolder::Remove(std::string_view name) const {
    if (std::error_code error = Usable(name)) {
        return error;
    }
    const std::string target(name);
    struct stat status {};
    if (::fstatat(platform_->folder, target.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return LastError();
    }
    if (!S_ISLNK(status.st_mode)) {
        if (std::error_code refusal = KindRefusal(status)) {
            return refusal;
        }
    }
    // unlinkat removes a link itself, and never a folder put there meanwhile.
    if (::unlinkat(platform_->folder, target.c_str(), 0) != 0) {
        return LastError();
    }
    return {};
}

FolderEntry DownloadFolder::Look(std::string_view name) const {
    FolderEntry entry;
    if (std::error_code error = Usable(name)) {
        entry.error = error;
        return entry;
    }
    struct stat status {};
    if (::fstatat(platform_->folder, std::string(name).c_str(), &status, AT_SYMLINK_NOFOLLOW) !=
        0) {
        if (errno != ENOENT) {
            entry.error = LastError();
        }
        return entry;
    }
    if (S_ISLNK(status.st_mode)) {
        entry.kind = FolderEntry::Kind::Link;
    } else if (S_ISDIR(status.st_mode)) {
        entry.kind = FolderEntry::Kind::Folder;
    } else if (S_ISREG(status.st_mode)) {
        entry.kind = FolderEntry::Kind::Regular;
        entry.size = static_cast<std::uint64_t>(status.st_size);
    } else {
        entry.kind = FolderEntry::Kind::Other;
    }
    return entry;
}

std::error_code DownloadFolder::MarkFromInternet(std::string_view name,
                                                 std::string_view address) const {
    if (std::error_code error = Usable(name)) {
        return error;
    }
    if (address.empty() || address.find_first_of(std::string_view("\r\n\0", 3)) != address.npos) {
        return {};
    }
    // Attributes belong to the file, not the name: one with other names is left alone.
    int fd = -1;
    if (std::error_code error = OpenIn(platform_->folder, std::string(name), O_RDONLY, true, fd)) {
        return error;
    }
    const Descriptor file(fd);
    if (::fsetxattr(file.Get(), "user.xdg.origin.url", address.data(), address.size(), 0) != 0) {
        if (errno == ENOTSUP || errno == EOPNOTSUPP) {
            return {};  // a file system that keeps no attributes
        }
        return LastError();
    }
    return {};
}

std::string FileNameKey(std::string_view name) {
    return std::string(name);
}

}  // namespace kavuro
