/*
 * Fetches a list of numbers on worker threads and hands each result back on the calling thread in
 * the order given. Workers take indices from a shared atomic counter, fetch each through
 * FetchNumber with retries and a matcher of their own, and park the result in that index's slot
 * under a mutex, waking the calling thread. The calling thread waits on the slot of the next index
 * in order, calling onIdle each time a wait times out and onResult once the slot fills. One stop
 * source joins the caller's stop, a false from onResult and the loop's end, and the workers are
 * joined as their vector leaves scope.
 */
#include "cli/batch_fetch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "cli/cli_texts.h"
#include "cli/command_line.h"
#include "playlist/playlist_fetch.h"
#include "text/gbk.h"

namespace kavuro::cli {
namespace {

// One number, tried until it is listed, fails for good, or runs out of tries; null when
// stopped.
std::optional<NumberResult> FetchNumber(const std::string& given, const BatchSettings& settings,
                                        SharedMatcher& matcher, const std::stop_token& stop) {
    // qqNumber holds the GBK form of what was given even when it is no QQ number, so every result
    // names its input.
    NumberResult result;
    result.number.qqNumber = Utf8ToGbk(given);
    // Never sent: the service would answer something for anything.
    if (!IsQqNumber(given)) {
        result.statusLine = NotAQqNumberLine(given);
        result.number.statusText = Utf8ToGbk(std::string(kNotAQqNumberText));
        return result;
    }
    result.asked = true;
    FetchOutcome outcome;
    // Each try overwrites outcome, so after the loop it holds the last try's; a try is repeated
    // only when it failed and the fetch called the failure worth retrying.
    const std::optional<int> tries = TryWithRetries(settings.retry, stop, [&](int) {
        outcome =
            FetchPlaylist(result.number.qqNumber, {settings.addressPrefix, {}}, matcher, stop);
        return TryEnding{
            .worthRetrying = outcome.kind == FetchOutcome::Kind::Failed && outcome.worthRetrying,
            .retryAfter = outcome.ending.retryAfter};
    });
    // An empty try count and a cancelled fetch both mean a stop; the null tells the worker to quit
    // without filling the number's slot.
    if (!tries || outcome.kind == FetchOutcome::Kind::Cancelled) {
        return std::nullopt;
    }
    const bool listed = outcome.kind == FetchOutcome::Kind::Listed;
    ListSource& source = outcome.source;
    std::string reason = FetchFailureText(outcome.failure, outcome.ending);
    const auto songs = static_cast<std::int32_t>(outcome.songs.size());
    // A listed answer whose song count differs from the one it declared gets that as its reason
    // instead: declared 30, read 28 gives "declared 30, read 28".
    if (listed && source.declaredSongs && *source.declaredSongs != songs) {
        reason = DeclaredSongsText(*source.declaredSongs, songs);
    }
    // The status line's parentheses say only what the line does not.
    std::string besides = StatusSaysAll(outcome.failure, outcome.ending) ? "" : reason;
    // Both texts get the count, so a line whose parentheses were empty still shows it: with 3
    // tries, "" becomes "3 tries".
    if (*tries > 1) {
        reason = AfterTriesText(reason, *tries);
        besides = AfterTriesText(besides, *tries);
    }
    result.statusLine = StatusLine(
        NumberStatusText(given, outcome.failure, outcome.ending, outcome.songs.size()), besides);
    result.rows.reserve(outcome.songs.size());
    // The braced list's items are evaluated in order, so NameAndSinger reads the song before its
    // address, name and singer are moved out.
    for (PlaylistSong& song : outcome.songs) {
        result.rows.push_back({NameAndSinger(song), std::move(song.address), result.number.qqNumber,
                               std::move(song.name), std::move(song.singer)});
    }
    result.number.statusText = std::move(source.statusText);
    result.number.listed = listed;
    result.number.declaredSongs = source.declaredSongs;
    result.number.reason = std::move(reason);
    return result;
}

}  // namespace

void FetchBatch(const std::vector<std::string>& numbers, const BatchSettings& settings,
                std::stop_token stop,
                const std::function<bool(std::size_t, NumberResult&&)>& onResult,
                const std::function<void()>& onIdle, std::chrono::milliseconds idleEvery) {
    // A source of the batch's own, so that a false from onResult can stop the workers as well as
    // the caller's token; the callback forwards the caller's stop into it for as long as this
    // function runs.
    std::stop_source workersStop;
    const std::stop_callback stopWorkers(stop, [&workersStop] { workersStop.request_stop(); });

    std::mutex mutex;
    std::condition_variable_any done;
    // Slot i is filled by whichever worker took number i and emptied by the calling thread, which
    // hands it on.
    std::vector<std::optional<NumberResult>> results(numbers.size());  // under mutex
    // The post-increment gives each index to exactly one worker; an index past the end ends that
    // worker's loop.
    std::atomic<std::size_t> nextToFetch{0};

    const auto work = [&](std::stop_token workerStop) {
        // A matcher a worker's own: fetches side by side never wait for one another.
        const auto matcher = std::make_unique<SharedMatcher>();
        for (std::size_t i = nextToFetch++; i < numbers.size() && !workerStop.stop_requested();
             i = nextToFetch++) {
            std::optional<NumberResult> result =
                FetchNumber(numbers[i], settings, *matcher, workerStop);
            // Null means the fetch was stopped; the worker ends and its slot stays empty.
            if (!result) {
                return;
            }
            {
                const std::lock_guard lock(mutex);
                results[i] = std::move(result);
            }
            // notify_one is enough: only the calling thread waits on done.
            done.notify_one();
        }
    };
    {
        std::vector<std::jthread> workers;
        // At most one thread per number: 10 numbers with jobs 4 start four threads, 2 numbers
        // start two.
        const std::size_t count = std::clamp<std::size_t>(settings.jobs, 1, numbers.size());
        for (std::size_t k = 0; k < count; ++k) {
            workers.emplace_back(work, workersStop.get_token());
        }
        // next moves on only once slot next has been handed back, which keeps the order given even
        // when later numbers finish first.
        for (std::size_t next = 0; next < numbers.size() && !workersStop.stop_requested();) {
            std::optional<NumberResult> result;
            {
                std::unique_lock lock(mutex);
                // A stop wakes the wait: an interrupted batch ends at once.
                done.wait_for(lock, workersStop.get_token(), idleEvery,
                              [&] { return results[next].has_value(); });
                // After the wait the slot may still be empty, from a timeout or a stop; a filled
                // one is moved out and reset.
                if (results[next]) {
                    result = std::move(results[next]);
                    results[next].reset();
                }
            }
            // On a timeout or a stop onIdle runs, and the loop's condition then ends the batch on
            // a stop.
            if (!result) {
                onIdle();
                continue;
            }
            // A false from onResult stops the workers; next still advances, and the loop then ends
            // on the stop.
            if (!onResult(next, std::move(*result))) {
                workersStop.request_stop();
            }
            ++next;
        }
        // The workers were given this source's token rather than their jthreads' own, so the
        // jthreads' destructors alone would not stop them: this request lets workers still
        // fetching quit before they are joined at the block's end.
        workersStop.request_stop();
    }
}

}  // namespace kavuro::cli
