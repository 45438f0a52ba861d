/*
 * Runs a list's songs, downloading them or checking their links, on worker threads that cap how
 * many songs of one host are under way at once. A worker pushes its song's ending into an
 * EndingQueue, and the calling thread drains that queue in its report step, which ForEachSong
 * calls every idleEvery and the batch calls once more at the end; so tallies, counters and
 * listener calls stay on the calling thread. A download batch then writes the m3u8 and m3u
 * playlists of what it saved.
 */
#include "songs/song_batch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "songs/saved_playlist.h"
#include "songs/song_file_name.h"
#include "songs/song_request.h"
#include "text/gbk.h"

namespace kavuro {
namespace {

// Index i of the result is the host of songs[i], the same index ForEachSong hands back to the
// work.
std::vector<std::string> HostsOf(const std::vector<SongOfList>& songs) {
    std::vector<std::string> hosts;
    hosts.reserve(songs.size());
    for (const SongOfList& song : songs) {
        hosts.push_back(AddressHost(song.song.address));
    }
    return hosts;
}

// How far a batch of songs has come when fetched of the toFetch songs it had to fetch
// have ended: the rest take as long each as those did.
SongBatchProgress ProgressOf(std::size_t songs, std::size_t ended, std::size_t toFetch,
                             std::size_t fetched, std::uint64_t bytes,
                             std::chrono::steady_clock::time_point start) {
    SongBatchProgress progress{
        .songs = songs,
        .ended = ended,
        .bytes = bytes,
        .seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
    // Each song still to fetch is taken to last as long as those fetched so far: 4 of 10 fetched
    // in 20 s leaves 6 × 20 / 4 = 30 s. Before any fetch ends, secondsLeft keeps its default; with
    // nothing left to fetch it is 0.
    if (fetched > 0 || toFetch == 0) {
        progress.secondsLeft = toFetch > fetched
                                   ? static_cast<double>(toFetch - fetched) * progress.seconds /
                                         static_cast<double>(fetched)
                                   : 0.0;
    }
    return progress;
}

// Endings as the workers give them, for the batch's own thread to hand on in order.
template <typename Ending>
class EndingQueue {
public:
    void Push(std::size_t song, Ending ending) {
        const std::lock_guard lock(mutex_);
        queued_.emplace_back(song, std::move(ending));
    }
    std::vector<std::pair<std::size_t, Ending>> Take() {
        const std::lock_guard lock(mutex_);
        // The vector is swapped out under the lock, so the endings are handed on after it is
        // released, and a worker waits for the lock only as long as an append takes.
        return std::exchange(queued_, {});
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<std::size_t, Ending>> queued_;  // under mutex_
};

}  // namespace

CheckedLink CheckedLinkOf(const LinkState& state) {
    return {.state = std::string(LinkKindName(state.kind)),
            .status = state.status,
            .contentType = state.contentType,
            .size = state.size};
}

std::vector<SongOfList> SongsOfRows(const std::vector<ListRow>& rows) {
    std::vector<SongOfList> songs;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Rows without an address are skipped, but the row index is kept, so position counts every
        // row of the list, 1-based.
        if (rows[i].address.empty()) {
            continue;
        }
        // A row that does not keep the name apart tags the song with its cell.
        const Text& title =
            rows[i].name.empty() && rows[i].singer.empty() ? rows[i].nameAndSinger : rows[i].name;
        songs.push_back({i,
                         {.position = i + 1,
                          .nameAndSinger = GbkToUtf8(rows[i].nameAndSinger),
                          .address = GbkToUtf8(rows[i].address),
                          .title = GbkToUtf8(title),
                          .artist = GbkToUtf8(rows[i].singer)}});
    }
    return songs;
}

DownloadTally DownloadSongBatch(const std::vector<ListRow>& rows, const DownloadFolder& folder,
                                const SongBatchSettings& settings, std::stop_token stop,
                                const DownloadListener& listener) {
    const std::vector<SongOfList> songs = SongsOfRows(rows);
    DownloadRecord record(folder);
    std::size_t toFetch = 0;
    for (const SongOfList& song : songs) {
        // Counted before any work starts: the songs that were not recorded as saved, or whose file
        // is gone or has another size.
        toFetch += record.Finished(song.song.address) ? 0 : 1;
    }
    DownloadTally tally;
    // Indexed like songs and written only by report on this thread, so it needs no lock.
    std::vector<std::string> fileNames(songs.size());
    EndingQueue<SongSaved> endings;
    // Added to from the worker threads; a change may be negative, so the sum is clamped at 0 when
    // reported.
    std::atomic<std::int64_t> bytes{0};
    std::size_t ended = 0;
    std::size_t fetched = 0;  // ended songs that were not saved before
    const auto start = std::chrono::steady_clock::now();
    const auto report = [&] {
        for (auto& [i, saved] : endings.Take()) {
            ++ended;
            switch (saved.kind) {
                case SongSaved::Kind::Saved:
                    ++tally.saved;
                    break;
                case SongSaved::Kind::Skipped:
                    ++tally.skipped;
                    break;
                case SongSaved::Kind::Dead:
                    ++tally.dead;
                    break;
                case SongSaved::Kind::Failed:
                case SongSaved::Kind::Stopped:
                    ++tally.failed;
                    break;
            }
            // Every ending but a skip counts as a fetch, which is what ProgressOf divides the
            // elapsed time by.
            fetched += saved.kind == SongSaved::Kind::Skipped ? 0 : 1;
            if (!tally.recordError) {
                tally.recordError = saved.recordError;
            }
            if (!tally.writeError) {
                tally.writeError = saved.writeError;
            }
            tally.untagged += saved.tagsNotWritten ? 1 : 0;
            fileNames[i] = saved.fileName;
            if (listener.songEnded) {
                listener.songEnded(songs[i], saved);
            }
        }
        if (listener.progress) {
            listener.progress(ProgressOf(
                songs.size(), ended, toFetch, fetched,
                static_cast<std::uint64_t>(std::max<std::int64_t>(bytes.load(), 0)), start));
        }
    };
    ForEachSong(
        HostsOf(songs), settings.jobs, settings.perHost, stop,
        [&](std::size_t i, const std::stop_token& songStop) {
            SongSaved saved = DownloadSongWithRetries(
                songs[i].song, folder, record, settings.download, settings.retries, songStop,
                [&bytes](std::int64_t change) { bytes += change; });
            // A stopped song neither ended nor failed: its ".part" waits for the next run.
            if (saved.kind != SongSaved::Kind::Stopped) {
                endings.Push(i, std::move(saved));
            }
        },
        report, settings.reportEvery);
    // Endings pushed after the last idle step would otherwise be neither tallied nor passed to the
    // listener.
    report();
    tally.stopped = stop.stop_requested();
    // A stopped batch, or one where no song was saved or already there, writes no playlist.
    if (tally.stopped || tally.saved + tally.skipped == 0) {
        return tally;
    }
    std::vector<SavedSongFile> saved;
    // Songs go into the playlist in row order, and only those whose ending gave a file name.
    for (std::size_t i = 0; i < songs.size(); ++i) {
        if (!fileNames[i].empty()) {
            saved.push_back({rows[songs[i].row], fileNames[i]});
        }
    }
    const std::string qqNumber = SharedQqNumber(rows);
    // The m3u8 path is reported unless a write fails; then the path of the first playlist that
    // failed replaces it, together with its error.
    tally.playlistPath = FileInFolder(folder.Path(), SavedPlaylistName(qqNumber, ListFormat::M3u8));
    for (const ListFormat format : {ListFormat::M3u8, ListFormat::M3u}) {
        const std::string playlist = SavedPlaylistName(qqNumber, format);
        WriteReport written;
        const std::error_code error = WriteSavedPlaylist(folder, playlist, saved, format, &written);
        if (format == ListFormat::M3u) {
            tally.m3uPath = FileInFolder(folder.Path(), playlist);
            tally.leftOutOfM3u = written.namesNotGbk;
        }
        if (error && !tally.playlistError) {
            tally.playlistPath = FileInFolder(folder.Path(), playlist);
            tally.playlistError = error;
        }
    }
    tally.playlistWritten = !tally.playlistError;
    return tally;
}

CheckTally CheckSongBatch(const std::vector<ListRow>& rows, const SongBatchSettings& settings,
                          std::stop_token stop, const CheckListener& listener) {
    const std::vector<SongOfList> songs = SongsOfRows(rows);
    CheckTally tally;
    // Sized to the rows, so a row without an address keeps a default LinkState.
    tally.byRow.resize(rows.size());
    EndingQueue<LinkState> endings;
    std::size_t ended = 0;
    const auto start = std::chrono::steady_clock::now();
    const auto report = [&] {
        for (auto& [i, state] : endings.Take()) {
            ++ended;
            switch (state.kind) {
                case LinkState::Kind::Alive:
                    ++tally.alive;
                    break;
                case LinkState::Kind::Dead:
                    ++tally.dead;
                    break;
                case LinkState::Kind::NoAnswer:
                    ++tally.noAnswer;
                    break;
            }
            if (listener.songChecked) {
                listener.songChecked(songs[i], state);
            }
            tally.byRow[songs[i].row] = std::move(state);
        }
        if (listener.progress) {
            // Every song is checked, so ended serves as both the songs to fetch and those fetched,
            // and the time left scales with the songs still unchecked.
            listener.progress(ProgressOf(songs.size(), ended, songs.size(), ended, 0, start));
        }
    };
    ForEachSong(
        HostsOf(songs), settings.jobs, settings.perHost, stop,
        [&](std::size_t i, const std::stop_token& songStop) {
            LinkState state =
                CheckSongLinkWithRetries(songs[i].song.address, settings.retries, songStop);
            // A check cut short by a stop is dropped: it is neither counted nor passed to the
            // listener.
            if (!songStop.stop_requested()) {
                endings.Push(i, std::move(state));
            }
        },
        report, settings.reportEvery);
    report();
    tally.stopped = stop.stop_requested();
    return tally;
}

void ForEachSong(const std::vector<std::string>& hosts, std::size_t jobs, std::size_t perHost,
                 std::stop_token stop,
                 const std::function<void(std::size_t, const std::stop_token&)>& work,
                 const std::function<void()>& onIdle, std::chrono::milliseconds idleEvery) {
    // With no songs, neither work nor onIdle is called.
    if (hosts.empty()) {
        return;
    }
    std::stop_source workersStop;
    // Stopping the batch stops workersStop, whose token each worker is given.
    const std::stop_callback stopWorkers(stop, [&workersStop] { workersStop.request_stop(); });
    std::mutex mutex;
    std::condition_variable_any changed;
    // Under mutex:
    std::vector<bool> begun(hosts.size(), false);
    std::size_t firstNotBegun = 0;
    std::map<std::string, std::size_t> busy;  // songs under way, by host
    std::size_t ended = 0;                    // songs ended: a host may have room again
    // At least one worker and no more than there are songs: jobs 0 gives 1, and 8 jobs for 3 songs
    // give 3.
    std::size_t workersLeft = std::clamp<std::size_t>(jobs, 1, hosts.size());

    // The first song not begun whose host has room; hosts.size() when none is left.
    const auto take = [&](std::unique_lock<std::mutex>& lock,
                          const std::stop_token& workerStop) -> std::size_t {
        for (;;) {
            while (firstNotBegun < hosts.size() && begun[firstNotBegun]) {
                ++firstNotBegun;
            }
            if (firstNotBegun == hosts.size() || workerStop.stop_requested()) {
                return hosts.size();
            }
            // A song may be taken ahead of earlier ones whose host is full: with hosts A, A, B and
            // perHost 1, a second worker skips song 1 and takes song 2.
            for (std::size_t i = firstNotBegun; i < hosts.size(); ++i) {
                if (!begun[i] && busy[hosts[i]] < perHost) {
                    begun[i] = true;
                    ++busy[hosts[i]];
                    return i;
                }
            }
            // No waiting song can begin until some song ends and frees its host, so this waits for
            // ended to change, or for a stop, and then scans again.
            const std::size_t endedBefore = ended;
            changed.wait(lock, workerStop, [&] { return ended != endedBefore; });
            if (workerStop.stop_requested()) {
                return hosts.size();
            }
        }
    };
    const auto worker = [&](std::stop_token workerStop) {
        std::unique_lock lock(mutex);
        for (std::size_t i = take(lock, workerStop); i < hosts.size(); i = take(lock, workerStop)) {
            // The lock is released during the work, so other workers can take songs meanwhile.
            lock.unlock();
            work(i, workerStop);
            lock.lock();
            --busy[hosts[i]];
            ++ended;
            changed.notify_all();
        }
        --workersLeft;
        changed.notify_all();
    };
    std::vector<std::jthread> workers;
    const std::size_t count = workersLeft;
    for (std::size_t k = 0; k < count; ++k) {
        workers.emplace_back(worker, workersStop.get_token());
    }
    // lock is declared after workers, so it is released before the jthreads are joined at scope
    // exit, and no worker outlives the locals it uses.
    std::unique_lock lock(mutex);
    // The wait ends only on timeout or when the last worker is done, so onIdle runs about every
    // idleEvery, without the lock, and once more after the workers finish.
    while (workersLeft > 0) {
        changed.wait_for(lock, idleEvery, [&] { return workersLeft == 0; });
        lock.unlock();
        onIdle();
        lock.lock();
    }
}

}  // namespace kavuro
