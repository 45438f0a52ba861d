// The POSIX file calls that the whole-or-nothing file and the download folder share.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string_view>
#include <system_error>

namespace kavuro {

// When a symbolic link the user named may be followed: the kernel's protected_symlinks
// rule, applied by Kavuro itself, so that it holds where the kernel's setting is off.

// A link in a sticky, world-writable folder (/tmp) is followed only when the user or the
// folder's owner owns it; elsewhere, always. linkStatus is the link's own (lstat).
bool MayFollowLink(const std::filesystem::path& link, const struct stat& linkStatus);

// Writes every byte to fd, going on after a signal.
std::error_code WriteAll(int fd, std::string_view bytes);

}  // namespace kavuro
