// The download folder on Windows: the folder's handle is held without FILE_SHARE_DELETE,
// so that it cannot be renamed or removed mid-run; a name is opened with
// FILE_FLAG_OPEN_REPARSE_POINT and kept only when its handle is a plain disk file; the
// lock is `.kavuro-lock` opened with no sharing at all and deleted on close. Paths are wide
// throughout.
//
// Wine (8) is not Windows here: a Unix link to a file looks like the file itself, one to
// nothing looks like nothing (though the name is taken), one to a folder is a reparse
// point by its attributes but not by its handle; a FIFO is a pipe by its handle.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "export/atomic_file.h"
#include "export/windows_error.h"
#include "songs/download_folder.h"
#include "songs/song_file_name.h"

namespace kavuro {
namespace fs = std::filesystem;

namespace {

constexpr int kTemporaryNameTries = 100;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using OwnedHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

OwnedHandle Owned(HANDLE handle) {
    return OwnedHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

std::error_code LastError() {
    return FromWindowsError(GetLastError());
}

bool IsMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Names that begin with a dot are Kavuro's own (the record, the lock, temporary files):
// hidden, as they are on Linux.
DWORD CreationAttributes(std::string_view name) {
    return name.starts_with('.') ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL;
}

// What a handle is: a refusal unless a plain disk file (for writing, with one name only).
std::error_code HandleRefusal(HANDLE handle, bool writing) {
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        return FolderRefusal::NotARegularFile;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information)) {
        return LastError();
    }
    if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        return FolderRefusal::IsALink;
    }
    if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        return FolderRefusal::IsAFolder;
    }
    if (writing && information.nNumberOfLinks > 1) {
        return FolderRefusal::OtherHardLinks;
    }
    return {};
}

struct Seen {
    FolderEntry entry;
    DWORD links = 0;
    bool readOnly = false;
};

// What is under path, without following it.
Seen LookAt(const fs::path& path) {
    Seen seen;
    // Wine shows a Unix link to a folder as a reparse point here, and nowhere else.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        seen.entry.kind = FolderEntry::Kind::Link;
        return seen;
    }
    const OwnedHandle handle =
        Owned(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) {
        const DWORD error = GetLastError();
        if (!IsMissing(error)) {
            seen.entry.error = FromWindowsError(error);
        }
        return seen;
    }
    if (GetFileType(handle.get()) != FILE_TYPE_DISK) {
        seen.entry.kind = FolderEntry::Kind::Other;
        return seen;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle.get(), &information)) {
        seen.entry.error = LastError();
        return seen;
    }
    if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        seen.entry.kind = FolderEntry::Kind::Link;
    } else if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        seen.entry.kind = FolderEntry::Kind::Folder;
    } else {
        seen.entry.kind = FolderEntry::Kind::Regular;
        seen.entry.size =
            (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
        seen.links = information.nNumberOfLinks;
        seen.readOnly = information.dwFileAttributes & FILE_ATTRIBUTE_READONLY;
    }
    return seen;
}

std::error_code KindRefusal(FolderEntry::Kind kind) {
    switch (kind) {
        case FolderEntry::Kind::Link:
            return FolderRefusal::IsALink;
        case FolderEntry::Kind::Folder:
            return FolderRefusal::IsAFolder;
        case FolderEntry::Kind::Other:
            return FolderRefusal::NotARegularFile;
        case FolderEntry::Kind::None:
        case FolderEntry::Kind::Regular:
            break;
    }
    return {};
}

// Why a name cannot be created: what is under it, when it is no regular file.
std::error_code Taken(const fs::path& path) {
    if (std::error_code refusal = KindRefusal(LookAt(path).entry.kind)) {
        return refusal;
    }
    return std::make_error_code(std::errc::file_exists);
}

// A regular file, or why not (missing included).
std::error_code RegularFile(const Seen& seen) {
    if (seen.entry.error) {
        return seen.entry.error;
    }
    if (seen.entry.kind == FolderEntry::Kind::None) {
        return std::make_error_code(std::errc::no_such_file_or_directory);
    }
    return KindRefusal(seen.entry.kind);
}

// Opens path; disposition OPEN_ALWAYS creates it where nothing is, but never through a
// name that only seems free: Wine, asked to open "always" a Unix link to nothing, creates
// the file it points at, outside the folder. Such a name (taken, yet nothing there to
// open) fails with ERROR_CANT_RESOLVE_FILENAME, as a loop of links does on Windows.
DWORD OpenName(const fs::path& path, DWORD access, DWORD share, DWORD flags, DWORD disposition,
               OwnedHandle& handle) {
    const auto open = [&](DWORD how) {
        handle = Owned(CreateFileW(path.c_str(), access, share, nullptr, how, flags, nullptr));
        return handle ? ERROR_SUCCESS : GetLastError();
    };
    if (disposition != OPEN_ALWAYS) {
        return open(disposition);
    }
    const DWORD created = open(CREATE_NEW);
    if (created != ERROR_FILE_EXISTS) {
        return created;
    }
    const DWORD opened = open(OPEN_EXISTING);
    return IsMissing(opened) ? ERROR_CANT_RESOLVE_FILENAME : opened;
}

// Why OpenName failed, in the folder's terms.
std::error_code NameError(const fs::path& path, DWORD error) {
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
        return Taken(path);
    }
    if (error == ERROR_CANT_RESOLVE_FILENAME) {
        return FolderRefusal::IsALink;
    }
    if (std::error_code refusal = KindRefusal(LookAt(path).entry.kind)) {
        return refusal;  // put under the name since it was looked at
    }
    return FromWindowsError(error);
}

std::error_code WriteAll(HANDLE handle, std::string_view bytes) {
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

}  // namespace

struct FolderFile::Platform {
    OwnedHandle handle;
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
    return WriteAll(platform_->handle.get(), bytes);
}

std::error_code FolderFile::Read(std::span<char> buffer, std::size_t& got) {
    got = 0;
    if (!platform_) {
        return std::make_error_code(std::errc::bad_file_descriptor);
    }
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
    DWORD read = 0;
    if (!ReadFile(platform_->handle.get(), buffer.data(), wanted, &read, nullptr)) {
        return LastError();
    }
    got = read;
    return {};
}

std::error_code FolderFile::Size(std::uint64_t& size) const {
    if (!platform_) {
        return std::make_error_code(std::errc::bad_file_descriptor);
    }
    LARGE_INTEGER value{};
    if (!GetFileSizeEx(platform_->handle.get(), &value)) {
        return LastError();
    }
    size = static_cast<std::uint64_t>(value.QuadPart);
    return {};
}

std::error_code FolderFile::Close() {
    if (!platform_) {
        return {};
    }
    const HANDLE handle = platform_->handle.release();
    platform_.reset();
    return CloseHandle(handle) ? std::error_code() : LastError();
}

struct DownloadFolder::Platform {
    fs::path path;
    OwnedHandle folder;
    OwnedHandle lock;

    fs::path In(std::string_view name) const { return FileInFolder(path, std::string(name)); }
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
    OwnedHandle held = Owned(CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!held) {
        return LastError();
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(held.get(), &information)) {
        return LastError();
    }
    if (!(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return std::make_error_code(std::errc::not_a_directory);
    }
    p.path = folder;
    const fs::path lockPath = p.In(kFolderLockName);
    if (std::error_code refusal = KindRefusal(LookAt(lockPath).entry.kind)) {
        p.path.clear();
        return refusal;
    }
    // No sharing: a second open, from any process, fails at once; the file goes with the
    // handle, however the process ends.
    OwnedHandle lock;
    if (const DWORD error = OpenName(
            lockPath, GENERIC_READ | GENERIC_WRITE | DELETE, 0,
            FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT,
            OPEN_ALWAYS, lock)) {
        p.path.clear();
        return error == ERROR_SHARING_VIOLATION ? make_error_code(FolderRefusal::Busy)
                                                : NameError(lockPath, error);
    }
    if (std::error_code refusal = HandleRefusal(lock.get(), false)) {
        p.path.clear();
        return refusal;
    }
    p.folder = std::move(held);
    p.lock = std::move(lock);
    return {};
}

bool DownloadFolder::IsOpen() const {
    return platform_->folder != nullptr;
}

const fs::path& DownloadFolder::Path() const {
    return platform_->path;
}

void DownloadFolder::Close() {
    Platform& p = *platform_;
    p.lock.reset();
    p.folder.reset();
    p.path.clear();
}

std::error_code DownloadFolder::OpenFile(std::string_view name, FileMode mode,
                                         FolderFile& file) const {
    file.Close();
    if (std::error_code error = Usable(name)) {
        return error;
    }
    const fs::path path = platform_->In(name);
    const Seen seen = LookAt(path);
    if (seen.entry.error) {
        return seen.entry.error;
    }
    if (std::error_code refusal = KindRefusal(seen.entry.kind)) {
        return refusal;
    }
    if (mode == FileMode::CreateNew && seen.entry.kind != FolderEntry::Kind::None) {
        return std::make_error_code(std::errc::file_exists);
    }
    const bool writing = mode != FileMode::Read;
    DWORD disposition = OPEN_EXISTING;
    if (mode == FileMode::CreateNew) {
        disposition = CREATE_NEW;
    } else if (writing) {
        disposition = OPEN_ALWAYS;  // emptied once it is known to be ours to empty
    }
    OwnedHandle handle;
    if (const DWORD error = OpenName(
            path, writing ? GENERIC_WRITE | FILE_READ_ATTRIBUTES : GENERIC_READ,
            writing ? FILE_SHARE_READ | FILE_SHARE_DELETE : kShareAll,
            CreationAttributes(name) | FILE_FLAG_OPEN_REPARSE_POINT, disposition, handle)) {
        return NameError(path, error);
    }
    if (std::error_code refusal = HandleRefusal(handle.get(), writing)) {
        return refusal;
    }
    if (mode == FileMode::Append && !SetFilePointerEx(handle.get(), {}, nullptr, FILE_END)) {
        return LastError();
    }
    if (mode == FileMode::CreateOrTruncate && !SetEndOfFile(handle.get())) {
        return LastError();
    }
    file.platform_ = std::make_unique<FolderFile::Platform>();
    file.platform_->handle = std::move(handle);
    return {};
}

std::error_code DownloadFolder::Rename(std::string_view from, std::string_view to) const {
    if (std::error_code error = Usable(from)) {
        return error;
    }
    if (std::error_code error = Usable(to)) {
        return error;
    }
    const fs::path source = platform_->In(from);
    const fs::path target = platform_->In(to);
    if (std::error_code error = RegularFile(LookAt(source))) {
        return error;
    }
    // Without MOVEFILE_REPLACE_EXISTING nothing under the target's name is replaced.
    if (!MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
            return Taken(target);
        }
        return FromWindowsError(error);
    }
    return {};
}

std::error_code DownloadFolder::ReplaceWhole(std::string_view name, std::string_view bytes) const {
    if (std::error_code error = Usable(name)) {
        return error;
    }
    const fs::path target = platform_->In(name);
    const Seen seen = LookAt(target);
    if (seen.entry.error) {
        return seen.entry.error;
    }
    if (std::error_code refusal = KindRefusal(seen.entry.kind)) {
        return refusal;
    }
    if (seen.links > 1) {
        return FolderRefusal::OtherHardLinks;
    }
    // Read-only says "keep me", as it does to -o (and Wine would replace it regardless).
    if (seen.readOnly) {
        return std::make_error_code(std::errc::permission_denied);
    }
    fs::path temporary;
    OwnedHandle handle;
    for (int attempt = 0; !handle && attempt < kTemporaryNameTries; ++attempt) {
        temporary = platform_->In(TemporaryFileName());
        handle = Owned(CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                   CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!handle && GetLastError() != ERROR_FILE_EXISTS) {
            return LastError();
        }
    }
    if (!handle) {
        return std::make_error_code(std::errc::file_exists);
    }
    std::error_code error = WriteAll(handle.get(), bytes);
    if (!error && !FlushFileBuffers(handle.get())) {
        error = LastError();
    }
    if (!CloseHandle(handle.release()) && !error) {
        error = LastError();
    }
    // ReplaceFileW keeps the replaced file's attributes and security.
    const bool replacing = seen.entry.kind == FolderEntry::Kind::Regular;
    if (!error &&
        !(replacing && ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                                    REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) &&
        !MoveFileExW(temporary.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = LastError();
    }
    if (error) {
        DeleteFileW(temporary.c_str());
    }
    return error;
}

std::error_code DownloadFolder::Remove(std::string_view name) const {
    if (std::error_code error = Usable(name)) {
        return error;
    }
    const fs::path path = platform_->In(name);
    const Seen seen = LookAt(path);
    if (seen.entry.kind != FolderEntry::Kind::Link) {
        if (std::error_code error = RegularFile(seen)) {
            return error;
        }
        return DeleteFileW(path.c_str()) ? std::error_code() : LastError();
    }
    // The link itself, through a handle that is the link: Wine's handle is the folder a
    // Unix link points at, and deleting through it would remove that folder.
    const OwnedHandle link = Owned(
        CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!link) {
        return LastError();
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(link.get(), &information)) {
        return LastError();
    }
    if (!(information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return FolderRefusal::IsALink;
    }
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (!SetFileInformationByHandle(link.get(), FileDispositionInfo, &disposition,
                                    sizeof disposition)) {
        return LastError();
    }
    return {};
}

FolderEntry DownloadFolder::Look(std::string_view name) const {
    if (std::error_code error = Usable(name)) {
        return FolderEntry{.error = error};
    }
    return LookAt(platform_->In(name)).entry;
}

std::error_code DownloadFolder::MarkFromInternet(std::string_view name,
                                                 std::string_view address) const {
    if (std::error_code error = Usable(name)) {
        return error;
    }
    const fs::path path = platform_->In(name);
    const Seen seen = LookAt(path);
    if (std::error_code error = RegularFile(seen)) {
        return error;
    }
    // A stream belongs to the file, not the name: one with other names is left alone.
    if (seen.links > 1) {
        return FolderRefusal::OtherHardLinks;
    }
    // Where the volume keeps no streams (FAT, Wine), "name:Zone.Identifier" would be
    // refused or, worse, become a file of that name beside the song.
    DWORD volumeFlags = 0;
    if (!GetVolumeInformationByHandleW(platform_->folder.get(), nullptr, 0, nullptr, nullptr,
                                       &volumeFlags, nullptr, 0)) {
        return LastError();
    }
    if (!(volumeFlags & FILE_NAMED_STREAMS)) {
        return std::make_error_code(std::errc::not_supported);
    }
    std::string zone = "[ZoneTransfer]\r\nZoneId=3\r\n";
    if (!address.empty() && address.find_first_of(std::string_view("\r\n\0", 3)) == address.npos) {
        zone.append("HostUrl=").append(address).append("\r\n");
    }
    const fs::path stream = path.native() + L":Zone.Identifier";
    const OwnedHandle handle = Owned(CreateFileW(stream.c_str(), GENERIC_WRITE, 0, nullptr,
                                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) {
        return LastError();
    }
    return WriteAll(handle.get(), zone);
}

std::string FileNameKey(std::string_view name) {
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(),
                                         static_cast<int>(name.size()), nullptr, 0);
    if (size <= 0) {
        return std::string(name);  // no name the folder takes: compared as it is
    }
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), static_cast<int>(name.size()),
                        wide.data(), size);
    // The system's upper case, the same in every locale, as the file system compares.
    std::wstring upper(wide.size(), L'\0');
    const int upperSize =
        LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), size, upper.data(),
                      static_cast<int>(upper.size()), nullptr, nullptr, 0);
    if (upperSize <= 0) {
        return std::string(name);
    }
    upper.resize(static_cast<std::size_t>(upperSize));
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, upper.data(), upperSize, nullptr, 0, nullptr, nullptr);
    std::string key(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, upper.data(), upperSize, key.data(), bytes, nullptr, nullptr);
    return key;
}

}  // namespace kavuro
