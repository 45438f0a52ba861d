// The list commands that reach the songs themselves: the link check and the download.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "commands/command_texts.h"
#include "commands/list_commands.h"
#include "songs/saved_playlist.h"
#include "songs/song_batch.h"
#include "songs/song_download.h"
#include "songs/song_link_check.h"
#include "songs/song_request.h"
#include "text/gbk.h"
#include "text/text.h"
#include "window/list_columns.h"

namespace kavuro {
namespace {

// As kavuro-list's default: enough to keep a line busy, few enough for any server.
constexpr std::size_t kSongsAtOnce = 4;
constexpr std::chrono::milliseconds kReportEvery{200};

Text Joined(std::initializer_list<std::string_view> parts) {
    Text joined;
    for (const std::string_view part : parts) {
        joined += part;
    }
    return joined;
}

// The rows with an address, as the songs code takes them (UTF-8), read once.
struct RowSong {
    std::int32_t row = 0;
    SongToSave song;
    ListRow listed;  // as the list shows it
};

std::vector<RowSong> RowSongs(WindowOperations& window) {
    std::vector<RowSong> songs;
    std::vector<ListRow> rows = ListRowsOf(window);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].address.empty()) {
            continue;
        }
        songs.push_back({static_cast<std::int32_t>(i),
                         {.position = i + 1,
                          .nameAndSinger = GbkToUtf8(rows[i].nameAndSinger),
                          .address = GbkToUtf8(rows[i].address)},
                         std::move(rows[i])});
    }
    return songs;
}

std::vector<std::string> HostsOf(const std::vector<RowSong>& songs) {
    std::vector<std::string> hosts;
    hosts.reserve(songs.size());
    for (const RowSong& song : songs) {
        hosts.push_back(AddressHost(song.song.address));
    }
    return hosts;
}

Text Count(std::size_t count) {
    return std::to_string(count);
}

}  // namespace

void LatestProgress::Report(const Text& line, std::uint64_t done, std::uint64_t total) {
    const std::lock_guard lock(mutex_);
    new_ = Shown{line, done, total};
}

std::optional<LatestProgress::Shown> LatestProgress::TakeNew() {
    const std::lock_guard lock(mutex_);
    return std::exchange(new_, std::nullopt);
}

void CheckLinks(WindowOperations& window, CommandPlatform& platform, const RetryPolicy& retries) {
    if (window.RowCount() == 0) {
        return;
    }
    const std::vector<RowSong> songs = RowSongs(window);
    const std::vector<std::string> hosts = HostsOf(songs);
    std::array<std::atomic<std::size_t>, 3> counts{};  // by LinkState::Kind
    std::atomic<std::size_t> done{0};
    bool stopped = false;
    platform.RunWithProgress(
        Text(command_texts::kCheckingLinks), [&](ProgressReport& progress, std::stop_token stop) {
            const auto report = [&] {
                progress.Report(
                    Joined({command_texts::kSongsLabel, Count(done), "/", Count(songs.size())}),
                    done, songs.size());
            };
            ForEachSong(
                hosts, kSongsAtOnce, kSongsPerHost, stop,
                [&](std::size_t i, const std::stop_token& songStop) {
                    const LinkState state =
                        CheckSongLinkWithRetries(songs[i].song.address, retries, songStop);
                    if (songStop.stop_requested()) {
                        return;
                    }
                    // A song that answers again loses the mark an earlier check gave it.
                    window.SetRowMark(songs[i].row, state.kind == LinkState::Kind::Dead
                                                        ? RowMark::Dead
                                                        : RowMark::None);
                    ++counts[static_cast<std::size_t>(state.kind)];
                    ++done;
                },
                report, kReportEvery);
            report();
            stopped = stop.stop_requested();
        });
    platform.ShowMessage(Joined({stopped ? command_texts::kStopped : "", command_texts::kAlive,
                                 Count(counts[static_cast<std::size_t>(LinkState::Kind::Alive)]),
                                 command_texts::kSongsDead,
                                 Count(counts[static_cast<std::size_t>(LinkState::Kind::Dead)]),
                                 command_texts::kSongsNoAnswer,
                                 Count(counts[static_cast<std::size_t>(LinkState::Kind::NoAnswer)]),
                                 command_texts::kSongsUnit}));
}

void DownloadAllSongs(WindowOperations& window, CommandPlatform& platform, SaveMemory& saves,
                      const RetryPolicy& retries) {
    if (window.RowCount() == 0) {
        return;
    }
    const std::optional<std::filesystem::path> folder =
        platform.ChooseFolder(saves.SuggestDownloadFolder(platform.Folders()));
    if (!folder) {
        return;
    }
    // Even a download cancelled later went there: the next one resumes it.
    saves.DownloadedTo(*folder);
    // Read once the dialog has closed: a fetch may have changed the list meanwhile.
    const std::vector<RowSong> songs = RowSongs(window);
    const std::vector<std::string> hosts = HostsOf(songs);
    DownloadRecord record(*folder);
    std::atomic<std::uint64_t> bytes{0};
    std::atomic<std::size_t> ended{0};
    std::array<std::atomic<std::size_t>, 4> counts{};  // saved, skipped, dead, failed
    // Song i's, by its worker alone.
    std::vector<std::string> fileNames(songs.size());
    std::vector<std::error_code> recordErrors(songs.size());
    bool stopped = false;
    platform.RunWithProgress(Text(command_texts::kDownloadingSongs), [&](ProgressReport& progress,
                                                                         std::stop_token stop) {
        const auto start = std::chrono::steady_clock::now();
        const auto report = [&] {
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            progress.Report(DownloadProgressText(ended, songs.size(), bytes, elapsed.count()),
                            ended, songs.size());
        };
        ForEachSong(
            hosts, kSongsAtOnce, kSongsPerHost, stop,
            [&](std::size_t i, const std::stop_token& songStop) {
                const SongSaved saved = DownloadSongWithRetries(
                    songs[i].song, *folder, record, DownloadSettings{}, retries, songStop,
                    [&bytes](std::uint64_t written) { bytes += written; });
                recordErrors[i] = saved.recordError;
                switch (saved.kind) {
                    case SongSaved::Kind::Stopped:
                        return;  // neither ended nor failed: its ".part" waits
                    case SongSaved::Kind::Saved:
                        fileNames[i] = saved.fileName;
                        ++counts[0];
                        break;
                    case SongSaved::Kind::Skipped:
                        fileNames[i] = saved.fileName;
                        ++counts[1];
                        break;
                    case SongSaved::Kind::Dead:
                        window.SetRowMark(songs[i].row, RowMark::Dead);
                        ++counts[2];
                        break;
                    case SongSaved::Kind::Failed:
                        ++counts[3];
                        break;
                }
                ++ended;
            },
            report, kReportEvery);
        report();
        stopped = stop.stop_requested();
    });
    Text summary = Joined({stopped ? command_texts::kStopped : "", command_texts::kSavedSongs,
                           Count(counts[0]), command_texts::kSongsSkipped, Count(counts[1]),
                           command_texts::kSongsDead, Count(counts[2]), command_texts::kSongsFailed,
                           Count(counts[3]), command_texts::kSongsUnit});
    // Said once: a later download finds the same songs again, but fetches them first.
    if (const auto recordError = std::find_if(recordErrors.begin(), recordErrors.end(),
                                              [](std::error_code error) { return bool(error); });
        recordError != recordErrors.end()) {
        summary += ConcatTexts(command_texts::kRecordFailed, SaveFailureReason(*recordError));
    }
    // As kavuro-list: a cancelled download writes no playlist.
    if (!stopped) {
        std::vector<SavedSongFile> saved;
        std::vector<ListRow> rows;
        for (std::size_t i = 0; i < songs.size(); ++i) {
            rows.push_back(songs[i].listed);
            if (!fileNames[i].empty()) {
                saved.push_back({songs[i].listed, fileNames[i]});
            }
        }
        if (const std::error_code error =
                WriteSavedPlaylist(SavedPlaylistPath(*folder, SharedQqNumber(rows)), saved)) {
            summary += ConcatTexts(command_texts::kSavedPlaylistFailed, SaveFailureReason(error));
        }
    }
    platform.ShowMessage(summary);
}

Text DownloadProgressText(std::size_t songsDone, std::size_t songs, std::uint64_t bytes,
                          double seconds) {
    const double perSecond = seconds > 0 ? static_cast<double>(bytes) / seconds : 0;
    Text text =
        Joined({command_texts::kSongsLabel, Count(songsDone), "/", Count(songs), "  ",
                ByteCountText(static_cast<double>(bytes)), "  ", ByteCountText(perSecond), "/s"});
    // Told from the songs' pace: a song's size is rarely known before it comes.
    if (songsDone > 0 && songsDone < songs && seconds > 0) {
        const long left = std::lround(static_cast<double>(songs - songsDone) * seconds /
                                      static_cast<double>(songsDone));
        std::array<char, 32> time{};
        std::snprintf(time.data(), time.size(), "%ld:%02ld", left / 60, left % 60);
        text += Joined({"  ", command_texts::kTimeLeft, time.data()});
    }
    return text;
}

}  // namespace kavuro
