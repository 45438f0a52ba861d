#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <ctime>
#include <thread>

#include "cli/interrupt_watch.h"

namespace kavuro::cli {

// SIGINT and SIGTERM, blocked in every thread and taken by sigtimedwait, so that no
// system call is cut short and curl never sees them.
struct InterruptWatch::Platform {
    sigset_t signals{};
    std::atomic<bool> done{false};
    std::atomic<int> caught{0};
    std::thread watcher;
};

InterruptWatch::InterruptWatch(std::stop_source stop) : platform_(std::make_unique<Platform>()) {
    Platform& p = *platform_;
    sigemptyset(&p.signals);
    sigaddset(&p.signals, SIGINT);
    sigaddset(&p.signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &p.signals, nullptr);
    p.watcher = std::thread([&p, stop]() mutable {
        const timespec poll{0, 100'000'000};
        while (!p.done) {
            const int signal = sigtimedwait(&p.signals, nullptr, &poll);
            if (signal > 0) {
                p.caught = signal;
                stop.request_stop();
                return;
            }
        }
    });
}

InterruptWatch::~InterruptWatch() {
    platform_->done = true;
    platform_->watcher.join();
}

int InterruptWatch::ExitStatus() const {
    const int signal = platform_->caught;
    return signal != 0 ? 128 + signal : 0;
}

}  // namespace kavuro::cli
