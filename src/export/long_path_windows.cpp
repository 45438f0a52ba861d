/*
 * Reads a path against the process's current folder; a failed read leaves relative paths
 * unchanged.
 */
#include "export/long_path.h"

namespace kavuro {

std::filesystem::path LongPath(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    return LongPathForWindows(path.wstring(), current.wstring());
}

}  // namespace kavuro
