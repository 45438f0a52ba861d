// FetchLifeCycle: the fetches of one window, whatever toolkit draws it. Each press starts
// one fetch on a worker thread of its own, over window operations of its own; the
// previous fetch is revoked and asked to stop first, and the new one waits for that, so
// two fetches never change the window by turns. Closing the window stops every fetch.
// No one ever waits for a worker: a stopped fetch changes nothing more and ends by itself.
//
// A worker's fatal failure (an exception escaping the fetch) travels along a line to
// whoever binds it; the line is cut when the life cycle goes, so a report from a worker
// that outlives it reaches nothing.
#pragma once

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "net/http_read_page.h"
#include "playlist/playlist_address.h"
#include "playlist/playlist_fetch.h"
#include "window/window_store.h"

namespace kavuro {

// What a worker runs for one press.
using FetchRoutine = std::function<FetchOutcome(
    WindowOperations& window, SharedMatcher& matcher, std::string_view addressPrefix,
    std::stop_token stop, const PageReadLimits& limits)>;

struct FetchSettings {
    std::string addressPrefix = PlaylistAddressPrefix();
    PageReadLimits limits;
    FetchRoutine fetch = PlaylistFetch;
};

// Why a worker could not go on.
enum class WorkerFailure { OutOfMemory, Unexpected };

class FatalFailureLine;

// One thread at a time (a window's UI thread) calls its methods.
class FetchLifeCycle final {
public:
    // Fetches write into store and share matcher.
    FetchLifeCycle(std::shared_ptr<WindowStore> store, std::shared_ptr<SharedMatcher> matcher,
                   FetchSettings settings);
    // Cuts the fatal-failure line and stops every fetch.
    ~FetchLifeCycle();
    FetchLifeCycle(const FetchLifeCycle&) = delete;
    FetchLifeCycle& operator=(const FetchLifeCycle&) = delete;

    // Whoever hears a worker's fatal failure, called on the worker's thread.
    void BindFatalFailure(std::function<void(WorkerFailure)> hear);

    // A press: starts a fetch, the previous one revoked and stopped first. False when no
    // thread could be started; the press then has no effect.
    bool StartFetch();
    // Revokes the current fetch and asks it to stop; from the return on, it changes
    // nothing. For the window closing and the program's end.
    void StopFetches();

    // Workers of every life cycle that have not yet ended, for tests and benchmarks to
    // wait on.
    static int RunningWorkers();

private:
    struct Fetch {
        std::shared_ptr<StoreWindowOperations> operations;
        std::stop_source stop;
    };

    std::shared_ptr<WindowStore> store_;
    std::shared_ptr<SharedMatcher> matcher_;
    FetchSettings settings_;
    std::shared_ptr<FatalFailureLine> fatalFailureLine_;
    Fetch current_;
};

}  // namespace kavuro
