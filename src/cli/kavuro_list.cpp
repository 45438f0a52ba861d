#include "cli/kavuro_list.h"

#include <chrono>
#include <cmath>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "cli/batch_fetch.h"
#include "cli/cli_texts.h"
#include "cli/command_line.h"
#include "cli/list_output.h"
#include "cli/progress_bar.h"
#include "export/list_writer.h"
#include "playlist/playlist_address.h"
#include "songs/song_batch.h"
#include "songs/song_download.h"
#include "songs/song_file_name.h"
#include "songs/song_link_check.h"
#include "text/gbk.h"
#include "text/terminal_text.h"

namespace kavuro::cli {
namespace {

constexpr std::chrono::milliseconds kRedrawEvery{250};

// One run: what it was asked, what it writes to, and how it ends.
class Run {
public:
    Run(Console& console, const Options& options, std::vector<std::string> numbers)
        : console_(console),
          options_(options),
          numbers_(std::move(numbers)),
          format_(ChosenFormat(options)),
          songs_(options.check || !options.downloadFolder.empty()),
          // Standard output gets each number's songs as soon as they are in order; a file
          // (and json, which is one whole) waits for the end, and so do checked songs. A
          // download writes a list only where -o says.
          list_(console, options.outputPath,
                options.outputPath.empty() && format_ != ListFormat::Json && !songs_,
                !options.downloadFolder.empty() && options.outputPath.empty(),
                format_ == ListFormat::M3u),
          failed_(console, options.failedPath, false, options.failedPath.empty()),
          stream_(format_, true, options.check) {}

    int Go();

private:
    int Complain(std::string_view message) const;
    // Names and addresses come from the network: on a terminal no control byte of them is
    // written as it came.
    std::string AsShown(std::string text) const {
        return console_.IsTerminal(Stream::Error) ? TerminalSafeUtf8(text) : text;
    }
    int Interrupted();
    // Adds bytes to the list; false once standard output has failed, which is said then.
    bool Emit(const std::string& bytes);
    // The exit status of a run whose standard output failed.
    int OutputFailure();
    bool Interrupting() const { return interruptions_ && interruptions_->ExitStatus() != 0; }
    SongBatchSettings SongSettings() const;

    // The numbers' batch: each number's status line on standard error, its rows to the list
    // (or kept for the songs' commands). False when the list's output failed.
    bool FetchNumbers();
    // --check: each row's address asked; each row gets what was found, standard error the
    // counts.
    void CheckLinks();
    // --download: every row's song saved to the folder, with the playlist of the saved ones
    // beside them; true when every song with an address was saved or skipped.
    bool DownloadSongs();
    // The list's end and the --failed file; the run's exit status.
    int Finish(bool songsFailed);

    Console& console_;
    const Options& options_;
    const std::vector<std::string> numbers_;
    const ListFormat format_;
    const bool songs_;
    DownloadFolder downloads_;  // held from before the first number is asked
    // The files outlive the watch, whose thread may revoke them.
    ListOutput list_;
    ListOutput failed_;
    ListStream stream_;
    std::stop_source stop_;
    std::unique_ptr<Interruptions> interruptions_;
    std::vector<ListRow> songRows_;  // the songs' commands' rows, in number order
    std::vector<ListedNumber> songNumbers_;
    std::size_t listed_ = 0;
    std::vector<std::string> failedNumbers_;  // asked and not listed
    bool anyFailed_ = false;
};

int Run::Complain(std::string_view message) const {
    console_.WriteError(std::string(kProgramName).append(": ").append(message).append("\n"));
    return kUsageOrOutput;
}

int Run::Interrupted() {
    list_.Abandon();
    failed_.Abandon();
    Complain(list_.AnyWritten() ? kInterruptedAfterOutputText : kInterruptedText);
    return interruptions_->ExitStatus();
}

bool Run::Emit(const std::string& bytes) {
    const bool failedBefore = list_.Failure() != Written::Whole;
    if (list_.Write(bytes)) {
        return true;
    }
    // A reader that has gone (head, a closed pager) wanted no more: no complaint.
    if (!failedBefore && list_.Failure() == Written::Failed) {
        Complain(kCannotWriteStandardOutputText);
    }
    return false;
}

int Run::OutputFailure() {
    list_.Abandon();
    failed_.Abandon();
    return list_.Failure() == Written::ReaderGone ? kReaderGone : kUsageOrOutput;
}

SongBatchSettings Run::SongSettings() const {
    SongBatchSettings settings;
    settings.jobs = options_.jobs;
    settings.retries.retries = options_.retries;
    settings.reportEvery = kRedrawEvery;
    return settings;
}

int Run::Go() {
    // Held from before the first number is asked: a folder that cannot be written, or that
    // another download is writing into, ends the run before anything is fetched.
    if (const std::filesystem::path& folder = options_.downloadFolder; !folder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) {
            return Complain(CannotMakeFolderText(PathText(folder), error.message()));
        }
        if ((error = downloads_.Open(folder))) {
            return Complain(error == FolderRefusal::Busy
                                ? FolderBusyText(PathText(folder))
                                : CannotWriteText(PathText(folder), FileErrorText(error)));
        }
    }
    interruptions_ = console_.WatchInterrupts(stop_, [this] {
        list_.Revoke();
        failed_.Revoke();
    });
    for (ListOutput* output : {&list_, &failed_}) {
        if (const std::error_code error = output->Open()) {
            if (stop_.stop_requested()) {
                return Interrupted();
            }
            return Complain(CannotWriteText(PathText(output->File()), error.message()));
        }
    }
    const bool written = FetchNumbers();
    if (Interrupting()) {
        return Interrupted();
    }
    bool songsFailed = false;
    if (written && songs_) {
        if (options_.check) {
            CheckLinks();
        }
        if (!options_.downloadFolder.empty() && !Interrupting()) {
            songsFailed = !DownloadSongs();
            if (Interrupting()) {
                list_.Abandon();
                failed_.Abandon();
                Complain(kInterruptedDownloadText);
                return interruptions_->ExitStatus();
            }
        }
        if (Interrupting()) {
            return Interrupted();
        }
        Emit(stream_.Rows(songRows_));
        for (const ListedNumber& number : songNumbers_) {
            Emit(stream_.Number(number));
        }
    }
    return Finish(songsFailed);
}

bool Run::FetchNumbers() {
    if (!Emit(stream_.Begin())) {
        return false;
    }
    ProgressBar bar(console_, numbers_.size() > 1 && !options_.quiet, numbers_.size());
    bar.Draw(0);
    const BatchSettings settings{.addressPrefix = PlaylistAddressPrefix(options_.host),
                                 .jobs = options_.jobs,
                                 .retry = {.retries = options_.retries}};
    std::size_t handedBack = 0;
    bool written = true;
    FetchBatch(
        numbers_, settings, stop_.get_token(),
        [&](std::size_t i, NumberResult&& result) {
            handedBack = i + 1;
            if (result.number.listed) {
                ++listed_;
            } else {
                anyFailed_ = true;
                if (result.asked) {
                    failedNumbers_.push_back(numbers_[i]);
                }
            }
            // Appended piece by piece: GCC 12 at -O3 takes "literal" + a temporary
            // string for an overlapping copy (-Wrestrict).
            std::string line;
            if (numbers_.size() > 1) {
                line.append("[").append(std::to_string(i + 1)).append("/");
                line.append(std::to_string(numbers_.size())).append("] ");
            }
            line.append(result.statusLine).append("\n");
            bar.Wipe();
            console_.WriteError(AsShown(std::move(line)));
            if (songs_) {
                songRows_.insert(songRows_.end(), result.rows.begin(), result.rows.end());
                songNumbers_.push_back(std::move(result.number));
                bar.Draw(i + 1);
                return true;
            }
            written = Emit(stream_.Rows(result.rows)) && Emit(stream_.Number(result.number));
            bar.Draw(i + 1);
            return written;
        },
        [&] { bar.Draw(handedBack); }, kRedrawEvery);
    bar.Wipe();
    return written;
}

void Run::CheckLinks() {
    std::vector<ListRow>& rows = songRows_;
    ProgressBar bar(console_, rows.size() > 1 && !options_.quiet, rows.size());
    const CheckTally tally = CheckSongBatch(
        rows, SongSettings(), stop_.get_token(),
        {.progress = [&](const SongBatchProgress& progress) { bar.Draw(progress.ended); }});
    bar.Wipe();
    if (tally.stopped) {
        return;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (const std::optional<LinkState>& state = tally.byRow[i]) {
            rows[i].link = CheckedLinkOf(*state);
        }
    }
    console_.WriteError(CheckSummaryText(tally.alive, tally.dead, tally.noAnswer) + "\n");
}

bool Run::DownloadSongs() {
    ProgressBar bar(console_, !options_.quiet, SongsOfRows(songRows_).size());
    const DownloadTally tally = DownloadSongBatch(
        songRows_, downloads_, SongSettings(), stop_.get_token(),
        {.songEnded =
             [&](const SongOfList& song, const SongSaved& saved) {
                 const bool dead = saved.kind == SongSaved::Kind::Dead;
                 std::string line;
                 if (saved.tagsNotWritten) {
                     line = UntaggedText(saved.fileName, saved.tagsNotWritten->kind);
                 } else if (saved.notASong) {
                     line =
                         NotASongLine(song.song.position, song.song.nameAndSinger, *saved.notASong);
                 } else if (dead || saved.kind == SongSaved::Kind::Failed) {
                     std::string reason = SongNotSavedText(saved);
                     line = SongNotSavedLine(
                         song.song.position, song.song.nameAndSinger, dead,
                         saved.tries > 1 && !dead ? AfterTriesText(reason, saved.tries) : reason);
                 } else {
                     return;
                 }
                 bar.Wipe();
                 console_.WriteError(AsShown(line + "\n"));
             },
         .progress = [&](const SongBatchProgress& progress) { bar.DrawSongs(progress); }});
    bar.Wipe();
    if (tally.recordError) {
        Complain(CannotRecordText(
            PathText(FileInFolder(downloads_.Path(), std::string(kDownloadRecordName))),
            FileErrorText(tally.recordError)));
    }
    if (tally.stopped) {
        return false;
    }
    // Its own line: the summary counts songs.
    if (tally.playlistError) {
        Complain(CannotWriteText(PathText(tally.playlistPath), FileErrorText(tally.playlistError)));
    }
    if (tally.leftOutOfM3u > 0) {
        Complain(NamesNotGbkText(tally.leftOutOfM3u, PathText(tally.m3uPath)));
    }
    console_.WriteError(DownloadSummaryText(tally.saved, tally.skipped, tally.dead, tally.failed) +
                        "\n");
    return tally.dead == 0 && tally.failed == 0 && !tally.playlistError;
}

int Run::Finish(bool songsFailed) {
    if (list_.Failure() != Written::Whole || !Emit(stream_.End())) {
        return OutputFailure();
    }
    if (stream_.Report().songsLeftOut > 0) {
        Complain(SongsLeftOutText(stream_.Report().songsLeftOut));
    }
    if (numbers_.size() > 1) {
        console_.WriteError(SummaryText(listed_, numbers_.size(), numbers_.size() - listed_) +
                            "\n");
    }
    const int finished = anyFailed_ || songsFailed ? kSomeFailed : kAllListed;
    if (failed_.Where() == ListOutput::Target::File) {
        std::string lines;
        for (const std::string& number : failedNumbers_) {
            lines.append(number).append("\n");
        }
        failed_.Write(lines);
        if (const std::error_code error = failed_.Finish()) {
            if (Interrupting()) {
                return Interrupted();
            }
            list_.Abandon();
            return Complain(CannotWriteText(PathText(failed_.File()), error.message()));
        }
    }
    if (list_.Where() != ListOutput::Target::File) {
        list_.Finish();
        if (list_.Failure() == Written::Failed) {
            Complain(kCannotWriteStandardOutputText);
        }
        return list_.Failure() == Written::Whole ? finished : OutputFailure();
    }
    // An existing list is worth more than an empty one.
    if (listed_ == 0) {
        list_.Abandon();
        Complain(NothingListedText(PathText(list_.File())));
        return kSomeFailed;
    }
    if (const std::error_code error = list_.Finish()) {
        if (Interrupting()) {
            return Interrupted();
        }
        return Complain(CannotWriteText(PathText(list_.File()), error.message()));
    }
    return finished;
}

// One number a line; line ends of either kind and blank lines are dropped, and so are
// spaces and tabs around a number.
std::vector<std::string> NumbersFrom(std::istream& input) {
    std::vector<std::string> numbers;
    std::string line;
    while (std::getline(input, line)) {
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos) {
            continue;
        }
        const std::size_t last = line.find_last_not_of(" \t\r");
        numbers.push_back(line.substr(first, last - first + 1));
    }
    return numbers;
}

}  // namespace

int RunKavuroList(const std::vector<std::string>& arguments, Console& console) {
    const auto complain = [&](std::string_view message) {
        console.WriteError(std::string(kProgramName).append(": ").append(message).append("\n"));
        return kUsageOrOutput;
    };
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    if (!parsed.error.empty()) {
        return complain(parsed.error + std::string(kSeeHelp));
    }
    const Options& options = parsed.options;
    if (options.help || options.version) {
        console.WriteOutput(options.help ? HelpText() : VersionText());
        return kAllListed;
    }
    if (!GbkCodePageAvailable()) {
        return complain(kNoCodePageText);
    }
    // Read before the interruptions are taken over: Ctrl+C while a terminal is being typed
    // into still ends the program at once, and nothing has been written yet.
    std::vector<std::string> numbers =
        options.numbers.empty() ? NumbersFrom(console.Input()) : options.numbers;
    if (numbers.empty()) {
        return complain(std::string(kNoNumberText) + std::string(kSeeHelp));
    }
    return Run(console, options, std::move(numbers)).Go();
}

}  // namespace kavuro::cli
