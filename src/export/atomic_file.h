// Writing a file whole or not at all: the bytes go to a temporary file beside it, which
// replaces the name only once everything is on disk. A failed, cancelled or interrupted
// write leaves no half file and the file it would replace as it was.
//
// What is written where:
// - a regular file (or none yet) is replaced whole, keeping its owner, group, mode and
//   extended attributes (ACLs among them) as far as the user may set them; the
//   temporary file is never readable by more people than the file it replaces;
// - a symbolic link is followed, link by link, and the file it ends at is replaced (or
//   created, for a dangling link); the link stays a link. A link in a sticky folder that
//   anyone may write (/tmp) is followed only when the user or the folder's owner owns
//   it, as the kernel's protected_symlinks rule has it; otherwise refused;
// - a FIFO, a device or a terminal is written into directly, as the shell's ">" does;
// - a folder, a file the user may not write or that nobody may (0444, root included)
//   and a file with other hard links (which a replacement would split) are refused
//   before any work is done.
//
// Each platform gives its own AtomicFile (atomic_file_posix.cpp, atomic_file_windows.cpp);
// the promises below hold on every one.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace kavuro {

// Refusals that no system error names.
enum class AtomicFileRefusal {
    SharedFolderLink = 1,  // a link another user planted in a sticky, world-writable folder
    OtherHardLinks,        // replacing the file would split it from its other names
};
const std::error_category& AtomicFileCategory();
std::error_code make_error_code(AtomicFileRefusal refusal);

class AtomicFile {
public:
    AtomicFile();
    // Removes the temporary file unless Commit succeeded.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file in path's folder, so that a folder that cannot be written
    // shows before any work is done. A folder is refused (is_a_directory).
    std::error_code Open(const std::filesystem::path& path);
    // Adds bytes to the temporary file.
    std::error_code Write(std::string_view bytes);
    // Puts everything on disk and lets the temporary file replace path. A replaced file's
    // permissions carry over; a new file gets the usual ones.
    std::error_code Commit();
    // Removes the temporary file; path is untouched.
    void Abandon();
    // Removes the temporary file from another thread, while the owner's thread may be in
    // Open, Write or Commit; from then on Open and a Commit that has not replaced the file
    // yet fail (operation_canceled). For a program that must end now.
    void Revoke();

private:
    struct Platform;
    std::unique_ptr<Platform> platform_;
};

// Open, Write and Commit in one.
std::error_code WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// A fresh random name of our own for a temporary file beside a target: short, so that a
// name the file system takes for the target always leaves room for it, and beginning with
// a dot, so that listings pass it by.
std::string TemporaryFileName();

}  // namespace kavuro

template <>
struct std::is_error_code_enum<kavuro::AtomicFileRefusal> : std::true_type {};
