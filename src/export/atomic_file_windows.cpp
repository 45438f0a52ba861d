// The whole-or-nothing file on Windows: the temporary file is written in binary through
// its handle, flushed with FlushFileBuffers and moved over the name with ReplaceFileW
// (which keeps the replaced file's attributes and security) or, for a new file,
// MoveFileExW(REPLACE_EXISTING | WRITE_THROUGH). Paths are wide throughout, so a folder
// named in any script can be written, and in the extended form where they are long.
#include <windows.h>

#include <mutex>
#include <string>
#include <utility>

#include "export/atomic_file.h"
#include "export/long_path.h"
#include "export/windows_error.h"

namespace kavuro {
namespace fs = std::filesystem;

namespace {

constexpr int kMaxLinks = 40;

std::error_code LastError() {
    return FromWindowsError(GetLastError());
}

fs::path FolderOf(const fs::path& path) {
    return path.has_parent_path() ? path.parent_path() : fs::path(L".");
}

// Windows says "path not found" when a folder on the way is a file; the user is told
// what Linux tells: that it is not a folder.
std::error_code WhyFolderIsMissing(const fs::path& folder) {
    for (fs::path step = folder; !step.empty(); step = step.parent_path()) {
        const DWORD attributes = GetFileAttributesW(step.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            return std::make_error_code((attributes & FILE_ATTRIBUTE_DIRECTORY)
                                            ? std::errc::no_such_file_or_directory
                                            : std::errc::not_a_directory);
        }
        if (step == step.parent_path()) {
            break;
        }
    }
    return std::make_error_code(std::errc::no_such_file_or_directory);
}

// A console, NUL or a pipe is written into as it is, as cmd's ">" does; nothing when
// path is no such thing (or not there).
HANDLE OpenIfNotAFile(const fs::path& path) {
    const HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    if (GetFileType(handle) == FILE_TYPE_DISK) {
        CloseHandle(handle);
        return nullptr;
    }
    return handle;
}

std::size_t LinkCount(const fs::path& path) {
    const HANDLE handle =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return 1;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(handle, &information);
    CloseHandle(handle);
    return known ? information.nNumberOfLinks : 1;
}

}  // namespace

struct AtomicFile::Platform {
    fs::path target;  // the file replaced or created: never a link
    HANDLE handle = nullptr;
    bool direct = false;  // writing into a console, NUL or a pipe, with no temporary file

    // Between the owner's calls and Revoke. While the owner writes or flushes outside the
    // lock (busy), Revoke leaves the handle to it; otherwise Revoke closes the handle
    // itself, so that the temporary file's name goes at once (an open file's name stays
    // until its last handle closes).
    std::mutex mutex;
    fs::path tempPath;  // empty once removed or moved
    bool revoked = false;
    bool busy = false;

    void CloseLocked() {
        if (handle != nullptr) {
            CloseHandle(std::exchange(handle, nullptr));
        }
    }
    void RemoveTemporaryFileLocked() {
        if (!tempPath.empty()) {
            DeleteFileW(tempPath.c_str());
            tempPath.clear();
        }
    }
    // Begins work outside the lock; false (and nothing begun) once revoked.
    bool Begin() {
        const std::lock_guard lock(mutex);
        busy = !revoked;
        return busy;
    }
    // Ends it; false, with the file closed and removed, when revoked meanwhile.
    bool End() {
        const std::lock_guard lock(mutex);
        busy = false;
        if (revoked) {
            CloseLocked();
            RemoveTemporaryFileLocked();
        }
        return !revoked;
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
    fs::path target = path;
    std::error_code error;
    for (int links = 0; fs::is_symlink(fs::symlink_status(target, error)); ++links) {
        if (links == kMaxLinks) {
            return std::make_error_code(std::errc::too_many_symbolic_link_levels);
        }
        const fs::path next = fs::read_symlink(target, error);
        if (error) {
            return error;
        }
        target = FolderOf(target) / next;
    }
    // A device's name (NUL, CON) is a device only in the path's ordinary form.
    if (const HANDLE device = OpenIfNotAFile(target)) {
        const std::lock_guard lock(p.mutex);
        p.handle = device;
        p.direct = true;
        return {};
    }
    // From here on every call takes the path at any length, the temporary file's too.
    target = LongPath(target);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return std::make_error_code(std::errc::is_a_directory);
    }
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // Read-only says "keep me", as a file nobody may write does on Linux.
        if (attributes & FILE_ATTRIBUTE_READONLY) {
            return std::make_error_code(std::errc::permission_denied);
        }
        if (LinkCount(target) > 1) {
            return AtomicFileRefusal::OtherHardLinks;
        }
    }
    p.target = target;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = FolderOf(target) / TemporaryFileName();
        const HANDLE handle = CreateFileW(candidate.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE,
                                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            const std::lock_guard lock(p.mutex);
            if (p.revoked) {  // while the file was being created
                CloseHandle(handle);
                DeleteFileW(candidate.c_str());
                return std::make_error_code(std::errc::operation_canceled);
            }
            p.handle = handle;
            p.tempPath = std::move(candidate);
            return {};
        }
        const DWORD failure = GetLastError();
        if (failure == ERROR_PATH_NOT_FOUND) {
            return WhyFolderIsMissing(FolderOf(target));
        }
        if (failure != ERROR_FILE_EXISTS && failure != ERROR_ALREADY_EXISTS) {
            return FromWindowsError(failure);
        }
    }
    return std::make_error_code(std::errc::file_exists);
}

std::error_code AtomicFile::Write(std::string_view bytes) {
    Platform& p = *platform_;
    if (!p.Begin()) {
        return std::make_error_code(std::errc::operation_canceled);
    }
    std::error_code error;
    if (p.handle == nullptr) {
        error = std::make_error_code(std::errc::bad_file_descriptor);
    }
    while (!error && !bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(p.handle, bytes.data(), chunk, &written, nullptr)) {
            error = LastError();
        }
        bytes.remove_prefix(written);
    }
    if (!p.End()) {
        return std::make_error_code(std::errc::operation_canceled);
    }
    return error;
}

std::error_code AtomicFile::Commit() {
    Platform& p = *platform_;
    if (!p.Begin()) {
        return std::make_error_code(std::errc::operation_canceled);
    }
    if (p.handle == nullptr || p.direct) {
        const bool open = p.handle != nullptr;
        const bool closed = open && CloseHandle(std::exchange(p.handle, nullptr));
        const std::error_code closeError = closed ? std::error_code() : LastError();
        p.End();
        return open ? closeError : std::make_error_code(std::errc::bad_file_descriptor);
    }
    const bool flushed = FlushFileBuffers(p.handle);
    const std::error_code flushError = flushed ? std::error_code() : LastError();
    if (!p.End()) {
        return std::make_error_code(std::errc::operation_canceled);
    }
    if (flushError) {
        return flushError;
    }
    const std::lock_guard lock(p.mutex);
    if (p.revoked) {
        return std::make_error_code(std::errc::operation_canceled);
    }
    if (!CloseHandle(std::exchange(p.handle, nullptr))) {
        return LastError();
    }
    const bool replacing = GetFileAttributesW(p.target.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (!(replacing && ReplaceFileW(p.target.c_str(), p.tempPath.c_str(), nullptr,
                                    REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) &&
        !MoveFileExW(p.tempPath.c_str(), p.target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return LastError();
    }
    p.tempPath.clear();
    return {};
}

void AtomicFile::Abandon() {
    Platform& p = *platform_;
    const std::lock_guard lock(p.mutex);
    p.CloseLocked();
    p.RemoveTemporaryFileLocked();
}

void AtomicFile::Revoke() {
    Platform& p = *platform_;
    const std::lock_guard lock(p.mutex);
    p.revoked = true;
    if (!p.busy) {
        p.CloseLocked();
    }
    p.RemoveTemporaryFileLocked();
}

}  // namespace kavuro
