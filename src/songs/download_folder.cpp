#include "songs/download_folder.h"

#include "songs/song_file_name.h"

namespace kavuro {

namespace {

class FolderRefusals final : public std::error_category {
public:
    const char* name() const noexcept override { return "download folder"; }
    std::string message(int value) const override {
        switch (static_cast<FolderRefusal>(value)) {
            case FolderRefusal::IsALink:
                return "is a link, which is never followed";
            case FolderRefusal::IsAFolder:
                return "is a folder";
            case FolderRefusal::NotARegularFile:
                return "is not a regular file";
            case FolderRefusal::OtherHardLinks:
                return "has other hard links, which writing to it would change too";
            case FolderRefusal::NotAFileName:
                return "is not a plain file name";
            case FolderRefusal::Busy:
                return "another download is using the folder";
        }
        return "unknown refusal";
    }
};

}  // namespace

const std::error_category& FolderRefusalCategory() {
    static const FolderRefusals category;
    return category;
}

std::error_code make_error_code(FolderRefusal refusal) {
    return {static_cast<int>(refusal), FolderRefusalCategory()};
}

// The names a song may be saved under are exactly those that stay in the folder on both
// systems; one rule for both keeps a name from meaning a file on one and a path on the other.
bool IsFolderFileName(std::string_view name) {
    return !name.empty() && SafeFileName(name) == name;
}

std::error_code DownloadFolder::Usable(std::string_view name) const {
    if (!IsFolderFileName(name)) {
        return FolderRefusal::NotAFileName;
    }
    if (!IsOpen()) {
        return std::make_error_code(std::errc::bad_file_descriptor);
    }
    return {};
}

}  // namespace kavuro
