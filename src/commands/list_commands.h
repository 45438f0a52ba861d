// The user's commands on the result list, and the edit box's habit of emptying itself
// when it gains the focus. They keep no state but the window's SaveMemory and reach the
// window only through its list view and controls, plus the platform operations of
// CommandPlatform; the window session binds them to the window's events, and tests call
// them the same way.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "commands/save_memory.h"
#include "export/list_writer.h"
#include "net/retry_policy.h"
#include "songs/song_batch.h"
#include "text/text.h"
#include "window/list_view.h"
#include "window/window_controls.h"

namespace kavuro {

// Where the user chose to save the list.
struct SaveChoice {
    std::filesystem::path path;
    ListFormat filterFormat;  // the format of the filter the dialog showed
};

// A long command's progress as its dialog shows it. Any thread.
class ProgressReport {
public:
    virtual ~ProgressReport() = default;
    // Replaces the dialog's line (GBK) and its bar's place, done of total.
    virtual void Report(const Text& line, std::uint64_t done, std::uint64_t total) = 0;
};

// The last report, kept for the UI thread to take and show: a worker never touches the
// dialog itself.
class LatestProgress final : public ProgressReport {
public:
    struct Shown {
        Text line;
        std::uint64_t done = 0;
        std::uint64_t total = 0;
    };
    void Report(const Text& line, std::uint64_t done, std::uint64_t total) override;
    // What was reported since the last take; nullopt when nothing was.
    std::optional<Shown> TakeNew();

private:
    std::mutex mutex_;
    std::optional<Shown> new_;  // under mutex_
};

// A long command's work as its progress dialog sees it: the work runs on a worker the core
// started and reports as it goes; the dialog takes the reports on the UI thread, closes
// once the work has finished, and its cancel asks the work to stop.
class ProgressRun {
public:
    explicit ProgressRun(std::stop_source stop) : stop_(std::move(stop)) {}

    // What the work reported since the last take; nullopt when nothing was.
    std::optional<LatestProgress::Shown> TakeNew() { return progress_.TakeNew(); }
    bool Finished() const { return finished_; }
    // Asks the work to stop; any thread.
    void Cancel() { stop_.request_stop(); }

    // The work's side.
    ProgressReport& Report() { return progress_; }
    void Finish() { finished_ = true; }

private:
    LatestProgress progress_;
    std::atomic<bool> finished_{false};
    std::stop_source stop_;
};

// What the commands need of the platform besides the window.
class CommandPlatform {
public:
    virtual ~CommandPlatform() = default;
    // Replaces the clipboard's content with the text; true when the clipboard was read
    // back holding it.
    virtual bool SetClipboardText(const Text& text) = 0;
    // Shows the text in a message box captioned "信息：" with one OK button and no icon,
    // owned by no window and modal to the whole application; returns when it is closed.
    virtual void ShowMessage(const Text& text) = 0;
    // ShowMessage's box with a second button, "打开文件夹"; true when the user chose it.
    virtual bool ShowMessageOfferingFolder(const Text& text) = 0;
    // Opens folder in the system's file manager; false when it could not be opened.
    virtual bool OpenFolder(const std::filesystem::path& folder) = 0;
    // Asks the question in ShowMessage's kind of box with the buttons 是 and 否; true for
    // 是, false for 否 and for a box closed without an answer.
    virtual bool AskYesNo(const Text& question) = 0;
    // Asks, in a modal file dialog with the four formats as filters, where to save the
    // list, opening on the suggested folder, name and format; nullopt when the user
    // cancelled.
    virtual std::optional<SaveChoice> ChooseSaveFile(const SaveSuggestion& suggestion) = 0;
    // Where the user keeps music, and the home folder.
    virtual UserFolders Folders() = 0;
    // Asks, in a modal folder dialog opening in startFolder (empty: wherever it opens by
    // itself), where to save the songs; nullopt when the user cancelled.
    virtual std::optional<std::filesystem::path> ChooseFolder(
        const std::filesystem::path& startFolder) = 0;
    // Shows a modal progress dialog captioned title for as long as run's work goes on,
    // with what it reports; the dialog's cancel (a click, Esc, the close box, never Enter)
    // cancels run. The UI stays live meanwhile. Returns once the work has finished or been
    // cancelled; false at once when no dialog could be shown.
    virtual bool ShowProgress(const Text& title, ProgressRun& run) = 0;
};

// Runs work on a worker thread while platform's progress dialog captioned title shows what
// it reports; the dialog's cancel requests work's stop. Returns once work has returned.
using ProgressWork = std::function<void(ProgressReport& progress, std::stop_token stop)>;
void RunWithProgress(CommandPlatform& platform, const Text& title, const ProgressWork& work);

// The pop-up's items and the command each runs, in menu order: the one table the window
// binds its items from, so that a new command is the command and one row.
struct MenuCommand {
    MenuItem item;
    std::function<void(ListView& list, CommandPlatform& platform, SaveMemory& saves)> run;
    // Whether the item can be chosen now; when not given, whenever the list has rows.
    std::function<bool(ListView& list)> enabled = nullptr;
};
const std::vector<MenuCommand>& MenuCommands();

// Right click on the list: each menu item is enabled when its command can run (most when
// the list has rows) and greyed when not, then menu "c" pops up. A chosen item's command runs after
// this returns.
void OnListRightClick(ListView& list, WindowControls& controls);

// "复制歌曲名/歌手" (column 0) and "复制歌曲地址" (column 1): the selected row's cell goes
// onto the clipboard whole, and a message says whether that worked. With no row selected
// nothing happens: the clipboard keeps what it had.
void CopyCellOfSelectedRow(ListView& list, CommandPlatform& platform, std::int32_t column);

// "复制全部": every row as one line, name-singer cell, a tab, address, so that it pastes
// into a spreadsheet as two columns; a tab or line break inside a cell becomes a space.
// Nothing happens on an empty list.
void CopyAllRows(ListView& list, CommandPlatform& platform);

// "保存列表…" and Ctrl+S: asks for a file (suggested by saves), writes the rows as they are
// then, with the fetch that filled the list, whole or not at all, and says how many songs
// went to which file or why none did. Nothing happens on an empty list or when the user
// cancels.
void SaveList(ListView& list, CommandPlatform& platform, SaveMemory& saves);

// The rows as the list shows them now, with the song fields and the last check's finding
// kept beside each.
std::vector<ListRow> ListRowsOf(ListView& list);

// The file and format a save writes: a known extension names the format; otherwise the
// filter's format holds, and a name without any extension gets the filter's.
SaveChoice ResolveSaveTarget(const SaveChoice& chosen);
// The name in a save dialog once the user chose format's type: a list's extension becomes
// format's; a name with no extension or another one is kept (the first gets the type's
// extension when saved).
std::filesystem::path NameForChosenFormat(const std::filesystem::path& name, ListFormat format);
// Why a save failed, for the message after command_texts::kSaveFailed.
Text SaveFailureReason(std::error_code error);
// A path as the messages name it (GBK).
Text PathInMessage(const std::filesystem::path& path);

// "检查链接": every row's address asked, several at once on workers, under a progress
// dialog, and asked again after retries' back-off where no answer, a 5xx or a 429 came;
// dead rows are marked (and rows found alive again unmarked) and each row keeps what was
// found for the saves, then a message gives the counts. A cancel keeps the marks made so
// far and ends a back-off's wait at once. Nothing happens on an empty list.
void CheckLinks(ListView& list, CommandPlatform& platform, const RetryPolicy& retries = {});

// Rows marked dead, by a check or a download.
std::int32_t DeadRowCount(ListView& list);

// "删除失效歌曲": asks whether to delete the rows marked dead, naming how many, and deletes
// them on yes; the other rows stay in their order. Nothing happens when no row is dead.
void DeleteDeadSongs(ListView& list, CommandPlatform& platform);

// "下载全部歌曲…": asks for a folder (opening where saves suggests, and remembered there),
// creates it when missing and in it the list's own folder (ListName), then saves
// every row's song there as kavuro-list --download does (a song that may come right is
// tried again after retries' back-off), under a progress dialog (songs, bytes, rate, time
// left) whose cancel stops at once, a back-off's wait included, and leaves every complete
// file and every ".part" to resume. Unless cancelled, the m3u8 of the saved songs goes
// beside them as kavuro-list writes it. The summary says when something could not be
// written, names the list's folder and offers to open it. Nothing happens on an empty list
// or when the user cancels.
void DownloadAllSongs(ListView& list, CommandPlatform& platform, SaveMemory& saves,
                      const RetryPolicy& retries = {});

// The number a list's folder is named after: the fetch's that filled it, else the first
// one a row knows; empty when none is known.
Text ListNumberOf(ListView& list);

// The progress dialog's line: songs done of all, bytes kept, rate and, once it can be
// told, the time left, GBK.
Text DownloadProgressText(const SongBatchProgress& progress);

// "全部清空": every row goes; nothing is asked and the status bar stays.
void ClearAllRows(ListView& list);

// The edit box gained the keyboard focus: it empties itself.
void OnEditBoxFocusGained(WindowControls& controls);

}  // namespace kavuro
