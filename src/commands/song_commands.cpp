// The list commands that reach the songs themselves: the link check, the dead rows it
// leaves, and the download.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "commands/command_texts.h"
#include "commands/list_commands.h"
#include "songs/song_batch.h"
#include "songs/song_file_name.h"
#include "text/gbk.h"
#include "text/text.h"
#include "window/list_columns.h"

namespace kavuro {
namespace {

// As kavuro-list's default: enough to keep a line busy, few enough for any server.
constexpr std::size_t kSongsAtOnce = 4;
// Handed to the batch as its reportEvery, for both the check and the download.
constexpr std::chrono::milliseconds kReportEvery{200};

// Appends the parts in order, e.g. {"a", "3", "/", "5"} gives "a3/5"; an empty part adds nothing,
// which lets a prefix be left out with "".
Text Joined(std::initializer_list<std::string_view> parts) {
    Text joined;
    for (const std::string_view part : parts) {
        joined += part;
    }
    return joined;
}

// The settings shared by the check and the download: four songs at once, the caller's retry policy
// and the report interval.
SongBatchSettings WindowSongSettings(const RetryPolicy& retries) {
    SongBatchSettings settings;
    settings.jobs = kSongsAtOnce;
    settings.retries = retries;
    settings.reportEvery = kReportEvery;
    return settings;
}

// Decimal ASCII digits, the same in GBK: 12 gives "12".
Text Count(std::size_t count) {
    return std::to_string(count);
}

}  // namespace

void LatestProgress::Report(const Text& line, std::uint64_t done, std::uint64_t total) {
    const std::lock_guard lock(mutex_);
    // Overwrites a report the UI thread has not taken yet: only the latest survives, so the dialog
    // may skip lines but never shows an older one after a newer.
    new_ = Shown{line, done, total};
}

std::optional<LatestProgress::Shown> LatestProgress::TakeNew() {
    const std::lock_guard lock(mutex_);
    // Leaves nullopt behind, so a second take before the next report gives nullopt.
    return std::exchange(new_, std::nullopt);
}

void RunWithProgress(CommandPlatform& platform, const Text& title, const ProgressWork& work) {
    // Copies of a stop_source share one stop state, so run.Cancel stops the very token the worker
    // was given.
    const std::stop_source stop;
    ProgressRun run(stop);
    std::jthread worker([&] {
        work(run.Report(), stop.get_token());
        // Set only after work returns, which is what lets the dialog close.
        run.Finish();
    });
    // Without a dialog the work simply runs to its end. With one, the dialog closed once
    // the work finished or was cancelled: a stop is harmless to work that has finished.
    if (platform.ShowProgress(title, run)) {
        run.Cancel();
    }
    // Waits for work to return in every case, so the rows, tally and list that callers' lambdas
    // hold by reference outlive it; without a dialog this wait has no cancel.
    worker.join();
}

void CheckLinks(ListView& list, CommandPlatform& platform, const RetryPolicy& retries) {
    if (list.RowCount() == 0) {
        return;
    }
    // A snapshot taken before the worker starts; the total for the bar is the count of songs in
    // it, which can differ from the row count.
    const std::vector<ListRow> rows = ListRowsOf(list);
    const std::size_t songs = SongsOfRows(rows).size();
    CheckTally tally;
    RunWithProgress(
        platform, Text(command_texts::kCheckingLinks),
        [&](ProgressReport& progress, std::stop_token stop) {
            // Runs on the worker; the callbacks below run there as well, so each row is marked as
            // its answer comes, and a cancel keeps the marks already made.
            tally = CheckSongBatch(
                rows, WindowSongSettings(retries), stop,
                {.songChecked =
                     [&](const SongOfList& song, const LinkState& state) {
                         // The song's index in the snapshot, narrowed to the list's int32 rows.
                         const auto row = static_cast<std::int32_t>(song.row);
                         // A song that answers again loses the mark an earlier check gave it.
                         list.SetRowMark(row, state.kind == LinkState::Kind::Dead ? RowMark::Dead
                                                                                  : RowMark::None);
                         // Kept beside the row so that a later save can write what the check
                         // found.
                         list.SetRowLink(row, CheckedLinkOf(state));
                     },
                 .progress =
                     [&](const SongBatchProgress& shown) {
                         // E.g. 3 of 10 songs ended gives the label followed by "3/10", with the
                         // bar at 3 of 10.
                         progress.Report(Joined({command_texts::kSongsLabel, Count(shown.ended),
                                                 "/", Count(songs)}),
                                         shown.ended, songs);
                     }});
        });
    // Shown after the dialog has closed; the stopped prefix appears only when the check was
    // cancelled.
    platform.ShowMessage(
        Joined({tally.stopped ? command_texts::kStopped : "", command_texts::kAlive,
                Count(tally.alive), command_texts::kSongsDead, Count(tally.dead),
                command_texts::kSongsNoAnswer, Count(tally.noAnswer), command_texts::kSongsUnit}));
}

std::int32_t DeadRowCount(ListView& list) {
    std::int32_t dead = 0;
    const std::int32_t rows = list.RowCount();
    for (std::int32_t row = 0; row < rows; ++row) {
        // Counts Dead marks whatever set them, a check or a download.
        dead += list.RowMarkOf(row) == RowMark::Dead ? 1 : 0;
    }
    return dead;
}

void DeleteDeadSongs(ListView& list, CommandPlatform& platform) {
    const std::int32_t dead = DeadRowCount(list);
    // No dead rows means no question is asked.
    if (dead == 0) {
        return;
    }
    if (platform.AskYesNo(
            Joined({command_texts::kDeleteDeadSongs, Count(static_cast<std::size_t>(dead)),
                    command_texts::kDeadSongsQuestion}))) {
        // Those marked dead then: no fetch can add a dead row while the box is shown.
        list.DeleteDeadRows();
    }
}

Text ListNumberOf(ListView& list) {
    if (std::optional<ListSource> source = list.ListSourceOf();
        source && !TrimBothEnds(source->qqNumber).empty()) {
        return std::move(source->qqNumber);
    }
    const std::int32_t rows = list.RowCount();
    for (std::int32_t row = 0; row < rows; ++row) {
        // Falls back to the first row whose number is not blank; empty when no row has one, which
        // gives the name without a number.
        if (Text number = list.SongFieldsOf(row).qqNumber; !TrimBothEnds(number).empty()) {
            return number;
        }
    }
    return {};
}

namespace {

// The chosen folder (made when missing) and the list's folder in it.
std::error_code MakeListFolder(const std::filesystem::path& chosen,
                               const std::filesystem::path& listFolder) {
    std::error_code error;
    // Missing parents are made as well; a folder already there is no error, and a failure skips
    // the list's folder.
    std::filesystem::create_directories(chosen, error);
    if (!error) {
        std::filesystem::create_directory(listFolder, error);
    }
    return error;
}

}  // namespace

void DownloadAllSongs(ListView& list, CommandPlatform& platform, SaveMemory& saves,
                      const RetryPolicy& retries) {
    if (list.RowCount() == 0) {
        return;
    }
    // Nothing has been created yet when the user cancels here.
    const std::optional<std::filesystem::path> chosen =
        platform.ChooseFolder(saves.SuggestDownloadFolder(platform.Folders()));
    if (!chosen) {
        return;
    }
    // Even a download cancelled later went there: the next one resumes it.
    saves.DownloadedTo(*chosen);
    // Read once the dialog has closed: a fetch may have changed the list meanwhile.
    const std::vector<ListRow> rows = ListRowsOf(list);
    // E.g. number 12345 gives the folder "QQ12345-空间音乐" inside the chosen one.
    const std::filesystem::path folder = FileInFolder(*chosen, ListName(ListNumberOf(list)));
    // Held until the songs are saved: one download into a folder at a time.
    DownloadFolder downloads;
    std::error_code error = MakeListFolder(*chosen, folder);
    if (!error) {
        error = downloads.Open(folder);
    }
    // A failure to create or open the folder ends the command before any progress dialog, with the
    // reason in the message.
    if (error) {
        platform.ShowMessage(ConcatTexts(command_texts::kDownloadFailed, SaveFailureReason(error)));
        return;
    }
    DownloadTally tally;
    RunWithProgress(
        platform, Text(command_texts::kDownloadingSongs),
        [&](ProgressReport& progress, std::stop_token stop) {
            tally = DownloadSongBatch(
                rows, downloads, WindowSongSettings(retries), stop,
                {.songEnded =
                     [&](const SongOfList& song, const SongSaved& saved) {
                         // Only a dead song gains a mark; unlike the check, a download never
                         // clears a mark.
                         if (saved.kind == SongSaved::Kind::Dead) {
                             list.SetRowMark(static_cast<std::int32_t>(song.row), RowMark::Dead);
                         }
                     },
                 .progress =
                     [&](const SongBatchProgress& shown) {
                         // The bar's total is the batch's own song count.
                         progress.Report(DownloadProgressText(shown), shown.ended, shown.songs);
                     }});
        });
    Text summary =
        Joined({tally.stopped ? command_texts::kStopped : "", command_texts::kSavedSongs,
                Count(tally.saved), command_texts::kSongsSkipped, Count(tally.skipped),
                command_texts::kSongsDead, Count(tally.dead), command_texts::kSongsFailed,
                Count(tally.failed), command_texts::kSongsUnit});
    // Each problem adds its own sentence to the summary only when it happened.
    if (tally.writeError) {
        summary += ConcatTexts(command_texts::kWriteFailed, SaveFailureReason(tally.writeError));
    }
    if (tally.untagged > 0) {
        summary += Joined({command_texts::kSummarySeparator, Count(tally.untagged),
                           command_texts::kSongsUntagged});
    }
    // Said once: a later download finds the same songs again, but fetches them first.
    if (tally.recordError) {
        summary += ConcatTexts(command_texts::kRecordFailed, SaveFailureReason(tally.recordError));
    }
    if (tally.playlistError) {
        summary += ConcatTexts(command_texts::kSavedPlaylistFailed,
                               SaveFailureReason(tally.playlistError));
    }
    // The summary always ends by naming the list's folder.
    summary += ConcatTexts(command_texts::kSavedIn, PathInMessage(folder));
    // The folder is opened only when the user chose the button; a failure to open it brings a
    // second message.
    if (platform.ShowMessageOfferingFolder(summary) && !platform.OpenFolder(folder)) {
        platform.ShowMessage(Text(command_texts::kOpenFolderFailed));
    }
}

Text DownloadProgressText(const SongBatchProgress& progress) {
    // Zero until some time has passed, so the division never meets zero seconds.
    const double perSecond =
        progress.seconds > 0 ? static_cast<double>(progress.bytes) / progress.seconds : 0;
    Text text = Joined(
        {command_texts::kSongsLabel, Count(progress.ended), "/", Count(progress.songs), "  ",
         ByteCountText(static_cast<double>(progress.bytes)), "  ", ByteCountText(perSecond), "/s"});
    // The time left appears only when the batch can estimate it and songs remain; e.g. 125.4
    // seconds rounds to 125 and shows as "2:05".
    if (progress.secondsLeft && progress.ended < progress.songs) {
        const long left = std::lround(*progress.secondsLeft);
        // Room for any long's digits, the colon and the two-digit seconds.
        std::array<char, 32> time{};
        std::snprintf(time.data(), time.size(), "%ld:%02ld", left / 60, left % 60);
        text += Joined({"  ", command_texts::kTimeLeft, time.data()});
    }
    return text;
}

}  // namespace kavuro
