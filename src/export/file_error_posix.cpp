/*
 * Sorts an errno-valued error code into the FileError kinds, with each kind gathering the errno
 * values a user would fix the same way.
 */
#include <cerrno>

#include "export/file_error.h"

namespace kavuro {

FileError ClassifyFileError(std::error_code error) {
    // On POSIX both categories carry errno values, so a code of any other category goes to Other
    // without its number being looked at.
    if (error.category() != std::generic_category() && error.category() != std::system_category()) {
        return FileError::Other;
    }
    switch (error.value()) {
        case ENOENT:
            return FileError::FolderMissing;
        case ENOTDIR:
            return FileError::NotAFolder;
        case EACCES:
        case EPERM:
            return FileError::NoPermission;
        case EROFS:
            return FileError::ReadOnly;
        case ENOSPC:
        case EDQUOT:
            return FileError::DiskFull;
        case EISDIR:
            return FileError::IsAFolder;
        case ENAMETOOLONG:
            return FileError::NameTooLong;
        default:
            return FileError::Other;
    }
}

}  // namespace kavuro
