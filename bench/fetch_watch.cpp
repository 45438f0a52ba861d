/*
 * Watches the program's fetch routine from outside. Routine hands the workers a callable that runs
 * the real FetchPlaylist, optionally through a listener that times each window event, and stores
 * the outcome's kind, song count and end time under the mutex. PressAndWait, on the UI thread,
 * registers the event loop that Run quits once a fetch ends, then waits for the window to show the
 * end and for every worker to finish. The remaining helpers give timings, resident memory and the
 * fixture's address.
 */
#include "fetch_watch.h"

#include <QCoreApplication>
#include <QTest>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <utility>

#include "playlist_fixture.h"
#include "support/environment.h"
#include "support/loopback_http_server.h"

namespace kavuro::bench {
namespace {

// The time every event of one fetch took to show in the window's store, as the worker
// waited for it.
class TimingListener final : public FetchListener {
public:
    explicit TimingListener(FetchListener& listener) : listener_(listener) {}

    void StatusChanged(const Text& status) override {
        Timed("StatusChanged", [&] { listener_.StatusChanged(status); });
    }
    void ListCleared() override {
        Timed("ListCleared", [&] { listener_.ListCleared(); });
    }
    void SongRead(const PlaylistSong& song, const Text& qqNumber, const Text& status) override {
        Timed("SongRead", [&] { listener_.SongRead(song, qqNumber, status); });
    }
    void Listed(const ListSource& source) override {
        Timed("Listed", [&] { listener_.Listed(source); });
    }

    // Called once the fetch has returned; the figures are moved out rather than copied.
    std::map<std::string, FetchWatch::OperationFigure> TakeFigures() { return std::move(figures_); }

private:
    template <typename Call>
    void Timed(const char* name, Call&& call) {
        const Clock::time_point start = Clock::now();
        call();
        // The first call of a name creates a zeroed figure; only the forwarded call is timed, so
        // three SongRead calls of 2 ms each give calls 3 and ms 6.
        FetchWatch::OperationFigure& figure = figures_[name];
        ++figure.calls;
        figure.ms += MsBetween(start, Clock::now());
    }

    FetchListener& listener_;
    std::map<std::string, FetchWatch::OperationFigure> figures_;
};

}  // namespace

double MsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // The match must start at position 0; strtol skips the spaces after the 6-character prefix
        // and stops at " kB", so "VmRSS:   12345 kB" gives 12345.
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

std::string FixtureAddressPrefix(int port) {
    return "http://127.0.0.1:" + std::to_string(port) + std::string(kFixtureTarget);
}

PageReadLimits FillLimits() {
    PageReadLimits limits;
    // 64 << 20 is 67,108,864 bytes, above the roughly 50 MB fixture answer.
    limits.maxBodyBytes = 64u << 20;
    return limits;
}

void SettleFor(int ms) {
    QTest::qWait(ms);
}

FetchRoutine FetchWatch::Routine() {
    return [this](const Text& number, const PlaylistRequest& request, SharedMatcher& matcher,
                  std::stop_token stop, FetchListener* listener) {
        // The listener is dereferenced, so workers must pass a non-null one.
        return Run(number, request, matcher, std::move(stop), *listener);
    };
}

SessionSettings FetchWatch::FixtureProgram(int port) {
    test::KeepProxiesAway();
    test::SetEnvironmentDefault("QT_QPA_PLATFORM", "offscreen");
    SessionSettings settings;
    settings.request = {FixtureAddressPrefix(port), FillLimits()};
    settings.fetch = Routine();
    return settings;
}

void FetchWatch::TimeOperations(bool timed) {
    const std::lock_guard lock(mutex_);
    timeOperations_ = timed;
}

FetchOutcome FetchWatch::Run(const Text& number, const PlaylistRequest& request,
                             SharedMatcher& matcher, std::stop_token stop,
                             FetchListener& listener) {
    // The flag is copied so the fetch runs without the lock; a TimeOperations call during a fetch
    // only affects the next one.
    bool timed = false;
    {
        const std::lock_guard lock(mutex_);
        timed = timeOperations_;
    }
    Fetched fetched;
    FetchOutcome outcome;
    if (timed) {
        TimingListener timing(listener);
        outcome = FetchPlaylist(number, request, matcher, stop, &timing);
        fetched.operations = timing.TakeFigures();
    } else {
        outcome = FetchPlaylist(number, request, matcher, stop, &listener);
    }
    fetched.ended = Clock::now();
    fetched.kind = outcome.kind;
    fetched.songs = outcome.songs.size();
    // The lock covers both last_ and loop_, since Run runs on a worker thread while PressAndWait
    // reads them on the UI thread.
    const std::lock_guard lock(mutex_);
    last_ = fetched;
    // Null when no PressAndWait is waiting, and then only the result is kept; the queued quit runs
    // on the loop's own thread, and if it is posted before exec starts it is handled once exec
    // runs.
    if (loop_ != nullptr) {
        QMetaObject::invokeMethod(loop_, &QEventLoop::quit, Qt::QueuedConnection);
    }
    return outcome;
}

FetchWatch::Fetched FetchWatch::PressAndWait(const std::function<void()>& press,
                                             const std::function<bool()>& shows) {
    QEventLoop loop;
    {
        const std::lock_guard lock(mutex_);
        loop_ = &loop;
        // Cleared before the press so a previous fetch's result is never returned.
        last_ = {};
    }
    press();
    loop.exec();
    // Skipped when shows is empty; otherwise blocks for events until the window shows the end.
    while (shows && !shows()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    const Clock::time_point shown = Clock::now();
    {
        const std::lock_guard lock(mutex_);
        // Cleared before the local loop goes out of scope so a later Run never quits a dead loop.
        loop_ = nullptr;
    }
    // Keeps processing events, up to 10 ms at a time, until the workers have wound down.
    while (FetchLifeCycle::RunningWorkers() > 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    const std::lock_guard lock(mutex_);
    Fetched fetched = last_;
    fetched.shown = shown;
    return fetched;
}

}  // namespace kavuro::bench
