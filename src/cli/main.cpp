// kavuro-list: the window's fetch for scripts and batches. Each QQ number is fetched as
// the window would fetch it, into a window without a screen; the rows go to standard
// output or a file, the closing status texts to standard error.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "build_settings.h"
#include "cli/batch_fetch.h"
#include "cli/cli_texts.h"
#include "cli/command_line.h"
#include "cli/interrupt_watch.h"
#include "cli/standard_streams.h"
#include "cli/terminal.h"
#include "export/atomic_file.h"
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

constexpr int kAllListed = 0;
constexpr int kSomeFailed = 1;
constexpr int kUsageOrOutput = 2;
constexpr int kReaderGone = 141;  // as a shell reports a program that SIGPIPE ended

int Complain(std::string_view message) {
    WriteStandardError(std::string(kProgramName).append(": ").append(message).append("\n"));
    return kUsageOrOutput;
}

// One number a line; line ends of either kind and blank lines are dropped, and so are
// spaces and tabs around a number.
std::vector<std::string> NumbersFromStandardInput() {
    std::vector<std::string> numbers;
    std::string line;
    while (std::getline(std::cin, line)) {
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos) {
            continue;
        }
        const std::size_t last = line.find_last_not_of(" \t\r");
        numbers.push_back(line.substr(first, last - first + 1));
    }
    return numbers;
}

// Names and addresses come from the network: on a terminal no control byte of them is
// written as it came.
std::string AsShownOn(std::FILE* stream, std::string text) {
    return IsTerminal(stream) ? TerminalSafeUtf8(text) : text;
}

// One line on standard error that says how far a batch has come, redrawn in place. It
// is wiped before anything else is written to the terminal and drawn again after, so
// that the status lines above it stay whole. Carriage returns and spaces only: no
// control sequence a terminal might not know.
class ProgressBar {
public:
    ProgressBar(bool shown, std::size_t total)
        : shown_(shown), total_(total), start_(std::chrono::steady_clock::now()) {}

    void Draw(std::size_t done) {
        if (!shown_) {
            return;
        }
        const double perSecond = static_cast<double>(done) / std::max(Seconds(), 1e-9);
        const std::optional<long> left = SecondsLeft(done);
        ShowFitted(done, [&](std::string_view bar) {
            return ProgressText(bar, done, total_, perSecond, left);
        });
    }

    // Songs being saved: how many ended, the bytes kept and the time the songs still to
    // fetch will take.
    void DrawSongs(const SongBatchProgress& progress) {
        if (!shown_) {
            return;
        }
        std::optional<long> left;
        if (progress.secondsLeft) {
            left = std::lround(*progress.secondsLeft);
        }
        const double perSecond =
            static_cast<double>(progress.bytes) / std::max(progress.seconds, 1e-9);
        ShowFitted(progress.ended, [&](std::string_view bar) {
            return SongProgressText(bar, progress.ended, total_, progress.bytes, perSecond, left);
        });
    }

    void Wipe() {
        if (drawnWidth_ > 0) {
            // Appended piece by piece: GCC 12 at -O3 takes "literal" + a temporary string
            // for an overlapping copy (-Wrestrict).
            std::string wipe = "\r";
            wipe.append(drawnWidth_, ' ').append("\r");
            WriteStandardError(wipe);
            drawnWidth_ = 0;
        }
    }

private:
    static constexpr std::size_t kBarWidth = 20;

    std::string Bar(std::size_t done, std::size_t width) const {
        const std::size_t filled = done * width / std::max<std::size_t>(total_, 1);
        std::string bar(width, '-');
        bar.replace(0, filled, filled, '#');
        return bar;
    }
    // The line that render makes of a bar, on one line of the terminal: a narrow terminal
    // gets a shorter bar, then a cut line, never one that wraps (and then could not be
    // wiped). The last column stays empty: some terminals wrap as soon as it is written.
    template <typename Render>
    void ShowFitted(std::size_t done, const Render& render) {
        std::string line = render(Bar(done, kBarWidth));
        if (const std::optional<std::size_t> columns = TerminalColumns(stderr)) {
            const std::size_t room = std::max<std::size_t>(*columns, 2) - 1;
            const std::size_t used = TerminalColumnsOf(line);
            if (used > room) {
                line = CutToTerminalColumns(
                    render(Bar(done, kBarWidth - std::min(kBarWidth, used - room))), room);
            }
        }
        Show(line);
    }
    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }
    std::optional<long> SecondsLeft(std::size_t done) const {
        const double perSecond = static_cast<double>(done) / std::max(Seconds(), 1e-9);
        if (done == 0 || perSecond <= 0) {
            return std::nullopt;
        }
        return std::lround(static_cast<double>(total_ - done) / perSecond);
    }
    void Show(const std::string& line) {
        Wipe();
        WriteStandardError(line);
        drawnWidth_ = TerminalColumnsOf(line);
    }

    bool shown_;
    std::size_t total_;
    std::chrono::steady_clock::time_point start_;
    std::size_t drawnWidth_ = 0;
};

constexpr std::chrono::milliseconds kRedrawEvery{250};

SongBatchSettings SongSettings(const Options& options) {
    SongBatchSettings settings;
    settings.jobs = options.jobs;
    settings.retries.retries = options.retries;
    settings.reportEvery = kRedrawEvery;
    return settings;
}

// Each row's address asked, several at once; each row gets what was found, and standard
// error the counts.
void CheckLinks(std::vector<ListRow>& rows, const Options& options, const std::stop_token& stop) {
    ProgressBar bar(rows.size() > 1 && !options.quiet && IsTerminal(stderr), rows.size());
    const CheckTally tally = CheckSongBatch(
        rows, SongSettings(options), stop,
        {.progress = [&](const SongBatchProgress& progress) { bar.Draw(progress.ended); }});
    bar.Wipe();
    if (tally.stopped) {
        return;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (const std::optional<LinkState>& state = tally.byRow[i]) {
            rows[i].link = CheckedLink{.state = std::string(LinkKindName(state->kind)),
                                       .status = state->status,
                                       .contentType = state->contentType,
                                       .size = state->size};
        }
    }
    WriteStandardError(CheckSummaryText(tally.alive, tally.dead, tally.noAnswer) + "\n");
}

// Every row's song saved to the folder, with the playlist of the saved ones beside them;
// true when every song with an address was saved or skipped.
bool DownloadSongs(const std::vector<ListRow>& rows, const DownloadFolder& folder,
                   const Options& options, const std::stop_token& stop) {
    ProgressBar bar(!options.quiet && IsTerminal(stderr), SongsOfRows(rows).size());
    const DownloadTally tally = DownloadSongBatch(
        rows, folder, SongSettings(options), stop,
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
                 WriteStandardError(AsShownOn(stderr, line + "\n"));
             },
         .progress = [&](const SongBatchProgress& progress) { bar.DrawSongs(progress); }});
    bar.Wipe();
    if (tally.recordError) {
        Complain(CannotRecordText(
            PathText(FileInFolder(folder.Path(), std::string(kDownloadRecordName))),
            FileErrorText(tally.recordError)));
    }
    if (tally.stopped) {
        return false;
    }
    // Its own line: the summary counts songs.
    if (tally.playlistError) {
        Complain(CannotWriteText(PathText(tally.playlistPath), FileErrorText(tally.playlistError)));
    }
    WriteStandardError(DownloadSummaryText(tally.saved, tally.skipped, tally.dead, tally.failed) +
                       "\n");
    return tally.dead == 0 && tally.failed == 0 && !tally.playlistError;
}

int Run(const std::vector<std::string>& arguments) {
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    if (!parsed.error.empty()) {
        return Complain(parsed.error + std::string(kSeeHelp));
    }
    const Options& options = parsed.options;
    if (options.help) {
        WriteStandardOutput(HelpText());
        return kAllListed;
    }
    if (options.version) {
        WriteStandardOutput(VersionText());
        return kAllListed;
    }
    if (!GbkCodePageAvailable()) {
        return Complain(kNoCodePageText);
    }
    // Read before the signals are taken over: Ctrl+C while a terminal is being typed into
    // still ends the program at once, and nothing has been written yet.
    const std::vector<std::string> numbers =
        options.numbers.empty() ? NumbersFromStandardInput() : options.numbers;
    if (numbers.empty()) {
        return Complain(std::string(kNoNumberText) + std::string(kSeeHelp));
    }

    const bool songs = options.check || !options.downloadFolder.empty();
    // Held from before the first number is asked: a folder that cannot be written, or that
    // another download is writing into, ends the run before anything is fetched.
    DownloadFolder downloads;
    if (!options.downloadFolder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(options.downloadFolder, error);
        if (error) {
            return Complain(
                CannotMakeFolderText(PathText(options.downloadFolder), error.message()));
        }
        if ((error = downloads.Open(options.downloadFolder))) {
            return Complain(
                error == FolderRefusal::Busy
                    ? FolderBusyText(PathText(options.downloadFolder))
                    : CannotWriteText(PathText(options.downloadFolder), FileErrorText(error)));
        }
    }

    // The files outlive the watch, whose thread may revoke them.
    AtomicFile output;
    AtomicFile failedOutput;
    std::stop_source stop;
    const InterruptWatch interrupts(stop, [&output, &failedOutput] {
        output.Revoke();
        failedOutput.Revoke();
    });
    bool streamed = false;  // something went to standard output already
    const auto interrupted = [&] {
        output.Abandon();
        failedOutput.Abandon();
        Complain(streamed ? kInterruptedAfterOutputText : kInterruptedText);
        return interrupts.ExitStatus();
    };
    for (const auto& [file, path] :
         {std::pair{&output, &options.outputPath}, std::pair{&failedOutput, &options.failedPath}}) {
        if (path->empty()) {
            continue;
        }
        if (const std::error_code error = file->Open(*path)) {
            if (stop.stop_requested()) {
                return interrupted();
            }
            return Complain(CannotWriteText(PathText(*path), error.message()));
        }
    }

    // Standard output gets each number's songs as soon as they are in order; a file (and
    // json, which is one whole) waits for the end.
    const ListFormat format = ChosenFormat(options);
    // Checked songs wait for the check; a download writes a list only where -o says.
    const bool streaming = options.outputPath.empty() && format != ListFormat::Json && !songs;
    const bool listWanted = options.downloadFolder.empty() || !options.outputPath.empty();
    ListStream stream(format, true, options.check);
    std::vector<ListRow> songRows;
    std::vector<ListedNumber> songNumbers;
    std::string held;
    bool outputFailed = false;
    int outputFailure = kAllListed;
    const auto emit = [&](const std::string& bytes) {
        if (!streaming) {
            held += bytes;
            return true;
        }
        if (bytes.empty()) {
            return true;
        }
        streamed = true;
        if (WriteStandardOutput(AsShownOn(stdout, bytes))) {
            return true;
        }
        // A reader that has gone (head, a closed pager) wanted no more: no complaint.
        outputFailed = true;
        outputFailure = errno == EPIPE ? kReaderGone : Complain(kCannotWriteStandardOutputText);
        return false;
    };

    ProgressBar bar(numbers.size() > 1 && !options.quiet && IsTerminal(stderr), numbers.size());
    std::size_t listedCount = 0;
    std::vector<std::string> failedNumbers;
    bool anyFailed = false;
    const BatchSettings settings{.addressPrefix = PlaylistAddressPrefix(options.host),
                                 .jobs = options.jobs,
                                 .retry = {.retries = options.retries}};
    std::size_t handedBack = 0;
    if (emit(stream.Begin())) {
        bar.Draw(0);
        FetchBatch(
            numbers, settings, stop.get_token(),
            [&](std::size_t i, NumberResult&& result) {
                handedBack = i + 1;
                if (result.number.listed) {
                    ++listedCount;
                } else {
                    anyFailed = true;
                    if (result.asked) {
                        failedNumbers.push_back(numbers[i]);
                    }
                }
                // Appended piece by piece: GCC 12 at -O3 takes "literal" + a temporary
                // string for an overlapping copy (-Wrestrict).
                std::string line;
                if (numbers.size() > 1) {
                    line.append("[").append(std::to_string(i + 1)).append("/");
                    line.append(std::to_string(numbers.size())).append("] ");
                }
                line.append(result.statusLine).append("\n");
                bar.Wipe();
                WriteStandardError(AsShownOn(stderr, std::move(line)));
                if (songs) {
                    songRows.insert(songRows.end(), result.rows.begin(), result.rows.end());
                    songNumbers.push_back(std::move(result.number));
                    bar.Draw(i + 1);
                    return true;
                }
                const bool written =
                    emit(stream.Rows(result.rows)) && emit(stream.Number(result.number));
                bar.Draw(i + 1);
                return written;
            },
            [&] { bar.Draw(handedBack); }, std::chrono::milliseconds(250));
    }
    bar.Wipe();
    if (interrupts.ExitStatus() != 0) {
        return interrupted();
    }
    bool songsFailed = false;
    if (songs) {
        if (options.check) {
            CheckLinks(songRows, options, stop.get_token());
        }
        if (!options.downloadFolder.empty() && interrupts.ExitStatus() == 0) {
            songsFailed = !DownloadSongs(songRows, downloads, options, stop.get_token());
            if (interrupts.ExitStatus() != 0) {
                output.Abandon();
                failedOutput.Abandon();
                Complain(kInterruptedDownloadText);
                return interrupts.ExitStatus();
            }
        }
        if (interrupts.ExitStatus() != 0) {
            return interrupted();
        }
        emit(stream.Rows(songRows));
        for (const ListedNumber& number : songNumbers) {
            emit(stream.Number(number));
        }
    }
    if (outputFailed || !emit(stream.End())) {
        output.Abandon();
        failedOutput.Abandon();
        return outputFailure;
    }
    if (stream.Report().songsLeftOut > 0) {
        Complain(SongsLeftOutText(stream.Report().songsLeftOut));
    }
    if (numbers.size() > 1) {
        WriteStandardError(SummaryText(listedCount, numbers.size(), numbers.size() - listedCount) +
                           "\n");
    }
    const int finished = anyFailed || songsFailed ? kSomeFailed : kAllListed;
    if (!options.failedPath.empty()) {
        std::string lines;
        for (const std::string& number : failedNumbers) {
            lines.append(number).append("\n");
        }
        if (std::error_code error = failedOutput.Write(lines);
            error || (error = failedOutput.Commit())) {
            if (interrupts.ExitStatus() != 0) {
                return interrupted();
            }
            output.Abandon();
            return Complain(CannotWriteText(PathText(options.failedPath), error.message()));
        }
    }
    if (options.outputPath.empty()) {
        if (!streaming && listWanted && !WriteStandardOutput(AsShownOn(stdout, held))) {
            if (errno == EPIPE) {
                return kReaderGone;
            }
            return Complain(kCannotWriteStandardOutputText);
        }
        return finished;
    }
    // An existing list is worth more than an empty one.
    if (listedCount == 0) {
        output.Abandon();
        Complain(NothingListedText(PathText(options.outputPath)));
        return kSomeFailed;
    }
    if (std::error_code error = output.Write(held); error || (error = output.Commit())) {
        if (interrupts.ExitStatus() != 0) {
            return interrupted();
        }
        return Complain(CannotWriteText(PathText(options.outputPath), error.message()));
    }
    return finished;
}

}  // namespace
}  // namespace kavuro::cli

int main(int argc, char** argv) {
    kavuro::cli::StartTranslation();
    return kavuro::cli::Run(kavuro::cli::ArgumentsAsUtf8(argc, argv));
}
