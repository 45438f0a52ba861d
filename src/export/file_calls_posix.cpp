/*
 * Shared POSIX helpers: one decides whether a symbolic link may be followed, the other writes a
 * whole buffer to a descriptor.
 */
#include "export/file_calls_posix.h"

#include <unistd.h>

#include <cerrno>

namespace kavuro {

bool MayFollowLink(const std::filesystem::path& link, const struct stat& linkStatus) {
    const std::filesystem::path folder =
        link.has_parent_path() ? link.parent_path() : std::filesystem::path(".");
    struct stat folderStatus {};
    // A folder whose status cannot be read refuses the link rather than letting it be followed
    // unchecked.
    if (::stat(folder.c_str(), &folderStatus) != 0) {
        return false;
    }
    const bool shared =
        (folderStatus.st_mode & S_ISVTX) != 0 && (folderStatus.st_mode & S_IWOTH) != 0;
    return !shared || linkStatus.st_uid == ::geteuid() || linkStatus.st_uid == folderStatus.st_uid;
}

std::error_code WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return {errno, std::generic_category()};
        }
        // write may take fewer bytes than offered, and the rest is sent on the next round: 10
        // bytes may go as 4 and then 6.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

}  // namespace kavuro
