#include "commands/save_memory.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <system_error>

namespace kavuro {
namespace {

constexpr std::string_view kListNameEnd = "空间音乐";  // UTF-8, as file names are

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

std::string ListName(const Text& qqNumber) {
    const Text number = TrimBothEnds(qqNumber);
    std::string name;
    if (FitsAFileName(number)) {
        name = "QQ" + number + "-";
    }
    return name.append(kListNameEnd);
}

SaveSuggestion SaveMemory::Suggest(const Text& qqNumber, const UserFolders& userFolders) const {
    SaveSuggestion suggestion;
    suggestion.format = format_;
    suggestion.folder = FirstFolderThere({folder_, userFolders.music, userFolders.home});
    const std::string name = ListName(qqNumber) + "." + std::string(FormatName(format_));
    suggestion.fileName = std::u8string(name.begin(), name.end());
    return suggestion;
}

std::filesystem::path SaveMemory::SuggestDownloadFolder(const UserFolders& userFolders) const {
    return FirstFolderThere({downloadFolder_, userFolders.music, userFolders.home});
}

}  // namespace kavuro
