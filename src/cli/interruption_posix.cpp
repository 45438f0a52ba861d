// SIGINT and SIGTERM, taken by a thread of their own. Blocked in every other thread, so no
// system call is cut short and curl never sees them.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <ctime>
#include <thread>

#include "cli/interruption.h"

namespace kavuro::cli {

struct Interruption::State {
    sigset_t signals{};
    std::atomic<bool> done{false};
    std::atomic<int> caught{0};
    std::thread watcher;
};

Interruption::Interruption(std::stop_source stop) : state_(new State) {
    sigemptyset(&state_->signals);
    sigaddset(&state_->signals, SIGINT);
    sigaddset(&state_->signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &state_->signals, nullptr);
    state_->watcher = std::thread([state = state_, stop]() mutable {
        const timespec poll{0, 100'000'000};
        while (!state->done) {
            const int signal = sigtimedwait(&state->signals, nullptr, &poll);
            if (signal > 0) {
                state->caught = signal;
                stop.request_stop();
                return;
            }
        }
    });
}

Interruption::~Interruption() {
    state_->done = true;
    state_->watcher.join();
    delete state_;
}

int Interruption::ExitCode() const {
    const int signal = state_->caught;
    return 128 + (signal != 0 ? signal : SIGINT);
}

}  // namespace kavuro::cli
