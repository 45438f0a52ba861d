// Kavuro's start-up and memory, offscreen: the program as shipped, its address prefix
// pointed at the fixture server. Prints one JSON object.
//
//   kavuro_startup_bench [--port P]
//
// KAVURO_BENCH_SPAWN_NS, when set, is the CLOCK_MONOTONIC time at which the caller started
// this process; the figures run from there to main() and to the window shown and painted
// with the UI thread idle. Resident memory ("rss_mb") when idle after that and, given a
// port, after a list of 10,000 songs and after one of 100,000.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "fetch_watch.h"
#include "json_writer.h"

namespace kavuro::bench {
namespace {

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// Waits for the window's first paint to be done and the UI thread to have nothing left
// to do; the time then.
class FirstPaint final : public QObject {
public:
    explicit FirstPaint(QWidget* window) {
        window->installEventFilter(this);
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                [this] {
                    if (painted_ && shownNs_ == 0) {
                        shownNs_ = NowNs();
                    }
                });
    }
    std::int64_t ShownNs() {
        while (shownNs_ == 0) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return shownNs_;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        painted_ = painted_ || event->type() == QEvent::Paint;
        return false;
    }

private:
    bool painted_ = false;
    std::int64_t shownNs_ = 0;
};

// Lists songs in the window; the resident memory in MB a moment later, or -1 when the
// list did not come.
double ResidentMbAfterList(Program& program, FetchWatch& watch, std::int32_t songs) {
    const FetchWatch::Fetched fetched = watch.PressAndWait([&] {
        program.window()->editBox()->setText(QString::number(songs));
        program.window()->button()->click();
    });
    if (fetched.kind != FetchOutcome::Kind::Listed ||
        fetched.songs != static_cast<std::size_t>(songs)) {
        std::fprintf(stderr, "startup bench: the list of %d songs did not come\n", songs);
        return -1;
    }
    SettleFor(200);
    return ResidentKb() / 1024.0;
}

JsonObject Report(Program& program, FetchWatch& watch, std::int64_t mainNs, std::int64_t shownNs,
                  int port) {
    const char* spawned = std::getenv("KAVURO_BENCH_SPAWN_NS");
    const std::int64_t spawnNs = spawned != nullptr ? std::atoll(spawned) : mainNs;
    SettleFor(500);
    JsonObject residentMb;
    residentMb.Add("idle", ResidentKb() / 1024.0);
    if (port > 0) {
        for (const std::int32_t songs : {10'000, 100'000}) {
            residentMb.Add(std::to_string(songs), ResidentMbAfterList(program, watch, songs));
        }
    }
    JsonObject report;
    report.Add("to_main_ms", (mainNs - spawnNs) / 1e6)
        .Add("to_shown_ms", (shownNs - spawnNs) / 1e6)
        .Add("rss_mb", residentMb);
    return report;
}

}  // namespace
}  // namespace kavuro::bench

int main(int argc, char** argv) {
    using namespace kavuro;
    using namespace kavuro::bench;
    const std::int64_t mainNs = NowNs();
    int port = 0;
    if (argc == 3 && std::string(argv[1]) == "--port") {
        port = std::atoi(argv[2]);
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: %s [--port P]\n", argv[0]);
        return 2;
    }
    FetchWatch watch;
    const SessionSettings settings = watch.FixtureProgram(port);
    std::unique_ptr<FirstPaint> firstPaint;
    return RunProgram(settings, [&](Program& program) {
        firstPaint = std::make_unique<FirstPaint>(program.window());
        QTimer::singleShot(0, &program, [&] {
            const std::int64_t shownNs = firstPaint->ShownNs();
            std::printf("%s\n", Report(program, watch, mainNs, shownNs, port).Text().c_str());
            program.window()->close();
        });
    });
}
