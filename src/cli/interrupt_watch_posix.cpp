#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>

#include "cli/interrupt_watch.h"

namespace kavuro::cli {
namespace {

// Every signal whose default would end the program leaving its temporary file behind
// and that a program may catch; SIGPIPE is ignored instead.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGUSR1,
                                  SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ};
constexpr auto kGrace = std::chrono::milliseconds(500);

}  // namespace

// The signals are blocked in every thread and taken by sigtimedwait, so that no system
// call is cut short and curl never sees them.
struct InterruptWatch::Platform {
    sigset_t signals{};
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;  // under mutex
    std::atomic<int> caught{0};
    std::thread watcher;
};

InterruptWatch::InterruptWatch(std::stop_source stop, std::function<void()> onInterrupt)
    : platform_(std::make_unique<Platform>()) {
    Platform& p = *platform_;
    ::signal(SIGPIPE, SIG_IGN);
    sigemptyset(&p.signals);
    for (const int signal : kEndingSignals) {
        sigaddset(&p.signals, signal);
    }
    pthread_sigmask(SIG_BLOCK, &p.signals, nullptr);
    p.watcher = std::thread([&p, stop, onInterrupt = std::move(onInterrupt)]() mutable {
        const timespec poll{0, 100'000'000};
        int signal = 0;
        for (;;) {
            {
                const std::lock_guard lock(p.mutex);
                if (p.done) {
                    return;
                }
            }
            signal = sigtimedwait(&p.signals, nullptr, &poll);
            if (signal > 0) {
                break;
            }
        }
        p.caught = signal;
        stop.request_stop();
        if (onInterrupt) {
            onInterrupt();
        }
        std::unique_lock lock(p.mutex);
        if (!p.ended.wait_for(lock, kGrace, [&p] { return p.done; })) {
            std::_Exit(128 + signal);
        }
    });
}

InterruptWatch::~InterruptWatch() {
    {
        const std::lock_guard lock(platform_->mutex);
        platform_->done = true;
    }
    platform_->ended.notify_all();
    platform_->watcher.join();
}

int InterruptWatch::ExitStatus() const {
    const int signal = platform_->caught;
    return signal != 0 ? 128 + signal : 0;
}

}  // namespace kavuro::cli
