// Whole-or-nothing files on Windows: the temporary file is written in binary, flushed with
// FlushFileBuffers and moved over the name with ReplaceFileW (which keeps the replaced
// file's attributes and security) or, for a new file, MoveFileExW. Paths are wide, so a
// folder named in any script can be written; the narrow path is UTF-8.
#include <windows.h>

#include <io.h>

#include <fcntl.h>

#include <filesystem>
#include <random>
#include <string>

#include "export/atomic_file.h"

namespace kavuro {
namespace {

namespace fs = std::filesystem;

std::error_code FromWindowsError(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
            return std::make_error_code(std::errc::no_such_file_or_directory);
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return std::make_error_code(std::errc::permission_denied);
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return std::make_error_code(std::errc::file_exists);
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return std::make_error_code(std::errc::no_space_on_device);
        case ERROR_FILENAME_EXCED_RANGE:
            return std::make_error_code(std::errc::filename_too_long);
        case ERROR_INVALID_NAME:
        case ERROR_DIRECTORY:
            return std::make_error_code(std::errc::invalid_argument);
        default:
            return std::make_error_code(std::errc::io_error);
    }
}

std::error_code LastError() {
    return FromWindowsError(GetLastError());
}

fs::path FromUtf8(const std::string& path) {
    return fs::path(std::u8string(path.begin(), path.end()));
}

std::string ToUtf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

DWORD AttributesOf(const fs::path& path) {
    return GetFileAttributesW(path.c_str());
}

bool IsFolder(const fs::path& path) {
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Windows says "path not found" when a folder on the way is a file; a user is told what
// Linux tells: that it is not a folder.
std::error_code WhyFolderIsMissing(const fs::path& folder) {
    for (fs::path step = folder; !step.empty() && step != step.root_path();
         step = step.parent_path()) {
        const DWORD attributes = AttributesOf(step);
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            return (attributes & FILE_ATTRIBUTE_DIRECTORY)
                       ? std::make_error_code(std::errc::no_such_file_or_directory)
                       : std::make_error_code(std::errc::not_a_directory);
        }
        if (step == step.parent_path()) {
            break;
        }
    }
    return std::make_error_code(std::errc::no_such_file_or_directory);
}

HANDLE HandleOf(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

}  // namespace

std::error_code AtomicFile::Open(const std::string& path) {
    Abandon();
    if (path.empty()) {
        return std::make_error_code(std::errc::no_such_file_or_directory);
    }
    if (path.back() == '/' || path.back() == '\\') {
        return std::make_error_code(std::errc::is_a_directory);
    }
    const fs::path target = FromUtf8(path);
    path_ = path;
    if (IsFolder(target)) {
        return std::make_error_code(std::errc::is_a_directory);
    }
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(L".");

    std::random_device seed;
    std::mt19937 random(seed());
    constexpr std::wstring_view kLetters = L"abcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::wstring name = L"." + target.filename().wstring() + L".tmp";
        for (int i = 0; i < 8; ++i) {
            name += kLetters[pick(random)];
        }
        const fs::path candidate = folder / name;
        const HANDLE handle = CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_WRONLY);
            if (fd_ < 0) {
                CloseHandle(handle);
                DeleteFileW(candidate.c_str());
                return std::make_error_code(std::errc::too_many_files_open);
            }
            tempPath_ = ToUtf8(candidate);
            return {};
        }
        const DWORD error = GetLastError();
        if (error == ERROR_PATH_NOT_FOUND) {
            return WhyFolderIsMissing(folder);
        }
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            return FromWindowsError(error);
        }
    }
    return std::make_error_code(std::errc::file_exists);
}

std::error_code AtomicFile::Write(std::string_view bytes) {
    if (fd_ < 0) {
        return std::make_error_code(std::errc::bad_file_descriptor);
    }
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(HandleOf(fd_), bytes.data(), chunk, &written, nullptr)) {
            return LastError();
        }
        bytes.remove_prefix(written);
    }
    return {};
}

std::error_code AtomicFile::Commit() {
    if (fd_ < 0) {
        return std::make_error_code(std::errc::bad_file_descriptor);
    }
    if (!FlushFileBuffers(HandleOf(fd_))) {
        return LastError();
    }
    const int fd = fd_;
    fd_ = -1;
    if (_close(fd) != 0) {
        return std::make_error_code(std::errc::io_error);
    }
    const fs::path temp = FromUtf8(tempPath_);
    const fs::path target = FromUtf8(path_);
    const DWORD attributes = AttributesOf(target);
    const bool replacing = attributes != INVALID_FILE_ATTRIBUTES;
    // Windows refuses to replace a read-only file where Linux replaces it and keeps its
    // mode; the attribute is lifted for the replacement and carried over, as the mode is.
    const bool readOnly = replacing && (attributes & FILE_ATTRIBUTE_READONLY);
    if (readOnly && !SetFileAttributesW(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
        return LastError();
    }
    if (!(replacing && ReplaceFileW(target.c_str(), temp.c_str(), nullptr,
                                    REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) &&
        !MoveFileExW(temp.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const std::error_code error = LastError();
        if (readOnly) {
            SetFileAttributesW(target.c_str(), attributes);
        }
        return error;
    }
    tempPath_.clear();
    if (readOnly) {
        SetFileAttributesW(target.c_str(), AttributesOf(target) | FILE_ATTRIBUTE_READONLY);
    }
    return {};
}

void AtomicFile::Abandon() {
    if (fd_ >= 0) {
        _close(fd_);
        fd_ = -1;
    }
    if (!tempPath_.empty()) {
        DeleteFileW(FromUtf8(tempPath_).c_str());
        tempPath_.clear();
    }
}

}  // namespace kavuro
