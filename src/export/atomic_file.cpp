#include "export/atomic_file.h"

namespace kavuro {

std::error_code WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    AtomicFile file;
    if (std::error_code error = file.Open(path)) {
        return error;
    }
    if (std::error_code error = file.Write(bytes)) {
        return error;
    }
    return file.Commit();
}

}  // namespace kavuro
