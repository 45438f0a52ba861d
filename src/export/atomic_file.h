// Writing a file whole or not at all: the bytes go to a temporary file beside it, which
// replaces the name only once everything is on disk. A failed, cancelled or interrupted
// write leaves no half file and the file it would replace as it was.
//
// Each platform gives its own AtomicFile (atomic_file_posix.cpp, atomic_file_windows.cpp);
// the promises below hold on every one.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

namespace kavuro {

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

private:
    struct Platform;
    std::unique_ptr<Platform> platform_;
};

// Open, Write and Commit in one.
std::error_code WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace kavuro
