// The whole-or-nothing file on Windows: the temporary file is written in binary through
// its handle, flushed with FlushFileBuffers and moved over the name with ReplaceFileW
// (which keeps the replaced file's attributes and security) or, for a new file,
// MoveFileExW(REPLACE_EXISTING | WRITE_THROUGH). Paths are wide throughout, so a folder
// named in any script can be written.
#include <windows.h>

#include <mutex>
#include <random>
#include <string>
#include <utility>

#include "export/atomic_file.h"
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

fs::path TemporaryName(const fs::path& folder) {
    static thread_local std::mt19937 random(std::random_device{}());
    constexpr std::wstring_view kLetters = L"abcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    std::wstring name = L".kavuro-";
    for (int i = 0; i < 10; ++i) {
        name += kLetters[pick(random)];
    }
    return folder / name;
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

    std::mutex mutex;   // between the owner's Commit and Abandon and Revoke
    fs::path tempPath;  // empty once removed or moved
    bool revoked = false;

    void RemoveTemporaryFile() {
        const std::lock_guard lock(mutex);
        if (!tempPath.empty()) {
            DeleteFileW(tempPath.c_str());  // still open: gone once the handle closes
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
    p.revoked = false;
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
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return std::make_error_code(std::errc::is_a_directory);
    }
    if (const HANDLE device = OpenIfNotAFile(target)) {
        p.handle = device;
        p.direct = true;
        return {};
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
        fs::path candidate = TemporaryName(FolderOf(target));
        const HANDLE handle = CreateFileW(candidate.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE,
                                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            p.handle = handle;
            const std::lock_guard lock(p.mutex);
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
    const HANDLE handle = platform_->handle;
    if (handle == nullptr) {
        return std::make_error_code(std::errc::bad_file_descriptor);
    }
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr)) {
            return LastError();
        }
        bytes.remove_prefix(written);
    }
    return {};
}

std::error_code AtomicFile::Commit() {
    Platform& p = *platform_;
    if (p.handle == nullptr) {
        return std::make_error_code(std::errc::bad_file_descriptor);
    }
    if (p.direct) {
        return CloseHandle(std::exchange(p.handle, nullptr)) ? std::error_code() : LastError();
    }
    if (!FlushFileBuffers(p.handle)) {
        return LastError();
    }
    if (!CloseHandle(std::exchange(p.handle, nullptr))) {
        return LastError();
    }
    const std::lock_guard lock(p.mutex);
    if (p.revoked) {
        return std::make_error_code(std::errc::operation_canceled);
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
    if (p.handle != nullptr) {
        CloseHandle(std::exchange(p.handle, nullptr));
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
