#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>

#include "export/atomic_file.h"

namespace kavuro {
namespace fs = std::filesystem;

namespace {

std::error_code LastError() {
    return {errno, std::generic_category()};
}

fs::path FolderOf(const fs::path& path) {
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// Writing over a symbolic link writes the file it points to, as an editor would; the
// link stays a link.
fs::path ResolvedTarget(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            fs::path target(resolved);
            std::free(resolved);
            return target;
        }
    }
    return path;
}

}  // namespace

struct AtomicFile::Platform {
    fs::path path;      // where the file ends up (a symbolic link's target)
    fs::path tempPath;  // empty once removed or renamed
    int fd = -1;
};

AtomicFile::AtomicFile() : platform_(std::make_unique<Platform>()) {}

AtomicFile::~AtomicFile() {
    Abandon();
}

std::error_code AtomicFile::Open(const fs::path& path) {
    Abandon();
    if (path.empty()) {
        return std::make_error_code(std::errc::no_such_file_or_directory);
    }
    if (!path.has_filename()) {
        return std::make_error_code(std::errc::is_a_directory);
    }
    Platform& p = *platform_;
    p.path = ResolvedTarget(path);
    // Known now rather than at the rename, after all the work.
    struct stat existing {};
    if (::stat(p.path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
        return std::make_error_code(std::errc::is_a_directory);
    }
    const fs::path folder = FolderOf(p.path);
    const std::string base = p.path.filename().native();

    // A name of our own rather than mkstemp's, so that the file is created with the
    // usual permissions (0666 less the umask) and not 0600.
    std::random_device seed;
    std::mt19937 random(seed());
    constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "." + base + ".tmp";
        for (int i = 0; i < 8; ++i) {
            name += kLetters[pick(random)];
        }
        fs::path candidate = folder / name;
        p.fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (p.fd >= 0) {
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
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return LastError();
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::error_code AtomicFile::Commit() {
    Platform& p = *platform_;
    if (p.fd < 0) {
        return std::make_error_code(std::errc::bad_file_descriptor);
    }
    struct stat replaced {};
    if (::stat(p.path.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode) &&
        ::fchmod(p.fd, replaced.st_mode & 07777) != 0) {
        return LastError();
    }
    if (::fsync(p.fd) != 0) {
        return LastError();
    }
    const int fd = std::exchange(p.fd, -1);
    if (::close(fd) != 0) {
        return LastError();
    }
    if (::rename(p.tempPath.c_str(), p.path.c_str()) != 0) {
        return LastError();
    }
    p.tempPath.clear();
    // The rename itself lasts once the folder is on disk too; a failure here loses nothing
    // that is not already safe.
    const int folder = ::open(FolderOf(p.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
    if (!p.tempPath.empty()) {
        ::unlink(p.tempPath.c_str());
        p.tempPath.clear();
    }
}

}  // namespace kavuro
