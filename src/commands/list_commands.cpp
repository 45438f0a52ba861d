/*
 * Carries out the list window's right-click menu commands: copying cells or all rows to the
 * clipboard, clearing the list, saving it to a file and running the song commands. The
 * MenuCommands table ties each menu item to its action and to an optional test that enables it,
 * and OnListRightClick applies those tests before showing the menu. Saving goes through the save
 * dialog, ResolveSaveTarget, an atomic write and SaveFailureReason, which turns an error into GBK
 * text. Rows are read from the ListView when a command runs, never cached.
 */
#include "commands/list_commands.h"

#include <algorithm>
#include <vector>

#include "commands/command_texts.h"
#include "export/atomic_file.h"
#include "export/file_error.h"
#include "songs/download_folder.h"
#include "text/gbk.h"
#include "window/list_columns.h"

namespace kavuro {
namespace {

// The fetch that filled the list, as kavuro-list records each number it lists.
std::vector<ListedNumber> ListedNumbers(ListView& list) {
    // A list with no fetch recorded lists no numbers; otherwise one entry, built from the source's
    // fields.
    std::optional<ListSource> source = list.ListSourceOf();
    if (!source) {
        return {};
    }
    return {{std::move(source->qqNumber), std::move(source->statusText), true,
             source->declaredSongs, std::move(source->reason)}};
}

// The message shows how many songs were saved and the file's path, both in GBK.
Text SavedText(std::size_t songs, const std::filesystem::path& file) {
    return ConcatTexts(command_texts::kSaved, command_texts::kSavedCount,
                       Text(std::to_string(songs)), command_texts::kSavedSongsTo,
                       PathInMessage(file));
}

// A GBK trail byte is never below 0x40, so a tab or line break is always a character of
// its own.
Text OneCell(Text cell) {
    // Replacing tab, CR and LF with spaces keeps each row one line of two tab-separated fields:
    // "a\tb" becomes "a b".
    std::replace_if(
        cell.begin(), cell.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
    return cell;
}

}  // namespace

const std::vector<MenuCommand>& MenuCommands() {
    // Built once, on the first call. Only DeleteDeadSongs has an enabled test: it needs at least
    // one dead row.
    static const std::vector<MenuCommand> commands{
        {MenuItem::CopyNameAndSinger,
         [](ListView& list, CommandPlatform& platform, SaveMemory&) {
             CopyCellOfSelectedRow(list, platform, kNameAndSingerColumn);
         }},
        {MenuItem::CopyAddress,
         [](ListView& list, CommandPlatform& platform, SaveMemory&) {
             CopyCellOfSelectedRow(list, platform, kAddressColumn);
         }},
        {MenuItem::ClearAll,
         [](ListView& list, CommandPlatform&, SaveMemory&) { ClearAllRows(list); }},
        {MenuItem::CopyAll, [](ListView& list, CommandPlatform& platform,
                               SaveMemory&) { CopyAllRows(list, platform); }},
        {MenuItem::SaveList, SaveList},
        {MenuItem::CheckLinks, [](ListView& list, CommandPlatform& platform,
                                  SaveMemory&) { CheckLinks(list, platform); }},
        {MenuItem::DeleteDeadSongs,
         [](ListView& list, CommandPlatform& platform, SaveMemory&) {
             DeleteDeadSongs(list, platform);
         },
         [](ListView& list) { return DeadRowCount(list) > 0; }},
        {MenuItem::DownloadAll, [](ListView& list, CommandPlatform& platform,
                                   SaveMemory& saves) { DownloadAllSongs(list, platform, saves); }},
    };
    return commands;
}

void OnListRightClick(ListView& list, WindowControls& controls) {
    // An empty list disables every item; otherwise an item is enabled unless its test says no.
    const bool hasRows = list.RowCount() != 0;
    for (const MenuCommand& command : MenuCommands()) {
        controls.SetMenuItemEnabled(command.item,
                                    hasRows && (!command.enabled || command.enabled(list)));
    }
    controls.PopupMenu();
}

void CopyCellOfSelectedRow(ListView& list, CommandPlatform& platform, std::int32_t column) {
    const std::int32_t row = list.SelectedRow();
    // A negative row means nothing is selected: nothing is copied and no message is shown.
    if (row < 0) {
        return;
    }
    const bool copied = platform.SetClipboardText(list.CellText(row, column));
    platform.ShowMessage(Text(copied ? command_texts::kCopied : command_texts::kCopyFailed));
}

void CopyAllRows(ListView& list, CommandPlatform& platform) {
    const std::vector<ListRow> rows = ListRowsOf(list);
    if (rows.empty()) {
        return;
    }
    // One line per row, name-and-singer then a tab then the address, each line ending in '\n'.
    Text text;
    for (const ListRow& row : rows) {
        text += OneCell(row.nameAndSinger);
        text += '\t';
        text += OneCell(row.address);
        text += '\n';
    }
    const bool copied = platform.SetClipboardText(text);
    platform.ShowMessage(Text(copied ? command_texts::kCopied : command_texts::kCopyFailed));
}

void SaveList(ListView& list, CommandPlatform& platform, SaveMemory& saves) {
    // An empty list opens no dialog.
    if (list.RowCount() == 0) {
        return;
    }
    const std::optional<ListSource> source = list.ListSourceOf();
    const std::optional<SaveChoice> chosen = platform.ChooseSaveFile(
        saves.Suggest(source ? source->qqNumber : Text(), platform.Folders()));
    if (!chosen) {
        return;
    }
    const SaveChoice target = ResolveSaveTarget(*chosen);
    // The filter's format is remembered even when the file name's extension chose another format.
    saves.FormatChosen(target.filterFormat);
    // Read once the dialog has closed: a fetch may have changed the list meanwhile.
    const ListToWrite toWrite{ListRowsOf(list), ListedNumbers(list)};
    WriteReport report;
    // The report collects how many songs WriteList left out.
    const std::error_code error =
        WriteFileAtomically(target.path, WriteList(toWrite, target.filterFormat, &report));
    if (error) {
        platform.ShowMessage(ConcatTexts(command_texts::kSaveFailed, SaveFailureReason(error)));
        return;
    }
    saves.SavedTo(target.path);
    // The count shown is rows minus those left out: 10 rows with 2 left out show 8.
    platform.ShowMessage(SavedText(toWrite.rows.size() - report.songsLeftOut, target.path));
}

SaveChoice ResolveSaveTarget(const SaveChoice& chosen) {
    // An extension naming a known format wins over the dialog's filter.
    if (const std::optional<ListFormat> named = FormatFromFileName(chosen.path)) {
        return {chosen.path, *named};
    }
    SaveChoice target = chosen;
    // A name without an extension gets "." and the filter's format name; an unknown extension is
    // kept and the filter's format is used.
    if (!target.path.has_extension()) {
        target.path += ".";
        target.path += FormatName(target.filterFormat);
    }
    return target;
}

std::filesystem::path NameForChosenFormat(const std::filesystem::path& name, ListFormat format) {
    // Only a name whose extension names a known format gets the new format's extension; any other
    // name is returned as it is.
    if (!FormatFromFileName(name)) {
        return name;
    }
    std::filesystem::path renamed = name;
    const std::string_view extension = FormatName(format);
    return renamed.replace_extension(std::string(".").append(extension));
}

std::vector<ListRow> ListRowsOf(ListView& list) {
    std::vector<ListRow> rows;
    const std::int32_t count = list.RowCount();
    // A negative row count reserves nothing, and the loop then does not run.
    rows.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (std::int32_t row = 0; row < count; ++row) {
        SongFields song = list.SongFieldsOf(row);
        rows.push_back({list.CellText(row, kNameAndSingerColumn),
                        list.CellText(row, kAddressColumn), std::move(song.qqNumber),
                        std::move(song.name), std::move(song.singer), list.RowLinkOf(row)});
    }
    return rows;
}

Text SaveFailureReason(std::error_code error) {
    // Folder refusals are checked first, then the atomic file's refusals, then the classified
    // system errors; anything left shows the system's own wording.
    if (error.category() == FolderRefusalCategory()) {
        switch (static_cast<FolderRefusal>(error.value())) {
            case FolderRefusal::IsALink:
                return Text(command_texts::kIsALink);
            case FolderRefusal::IsAFolder:
                return Text(command_texts::kIsAFolder);
            case FolderRefusal::NotARegularFile:
                return Text(command_texts::kNotARegularFile);
            case FolderRefusal::OtherHardLinks:
                return Text(command_texts::kOtherHardLinks);
            case FolderRefusal::NotAFileName:
                return Text(command_texts::kNotAFileName);
            case FolderRefusal::Busy:
                return Text(command_texts::kFolderBusy);
        }
    }
    if (error == AtomicFileRefusal::SharedFolderLink) {
        return Text(command_texts::kSharedFolderLink);
    }
    if (error == AtomicFileRefusal::OtherHardLinks) {
        return Text(command_texts::kOtherHardLinks);
    }
    switch (ClassifyFileError(error)) {
        case FileError::FolderMissing:
            return Text(command_texts::kNoSuchFolder);
        case FileError::NotAFolder:
            return Text(command_texts::kNotAFolderOnThePath);
        case FileError::NoPermission:
            return Text(command_texts::kNoWritePermission);
        case FileError::ReadOnly:
            return Text(command_texts::kReadOnlyDisk);
        case FileError::DiskFull:
            return Text(command_texts::kDiskFull);
        case FileError::IsAFolder:
            return Text(command_texts::kIsAFolder);
        case FileError::NameTooLong:
            return Text(command_texts::kNameTooLong);
        case FileError::Other:
            break;
    }
    // The system's wording comes in the locale's encoding, UTF-8 on this platform.
    return Utf8ToGbk(error.message());
}

Text PathInMessage(const std::filesystem::path& path) {
    // u8string gives UTF-8 on every platform, which is then converted to GBK like the other
    // message texts.
    const std::u8string text = path.u8string();
    return Utf8ToGbk(std::string(text.begin(), text.end()));
}

void ClearAllRows(ListView& list) {
    list.DeleteAllRows();
}

void OnEditBoxFocusGained(WindowControls& controls) {
    // Gaining focus always empties the edit box.
    controls.SetEditBoxText(Text());
}

}  // namespace kavuro
