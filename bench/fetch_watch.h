// What the window benchmarks and the soak share: the program's fetch routine watched
// from outside, and pressing the window's button until that fetch has ended.
#pragma once

#include <QEventLoop>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "app/program.h"

namespace kavuro::bench {

using Clock = std::chrono::steady_clock;

double MsBetween(Clock::time_point from, Clock::time_point to);
// Resident memory of this process in kB, -1 when it cannot be read.
long ResidentKb();
// The fixture server's address prefix on 127.0.0.1.
std::string FixtureAddressPrefix(int port);
// The 100,000-song fixture answer (about 50 MB) is larger than the body the program
// accepts; the benchmarks time the fill, so they read the whole of it.
PageReadLimits FillLimits();
// Runs the UI thread's events for ms milliseconds.
void SettleFor(int ms);

// The real fetch, run by the program's workers and watched: when the fetch returns, its
// closing status has taken effect (each window operation is complete when it returns).
class FetchWatch {
public:
    struct OperationFigure {
        long calls = 0;
        double ms = 0;
    };
    struct Fetched {
        FetchOutcome::Kind kind = FetchOutcome::Kind::Cancelled;
        std::size_t songs = 0;  // listed; the songs themselves are not kept
        Clock::time_point ended;
        // Per kind of event shown in the window, as the worker waited for it; empty unless
        // timed.
        std::map<std::string, OperationFigure> operations;
        // When the window was first seen showing the end (see PressAndWait).
        Clock::time_point shown;
    };

    // For SessionSettings::fetch; the watch must outlive the program's workers.
    FetchRoutine Routine();
    // The program as shipped, offscreen unless a display is asked for, its fetches
    // watched by this and read whole from the fixture server on port; proxies kept away.
    SessionSettings FixtureProgram(int port);
    // Whether the next fetches time each event shown in the window.
    void TimeOperations(bool timed);
    // Runs press on the UI thread, then its events until the fetch has ended, until
    // shows (when given) holds, and until no worker is left.
    Fetched PressAndWait(const std::function<void()>& press,
                         const std::function<bool()>& shows = {});

private:
    FetchOutcome Run(const Text& number, const PlaylistRequest& request, SharedMatcher& matcher,
                     std::stop_token stop, FetchListener& listener);

    std::mutex mutex_;
    QEventLoop* loop_ = nullptr;  // quit once the fetch has ended
    bool timeOperations_ = false;
    Fetched last_;
};

}  // namespace kavuro::bench
