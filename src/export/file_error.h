// Why writing a file failed, in the few kinds a user can act on. The platform's error
// codes are sorted in file_error_posix.cpp (and its Windows twin); the words for each
// kind belong to whoever tells the user.
#pragma once

#include <system_error>

namespace kavuro {

enum class FileError {
    FolderMissing,  // a folder on the way does not exist
    NotAFolder,     // something on the way is a file
    NoPermission,
    ReadOnly,  // the file system is mounted read-only
    DiskFull,  // no space or over quota
    IsAFolder,
    NameTooLong,
    Other,  // anything else: the system's own wording says it best
};

FileError ClassifyFileError(std::error_code error);

}  // namespace kavuro
