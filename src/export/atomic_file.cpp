#include "export/atomic_file.h"

#include <string>

namespace kavuro {

namespace {

class AtomicFileErrors final : public std::error_category {
public:
    const char* name() const noexcept override { return "atomic file"; }
    std::string message(int value) const override {
        switch (static_cast<AtomicFileRefusal>(value)) {
            case AtomicFileRefusal::SharedFolderLink:
                return "a link in a shared folder that another user owns is not followed";
            case AtomicFileRefusal::OtherHardLinks:
                return "the file has other hard links, which replacing it would split";
        }
        return "unknown refusal";
    }
};

}  // namespace

const std::error_category& AtomicFileCategory() {
    static const AtomicFileErrors category;
    return category;
}

std::error_code make_error_code(AtomicFileRefusal refusal) {
    return {static_cast<int>(refusal), AtomicFileCategory()};
}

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
