// What a save from the window suggests: a name that says whose list it is, in the folder
// saved to last in this run or else the user's own, as the format chosen last; and where
// a download's folder dialog opens. Kept in memory only: the program keeps no settings.
// Shared by every window toolkit.
#pragma once

#include <filesystem>
#include <string>

#include "export/list_writer.h"
#include "text/text.h"

namespace kavuro {

// The user's folders, as the platform names them; empty when it names none.
struct UserFolders {
    std::filesystem::path music;
    std::filesystem::path home;
};

// Where and as what the save dialog opens.
struct SaveSuggestion {
    std::filesystem::path folder;    // empty: wherever the dialog opens by itself
    std::filesystem::path fileName;  // with the format's extension
    ListFormat format = ListFormat::Txt;
};

// The name (UTF-8, without extension) that says whose list it is, for a saved list and the
// folder of a list's songs alike: "QQ<number>-空间音乐", or "空间音乐" when qqNumber (GBK,
// blanks around it aside) is empty or anything but a number, which could name another
// folder or a device.
std::string ListName(const Text& qqNumber);

// One window's memory of its saves and downloads. UI thread only.
class SaveMemory {
public:
    // qqNumber (GBK) names the fetch that filled the list; empty when none is known.
    // A folder that is no longer there is passed over.
    SaveSuggestion Suggest(const Text& qqNumber, const UserFolders& userFolders) const;
    // The user chose format in the dialog.
    void FormatChosen(ListFormat format) { format_ = format; }
    // A save to file went through.
    void SavedTo(const std::filesystem::path& file) { folder_ = file.parent_path(); }

    // Where a download's folder dialog opens: the folder the last download of this run
    // went to, else the user's Music folder, else home; empty (wherever the dialog opens
    // by itself) when none of them is there any more.
    std::filesystem::path SuggestDownloadFolder(const UserFolders& userFolders) const;
    // A download went into folder.
    void DownloadedTo(const std::filesystem::path& folder) { downloadFolder_ = folder; }

private:
    std::filesystem::path folder_;
    std::filesystem::path downloadFolder_;
    ListFormat format_ = ListFormat::Txt;
};

}  // namespace kavuro
