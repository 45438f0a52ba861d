/*
 * Elsewhere than Windows, a path of any length passes unchanged.
 */
#include "export/long_path.h"

namespace kavuro {

std::filesystem::path LongPath(const std::filesystem::path& path) {
    return path;
}

}  // namespace kavuro
