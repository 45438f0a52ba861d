// A list's songs checked or saved side by side: up to `jobs` at once and never more than
// `perHost` from one host, so that no server sees a crowd from us. One driver for the
// window and kavuro-list alike: it returns a tally and reports as it goes; the front ends
// only show what it gives.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <system_error>
#include <vector>

#include "export/list_writer.h"
#include "net/retry_policy.h"
#include "songs/song_download.h"
#include "songs/song_link_check.h"

namespace kavuro {

inline constexpr std::size_t kSongsPerHost = 4;

// A row's song, as the songs code takes it (UTF-8).
struct SongOfList {
    std::size_t row = 0;  // its index in the rows given
    SongToSave song;      // position row + 1
};

// The rows that have an address.
std::vector<SongOfList> SongsOfRows(const std::vector<ListRow>& rows);

// What a check found, as the list's files carry it.
CheckedLink CheckedLinkOf(const LinkState& state);

struct SongBatchSettings {
    std::size_t jobs = 4;
    std::size_t perHost = kSongsPerHost;
    RetryPolicy retries;
    DownloadSettings download;
    std::chrono::milliseconds reportEvery{200};
};

// How far a batch has come.
struct SongBatchProgress {
    std::size_t songs = 0;    // in the batch
    std::size_t ended = 0;    // ended in any way, skipped ones included
    std::uint64_t bytes = 0;  // fetched this run and kept: a song started again loses its bytes
    double seconds = 0;       // since the batch began
    // Once it can be told: the songs still to fetch at the pace of those fetched so far.
    // Songs saved before take no time, so they are no part of it.
    std::optional<double> secondsLeft = std::nullopt;
};

// Each listener is called on the thread that runs the batch, never on a worker: song
// endings in the order the songs ended, then the progress, about every reportEvery and
// once at the end.
struct DownloadListener {
    std::function<void(const SongOfList& song, const SongSaved& saved)> songEnded = nullptr;
    std::function<void(const SongBatchProgress& progress)> progress = nullptr;
};

struct DownloadTally {
    std::size_t saved = 0;
    std::size_t skipped = 0;
    std::size_t dead = 0;
    std::size_t failed = 0;
    bool stopped = false;
    // The first error of a saved song's record line, and of a song's own file: said once.
    std::error_code recordError;
    std::error_code writeError;
    std::size_t untagged = 0;  // saved without their title and artist
    // The m3u8 and the m3u of the saved songs: rewritten only when a song of the list was
    // saved or skipped, so that a run where every song failed keeps those a run before
    // wrote. playlistPath is the m3u8's, or the list's that could not be written, with
    // its error; playlistWritten when both were.
    std::filesystem::path playlistPath;
    bool playlistWritten = false;
    std::error_code playlistError;
    std::size_t leftOutOfM3u = 0;  // saved songs whose file names GBK cannot hold
    std::filesystem::path m3uPath;
};

// Saves every row's song into folder (held open, and so locked, by the caller), resuming
// and skipping as DownloadSong does, then writes the m3u8 and the m3u of the saved songs
// beside them (not after a stop). A stop ends the batch within about 100 ms: songs not begun are
// never begun, and every ".part" stays.
DownloadTally DownloadSongBatch(const std::vector<ListRow>& rows, const DownloadFolder& folder,
                                const SongBatchSettings& settings, std::stop_token stop,
                                const DownloadListener& listener);

struct CheckListener {
    std::function<void(const SongOfList& song, const LinkState& state)> songChecked = nullptr;
    std::function<void(const SongBatchProgress& progress)> progress = nullptr;
};

struct CheckTally {
    std::size_t alive = 0;
    std::size_t dead = 0;
    std::size_t noAnswer = 0;
    bool stopped = false;
    std::vector<std::optional<LinkState>> byRow;  // each row's, when its song was checked
};

// Asks every row's address whether it still answers with a song, asked again as
// settings.retries says; a stop ends the batch, keeping what was found.
CheckTally CheckSongBatch(const std::vector<ListRow>& rows, const SongBatchSettings& settings,
                          std::stop_token stop, const CheckListener& listener);

// Runs work(i, stop) for each i of hosts (the host of song i) on worker threads, taking
// songs in order as far as the host limit allows. onIdle is called on the calling thread
// about every idleEvery. Returns once every worker has ended: after the last song or a
// stop request (songs not begun then are never begun).
void ForEachSong(const std::vector<std::string>& hosts, std::size_t jobs, std::size_t perHost,
                 std::stop_token stop,
                 const std::function<void(std::size_t, const std::stop_token&)>& work,
                 const std::function<void()>& onIdle, std::chrono::milliseconds idleEvery);

}  // namespace kavuro
