#include "commands/save_memory.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <system_error>

namespace kavuro {
namespace {

bool IsFolder(const std::filesystem::path& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

// The first of the folders that is there; empty when none is.
std::filesystem::path FirstFolderThere(std::initializer_list<std::filesystem::path> folders) {
    const auto found = std::find_if(folders.begin(), folders.end(), IsFolder);
    return found == folders.end() ? std::filesystem::path() : *found;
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
    suggestion.folder = FirstFolderThere({folder_, userFolders.music, userFolders.home});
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

std::filesystem::path SaveMemory::SuggestDownloadFolder(const UserFolders& userFolders) const {
    return FirstFolderThere({downloadFolder_, userFolders.music, userFolders.home});
}

}  // namespace kavuro
