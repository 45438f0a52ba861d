/*
 * Translates Windows error numbers into portable std::errc codes and sorts an error code into the
 * FileError kinds. ClassifyFileError first passes a system_category code through FromWindowsError,
 * so a raw GetLastError number and an already translated code end in the same kind.
 */
#include <windows.h>

#include "export/file_error.h"
#include "export/windows_error.h"

namespace kavuro {

std::error_code FromWindowsError(unsigned long error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return std::make_error_code(std::errc::no_such_file_or_directory);
        case ERROR_ACCESS_DENIED:
        // A file held open or locked elsewhere is reported as a permission failure.
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return std::make_error_code(std::errc::permission_denied);
        case ERROR_WRITE_PROTECT:
            return std::make_error_code(std::errc::read_only_file_system);
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return std::make_error_code(std::errc::file_exists);
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return std::make_error_code(std::errc::no_space_on_device);
        case ERROR_FILENAME_EXCED_RANGE:
            return std::make_error_code(std::errc::filename_too_long);
        case ERROR_DIRECTORY:
            return std::make_error_code(std::errc::not_a_directory);
        // ClassifyFileError has no case for invalid_argument, so an invalid name ends as Other.
        case ERROR_INVALID_NAME:
            return std::make_error_code(std::errc::invalid_argument);
        default:
            // An unlisted number stays in system_category, and ClassifyFileError's pass through
            // here gives the same code back; that code is not generic, so it becomes Other.
            return {static_cast<int>(error), std::system_category()};
    }
}

FileError ClassifyFileError(std::error_code error) {
    if (error.category() == std::system_category()) {
        error = FromWindowsError(static_cast<unsigned long>(error.value()));
    }
    if (error.category() != std::generic_category()) {
        return FileError::Other;
    }
    switch (static_cast<std::errc>(error.value())) {
        case std::errc::no_such_file_or_directory:
            return FileError::FolderMissing;
        case std::errc::not_a_directory:
            return FileError::NotAFolder;
        case std::errc::permission_denied:
        // No Windows number maps to operation_not_permitted here, so this case is reached only by
        // a code that was generic already.
        case std::errc::operation_not_permitted:
            return FileError::NoPermission;
        case std::errc::read_only_file_system:
            return FileError::ReadOnly;
        case std::errc::no_space_on_device:
            return FileError::DiskFull;
        case std::errc::is_a_directory:
            return FileError::IsAFolder;
        case std::errc::filename_too_long:
            return FileError::NameTooLong;
        default:
            return FileError::Other;
    }
}

}  // namespace kavuro
