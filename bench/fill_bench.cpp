// Kavuro filling its real window (offscreen) from the fixture server: the program as
// shipped, with the address prefix pointed at 127.0.0.1 and the fetch routine watched.
// Prints one JSON object, one member per size.
//
//   kavuro_fill_bench --port P [--sizes N...]
//
// From the press of 按钮1 to the closing status text, as the fetch sets it and as the
// window shows it with every row, and the UI thread's longest gap between the ticks of a
// 1 ms timer meanwhile. Each size is then filled once more to see where the time goes:
// per window operation as the worker waits for it, and the UI thread's time by kind of
// event. For comparison, the same fetch into the tests' recording window (no Qt at all);
// and for the largest list, the user's "clear all" of it on the UI thread.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "fetch_watch.h"
#include "json_writer.h"
#include "playlist_fixture.h"
#include "support/recording_listener.h"
#include "ui/song_list.h"
#include "ui/store_view.h"

namespace kavuro::bench {
namespace {

// The UI thread's longest gap between the ticks of a 1 ms timer.
class StallWatch {
public:
    StallWatch() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const Clock::time_point now = Clock::now();
            longestMs_ = std::max(longestMs_, MsBetween(last_, now));
            last_ = now;
        });
    }
    void Start() {
        longestMs_ = 0;
        last_ = Clock::now();
        timer_.start();
    }
    // The longest gap, counting the one up to now.
    double Stop() {
        timer_.stop();
        return std::max(longestMs_, MsBetween(last_, Clock::now()));
    }

private:
    QTimer timer_;
    Clock::time_point last_;
    double longestMs_ = 0;
};

// The UI thread's time by kind of event, from the event filter of the application (which
// sees every event as it starts) and the dispatcher's going to sleep and waking. Events
// sent from inside another (a paint inside an update request) count with the outer one.
class EventAccount final : public QObject {
public:
    EventAccount() {
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                [this] { Switch("idle"); });
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] {
            ++wakeUps_;
            Switch("other");
        });
        qApp->installEventFilter(this);
    }
    ~EventAccount() override { qApp->removeEventFilter(this); }

    std::map<std::string, double> Stop() {
        Switch("other");
        return ms_;
    }
    long WakeUps() const { return wakeUps_; }
    long Count(const std::string& kind) const {
        const auto found = counts_.find(kind);
        return found == counts_.end() ? 0 : found->second;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MetaCall:
                Switch("other");
                break;
            case QEvent::UpdateRequest:
                Switch("painting");
                break;
            case QEvent::LayoutRequest:
                Switch("layout");
                break;
            case QEvent::Timer:
                // The window shows the store's changes from a timer, among others.
                Switch("timers");
                break;
            default:
                if (event->type() == StoreUi::WakeEvent()) {
                    Switch("store changes");
                }
                break;
        }
        return false;
    }

private:
    void Switch(const char* kind) {
        const Clock::time_point now = Clock::now();
        ms_[current_] += MsBetween(since_, now);
        ++counts_[kind];
        current_ = kind;
        since_ = now;
    }

    std::string current_ = "other";
    Clock::time_point since_ = Clock::now();
    std::map<std::string, double> ms_;
    std::map<std::string, long> counts_;
    long wakeUps_ = 0;
};

// A fill that takes longer than this is cut off (by a press for an answer that fails at
// once) and reported as over budget, so that a slow build cannot hold the run up.
constexpr int kBudgetMs = 20'000;
// Slower fills are not run a second time to be taken apart.
constexpr double kDiagnoseBelowMs = 5'000;

struct FillTimes {
    double doneMs = -1;   // press → the fetch's closing status set (the fetch returned)
    double shownMs = -1;  // press → the window showing it and every row
    std::map<std::string, FetchWatch::OperationFigure> operations;
};

class FillBench {
public:
    FillBench(Program& program, FetchWatch& watch, int port)
        : program_(program), window_(*program.window()), watch_(watch), port_(port) {}

    JsonObject Report(const std::vector<std::int32_t>& sizes) {
        JsonObject report;
        bool overBudget = false;
        for (const std::int32_t size : sizes) {
            JsonObject figures;
            if (overBudget) {
                figures.Add("skipped", true);  // a smaller list went over budget already
            } else {
                std::fprintf(stderr, "fill bench: %d songs\n", size);
                double medianMs = 0;
                overBudget = !Fill(size, figures, medianMs);
                if (!overBudget && medianMs < kDiagnoseBelowMs) {
                    Diagnose(size, figures);
                }
                figures.Add("recording_window_ms", RecordingWindowMs(size));
                if (!overBudget && size == sizes.back()) {
                    PressAndWait(size);
                    figures.Add("clear_all_ms", ClearAllMs());
                }
            }
            report.Add(std::to_string(size), figures);
        }
        return report;
    }

private:
    // What the window shows, as the user sees it: no catching up forced.
    bool ShowsAll(std::int32_t size) const {
        return window_.list()->model()->rowCount() == size &&
               window_.statusPart()->text().startsWith(QStringLiteral("QQ:"));
    }

    // Presses the button for size songs and waits for the fetch's end and for the window
    // to show it; both times are -1 when the fill went over budget.
    FillTimes PressAndWait(std::int32_t size, int budgetMs = kBudgetMs) {
        window_.editBox()->setText(QString::number(size));
        window_.statusPart()->clear();
        QTimer budget;
        budget.setSingleShot(true);
        bool over = false;
        QObject::connect(&budget, &QTimer::timeout, [&] {
            over = true;
            window_.editBox()->setText(QStringLiteral("0"));  // the server has no such list
            window_.button()->click();
        });
        Clock::time_point pressed;
        const FetchWatch::Fetched fetched = watch_.PressAndWait(
            [&] {
                pressed = Clock::now();
                window_.button()->click();
                budget.start(budgetMs);
            },
            [&] { return over || ShowsAll(size); });
        if (over) {
            return {};
        }
        return {MsBetween(pressed, fetched.ended), MsBetween(pressed, fetched.shown),
                fetched.operations};
    }

    static double Median(std::vector<double> values) {
        std::sort(values.begin(), values.end());
        const std::size_t middle = values.size() / 2;
        return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    }

    // Runs until two seconds have gone or seven runs, whichever comes first; one run only
    // for a fill that takes seconds. False when a fill went over budget.
    bool Fill(std::int32_t size, JsonObject& figures, double& medianMs) {
        std::vector<double> pressToDone;
        std::vector<double> pressToShown;
        double longestStallMs = 0;
        double totalMs = 0;
        StallWatch stallWatch;
        while (pressToDone.size() < 7 && totalMs < 2'000) {
            stallWatch.Start();
            const FillTimes times = PressAndWait(size);
            const double stallMs = stallWatch.Stop();
            SettleFor(20);
            if (times.doneMs < 0) {
                figures.Add("over_budget_ms", kBudgetMs);
                return false;
            }
            pressToDone.push_back(times.doneMs);
            pressToShown.push_back(times.shownMs);
            longestStallMs = std::max(longestStallMs, stallMs);
            totalMs += times.shownMs;
        }
        window_.ShowStoreChanges();
        const std::string status = window_.statusPart()->text().toStdString();
        const int rows = window_.list()->model()->rowCount();
        if (status.rfind("QQ:" + std::to_string(size), 0) != 0 || rows != size) {
            std::fprintf(stderr, "fill bench: the fill of %d songs ended with \"%s\" and %d rows\n",
                         size, status.c_str(), rows);
            std::exit(1);
        }
        medianMs = Median(pressToShown);
        figures.Add("press_to_done_ms", Median(pressToDone))
            .Add("press_to_shown_ms", medianMs)
            .Add("runs", static_cast<long>(pressToDone.size()))
            .Add("longest_stall_ms", longestStallMs);
        return true;
    }

    // The fill once more, to see where the time goes: the worker's wait per kind of window
    // operation and the UI thread's time per kind of event.
    void Diagnose(std::int32_t size, JsonObject& figures) {
        watch_.TimeOperations(true);
        std::map<std::string, double> uiMs;
        std::map<std::string, double> counts;
        FillTimes times;
        {
            EventAccount account;
            times = PressAndWait(size);
            uiMs = account.Stop();
            counts["wake_ups"] = static_cast<double>(account.WakeUps());
            counts["paints"] = static_cast<double>(account.Count("painting"));
            counts["layouts"] = static_cast<double>(account.Count("layout"));
            counts["timers"] = static_cast<double>(account.Count("timers"));
        }
        watch_.TimeOperations(false);
        std::map<std::string, double> operationsMs;
        std::map<std::string, double> operationsCalls;
        for (const auto& [name, figure] : times.operations) {
            operationsMs[name] = figure.ms;
            operationsCalls[name] = static_cast<double>(figure.calls);
        }
        SettleFor(20);
        figures.Add("diagnosed_ms", times.doneMs)
            .Add("ui_ms", uiMs)
            .Add("ui_counts", counts)
            .Add("operations_ms", operationsMs)
            .Add("operations_calls", operationsCalls);
    }

    // The same fetch heard by the tests' recording listener (no Qt).
    double RecordingWindowMs(std::int32_t size) {
        test::RecordingListener recording;
        const Clock::time_point start = Clock::now();
        FetchPlaylist(Text(std::to_string(size)), {FixtureAddressPrefix(port_), FillLimits()},
                      program_.matcher(), {}, &recording);
        return MsBetween(start, Clock::now());
    }

    // The user's "clear all" of the list as it stands, on the UI thread: the command and
    // the window showing the empty list.
    double ClearAllMs() {
        StoreAccess operations(window_.store());
        const Clock::time_point start = Clock::now();
        operations.DeleteAllRows();
        window_.ShowStoreChanges();
        QCoreApplication::processEvents();  // the layout and the paint that follow
        return MsBetween(start, Clock::now());
    }

    Program& program_;
    MainWindow& window_;
    FetchWatch& watch_;
    int port_;
};

}  // namespace
}  // namespace kavuro::bench

int main(int argc, char** argv) {
    using namespace kavuro;
    using namespace kavuro::bench;
    int port = 0;
    std::vector<std::int32_t> sizes(std::begin(kSongCounts), std::end(kSongCounts));
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--port" && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (argument == "--sizes") {
            sizes.clear();
            while (i + 1 < argc && argv[i + 1][0] != '-') {
                sizes.push_back(std::atoi(argv[++i]));
            }
        } else {
            port = 0;
            break;
        }
    }
    if (port == 0) {
        std::fprintf(stderr, "usage: %s --port P [--sizes N...]\n", argv[0]);
        return 2;
    }
    FetchWatch watch;
    const SessionSettings settings = watch.FixtureProgram(port);
    return RunProgram(settings, [&](Program& program) {
        QTimer::singleShot(0, &program, [&] {
            FillBench bench(program, watch, port);
            std::printf("%s\n", bench.Report(sizes).Text().c_str());
            program.window()->close();
        });
    });
}
