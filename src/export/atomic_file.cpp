// What writing a file whole takes on every system; atomic_file_posix.cpp and
// atomic_file_windows.cpp hold the calls each system has.
#include "export/atomic_file.h"

namespace kavuro {

AtomicFile::~AtomicFile() {
    Abandon();
}

std::error_code WriteFileAtomically(const std::string& path, std::string_view bytes) {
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
