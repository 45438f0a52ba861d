// FetchLifeCycle: the fetches of one window, whatever toolkit draws it. Each press starts
// one fetch of the number the window read on a worker thread the life cycle owns, heard
// by a listener that shows it in the window's store; the previous fetch is revoked and
// asked to stop first, and the new one waits for that, so two fetches never change the
// window by turns. A stopped fetch changes nothing more and ends within a few tens of
// milliseconds (the page read and the matcher look at the stop); every worker is joined
// when the window goes.
//
// A worker's fatal failure (an exception escaping the fetch) travels along a line to
// whoever binds it; the line is cut when the window goes, so that nothing a stopped
// worker does as it ends reaches a program that is ending.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>
#include <vector>

#include "net/http_read_page.h"
#include "playlist/playlist_address.h"
#include "playlist/playlist_fetch.h"
#include "window/window_store.h"

namespace kavuro {

// What a worker runs for one press.
using FetchRoutine = std::function<FetchOutcome(const Text& number, const PlaylistRequest& request,
                                                SharedMatcher& matcher, std::stop_token stop,
                                                FetchListener* listener)>;

struct FetchSettings {
    PlaylistRequest request;
    FetchRoutine fetch = FetchPlaylist;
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
    // JoinFetches.
    ~FetchLifeCycle();
    FetchLifeCycle(const FetchLifeCycle&) = delete;
    FetchLifeCycle& operator=(const FetchLifeCycle&) = delete;

    // Whoever hears a worker's fatal failure, called on the worker's thread.
    void BindFatalFailure(std::function<void(WorkerFailure)> hear);

    // A press: starts a fetch of number (GBK, as the window read it), the previous one
    // revoked and stopped first. False when no thread could be started; the press then
    // has no effect.
    bool StartFetch(const Text& number);
    // Revokes the current fetch and asks it to stop; from the return on, it changes
    // nothing. It ends by itself soon after.
    void StopFetches();
    // The window has gone: the fatal-failure line is cut, every fetch is stopped, and
    // joined before this returns.
    void JoinFetches();

    // Workers of every life cycle that have not yet ended, for tests and benchmarks to
    // wait on.
    static int RunningWorkers();

private:
    struct Fetch {
        std::shared_ptr<StoreSongSink> sink;
        std::jthread worker;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    // Joins the stopped fetches that have ended by now, without waiting for any other.
    void JoinEnded();

    std::shared_ptr<WindowStore> store_;
    std::shared_ptr<SharedMatcher> matcher_;
    FetchSettings settings_;
    std::shared_ptr<FatalFailureLine> fatalFailureLine_;
    Fetch current_;
    std::vector<Fetch> stopped_;  // revoked and asked to stop, not yet joined
};

}  // namespace kavuro
