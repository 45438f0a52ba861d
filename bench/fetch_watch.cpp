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

// The time every window operation of one fetch took, as the worker waited for it.
class TimingWindow final : public WindowOperations {
public:
    explicit TimingWindow(WindowOperations& window) : window_(window) {}

    void SetStatusText(std::int32_t part, const Text& text) override {
        Timed("SetStatusText", [&] { window_.SetStatusText(part, text); });
    }
    std::int32_t InsertRow() override {
        std::int32_t row = -1;
        Timed("InsertRow", [&] { row = window_.InsertRow(); });
        return row;
    }
    void SetCellText(std::int32_t row, std::int32_t column, const Text& text) override {
        Timed("SetCellText", [&] { window_.SetCellText(row, column, text); });
    }
    Text CellText(std::int32_t row, std::int32_t column) override {
        return window_.CellText(row, column);
    }
    void SetSongFields(std::int32_t row, const SongFields& fields) override {
        Timed("SetSongFields", [&] { window_.SetSongFields(row, fields); });
    }
    SongFields SongFieldsOf(std::int32_t row) override { return window_.SongFieldsOf(row); }
    void SetRowMark(std::int32_t row, RowMark mark) override { window_.SetRowMark(row, mark); }
    RowMark RowMarkOf(std::int32_t row) override { return window_.RowMarkOf(row); }
    void DeleteAllRows() override {
        Timed("DeleteAllRows", [&] { window_.DeleteAllRows(); });
    }
    void SetListSource(const ListSource& source) override {
        Timed("SetListSource", [&] { window_.SetListSource(source); });
    }
    std::optional<ListSource> ListSourceOf() override { return window_.ListSourceOf(); }
    std::int32_t RowCount() override { return window_.RowCount(); }
    std::int32_t SelectedRow() override { return window_.SelectedRow(); }
    void SetMenuItemEnabled(MenuItem item, bool enabled) override {
        window_.SetMenuItemEnabled(item, enabled);
    }
    void PopupMenu() override { window_.PopupMenu(); }
    Text EditBoxText() override {
        Text text;
        Timed("EditBoxText", [&] { text = window_.EditBoxText(); });
        return text;
    }
    void SetEditBoxText(const Text& text) override { window_.SetEditBoxText(text); }

    std::map<std::string, FetchWatch::OperationFigure> TakeFigures() { return std::move(figures_); }

private:
    template <typename Call>
    void Timed(const char* name, Call&& call) {
        const Clock::time_point start = Clock::now();
        call();
        FetchWatch::OperationFigure& figure = figures_[name];
        ++figure.calls;
        figure.ms += MsBetween(start, Clock::now());
    }

    WindowOperations& window_;
    std::map<std::string, FetchWatch::OperationFigure> figures_;
};

}  // namespace

double MsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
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
    limits.maxBodyBytes = 64u << 20;
    return limits;
}

void SettleFor(int ms) {
    QTest::qWait(ms);
}

FetchRoutine FetchWatch::Routine() {
    return [this](WindowOperations& window, SharedMatcher& matcher, std::string_view addressPrefix,
                  std::stop_token stop, const PageReadLimits& limits) {
        return Run(window, matcher, addressPrefix, std::move(stop), limits);
    };
}

ProgramSettings FetchWatch::FixtureProgram(int port) {
    test::KeepProxiesAway();
    test::SetEnvironmentDefault("QT_QPA_PLATFORM", "offscreen");
    ProgramSettings settings;
    settings.addressPrefix = FixtureAddressPrefix(port);
    settings.fetch = Routine();
    settings.limits = FillLimits();
    return settings;
}

void FetchWatch::TimeOperations(bool timed) {
    const std::lock_guard lock(mutex_);
    timeOperations_ = timed;
}

FetchOutcome FetchWatch::Run(WindowOperations& window, SharedMatcher& matcher,
                             std::string_view addressPrefix, std::stop_token stop,
                             const PageReadLimits& limits) {
    bool timed = false;
    {
        const std::lock_guard lock(mutex_);
        timed = timeOperations_;
    }
    Fetched fetched;
    if (timed) {
        TimingWindow timing(window);
        fetched.outcome = PlaylistFetch(timing, matcher, addressPrefix, stop, limits);
        fetched.operations = timing.TakeFigures();
    } else {
        fetched.outcome = PlaylistFetch(window, matcher, addressPrefix, stop, limits);
    }
    fetched.ended = Clock::now();
    const std::lock_guard lock(mutex_);
    last_ = fetched;
    if (loop_ != nullptr) {
        QMetaObject::invokeMethod(loop_, &QEventLoop::quit, Qt::QueuedConnection);
    }
    return fetched.outcome;
}

FetchWatch::Fetched FetchWatch::PressAndWait(const std::function<void()>& press,
                                             const std::function<bool()>& shows) {
    QEventLoop loop;
    {
        const std::lock_guard lock(mutex_);
        loop_ = &loop;
        last_ = {};
    }
    press();
    loop.exec();
    while (shows && !shows()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    const Clock::time_point shown = Clock::now();
    {
        const std::lock_guard lock(mutex_);
        loop_ = nullptr;
    }
    while (FetchLifeCycle::RunningWorkers() > 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    const std::lock_guard lock(mutex_);
    Fetched fetched = last_;
    fetched.shown = shown;
    return fetched;
}

}  // namespace kavuro::bench
