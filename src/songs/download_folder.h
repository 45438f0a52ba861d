// The folder a download writes into, held for the length of the run: every file is opened,
// renamed, replaced and removed by its name in the folder, and nothing planted under a name
// (a link, a FIFO, a socket, a device, a folder) leads a write out of it or makes it wait.
//
// - The folder is held open: on POSIX every operation is relative to its descriptor, so
//   renaming the folder or putting a link in its place mid-run changes nothing; on Windows
//   its handle keeps it from being renamed or removed.
// - A name is a file name in the folder, never a path: it must be one that SafeFileName
//   leaves as it is (valid UTF-8, no separator, no ':', no control character, no trailing
//   dot or space, no device name, short enough), which also rules out "." and "..".
// - A link under a name is never followed, and a FIFO, a socket, a device or a folder is
//   never opened for what it is: each is refused with its own error (FolderRefusal). A file
//   with other hard links is read but never written.
// - One run per folder: `.kavuro-lock` is taken without waiting when the folder is opened;
//   a second DownloadFolder on it, in this process or another, is refused (Busy); a file
//   system that keeps no locks is used unlocked. Creating the lock is what shows the
//   folder can be written: one that cannot fails at Open.
// - On Windows, files whose names begin with a dot (the record, the lock, temporary files)
//   are created hidden, as they are on Linux.
//
// Once open, a DownloadFolder may be used from several threads at once. Each platform has
// its own half (download_folder_posix.cpp, download_folder_windows.cpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace kavuro {

inline constexpr std::string_view kFolderLockName = ".kavuro-lock";

// Why a name in the folder was refused; system errors (std::errc) say the rest.
enum class FolderRefusal {
    IsALink = 1,      // a symbolic link (or another reparse point), which is never followed
    IsAFolder,        // a folder where a file was expected
    NotARegularFile,  // a FIFO, a socket or a device
    OtherHardLinks,   // writing to it would change the file under its other names too
    NotAFileName,     // a path, "." or "..", or a name not safe on both systems
    Busy,             // another download holds the folder
};
const std::error_category& FolderRefusalCategory();
std::error_code make_error_code(FolderRefusal refusal);

enum class FileMode {
    Read,              // an existing file
    Append,            // created when missing, written at its end
    CreateOrTruncate,  // created when missing, emptied when there
    CreateNew,         // created; refused when the name is taken (file_exists, or its kind)
};

// What is under a name, seen without following it.
struct FolderEntry {
    enum class Kind { None, Regular, Link, Folder, Other };
    Kind kind = Kind::None;
    std::uint64_t size = 0;  // a regular file's
    std::error_code error;   // when the name could not be looked at (kind None)
};

class DownloadFolder;

// A file opened in a DownloadFolder. Closed when it goes.
class FolderFile {
public:
    FolderFile();
    ~FolderFile();
    FolderFile(FolderFile&& other) noexcept;
    FolderFile& operator=(FolderFile&& other) noexcept;
    FolderFile(const FolderFile&) = delete;
    FolderFile& operator=(const FolderFile&) = delete;

    bool IsOpen() const;
    // Writes every byte, or says why not.
    std::error_code Write(std::string_view bytes);
    // Reads up to buffer.size() bytes into buffer; got is 0 at the end of the file.
    std::error_code Read(std::span<char> buffer, std::size_t& got);
    std::error_code Size(std::uint64_t& size) const;
    // Closes it, with the error a late write reports (a full disk over the network).
    std::error_code Close();

private:
    friend class DownloadFolder;
    struct Platform;
    std::unique_ptr<Platform> platform_;
};

class DownloadFolder {
public:
    DownloadFolder();
    // Releases the lock.
    ~DownloadFolder();
    DownloadFolder(const DownloadFolder&) = delete;
    DownloadFolder& operator=(const DownloadFolder&) = delete;

    // Holds folder and takes its lock. The folder must exist and be a folder; a link to
    // one is followed under the rule of links in sticky, world-writable folders (a link
    // another user planted there is refused, AtomicFileRefusal::SharedFolderLink). A
    // FolderRefusal from Open is about the lock's file; Busy when another run holds it.
    std::error_code Open(const std::filesystem::path& folder);
    bool IsOpen() const;
    // The folder as given to Open.
    const std::filesystem::path& Path() const;
    // Releases the lock and the folder; files opened in it stay open.
    void Close();

    std::error_code OpenFile(std::string_view name, FileMode mode, FolderFile& file) const;
    // Renames a regular file; never replaces what is under to (file_exists, or its kind).
    std::error_code Rename(std::string_view from, std::string_view to) const;
    // Puts bytes under name whole or not at all, through a temporary file that replaces
    // it once on disk. Refused when name is anything but a regular file (or nothing), has
    // other hard links or is read-only; a replaced file's permissions carry over.
    std::error_code ReplaceWhole(std::string_view name, std::string_view bytes) const;
    // Removes a regular file, or a link itself (never what it points at).
    std::error_code Remove(std::string_view name) const;
    FolderEntry Look(std::string_view name) const;
    // Marks a saved file as come from the internet at address, as browsers do: the
    // "Zone.Identifier" stream on Windows (not_supported where the volume has no streams),
    // the "user.xdg.origin.url" attribute on Linux (nothing where the file system keeps
    // none). An address with a line break or NUL is left out. A failure is harmless.
    std::error_code MarkFromInternet(std::string_view name, std::string_view address) const;

private:
    // Why name cannot be used now: not a name the folder takes, or the folder not held.
    std::error_code Usable(std::string_view name) const;

    struct Platform;
    std::unique_ptr<Platform> platform_;
};

// Whether name is one the folder takes (see above).
bool IsFolderFileName(std::string_view name);

// The key under which a name is one file in the folder: on Windows names that differ only
// in case are one (the system's upper case), on POSIX the name itself.
std::string FileNameKey(std::string_view name);

}  // namespace kavuro

template <>
struct std::is_error_code_enum<kavuro::FolderRefusal> : std::true_type {};
