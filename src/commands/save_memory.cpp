#include "commands/save_memory.h"

#include <algorithm>
#include <string>
#include <system_error>

namespace kavuro {
namespace {

bool IsFolder(const std::filesystem::path& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

// Only a number goes into the name: pasted text could name another folder or a device.
bool FitsAFileName(const Text& qqNumber) {
    constexpr std::size_t kLongestNumber = 32;
    return !qqNumber.empty() && qqNumber.size() <= kLongestNumber &&
           std::all_of(qqNumber.begin(), qqNumber.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

SaveSuggestion SaveMemory::Suggest(const Text& qqNumber, const UserFolders& userFolders) const {
    SaveSuggestion suggestion;
    suggestion.format = format_;
    for (const std::filesystem::path& folder : {folder_, userFolders.music, userFolders.home}) {
        if (IsFolder(folder)) {
            suggestion.folder = folder;
            break;
        }
    }
    std::u8string name;
    if (FitsAFileName(qqNumber)) {
        name = u8"QQ" + std::u8string(qqNumber.begin(), qqNumber.end()) + u8"-";
    }
    name += u8"空间音乐.";
    const std::string_view extension = FormatName(format_);
    name.append(extension.begin(), extension.end());
    suggestion.fileName = name;
    return suggestion;
}

}  // namespace kavuro
