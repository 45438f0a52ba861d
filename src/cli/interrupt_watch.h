// The user's wish to stop kavuro-list (Ctrl+C, a polite kill, the terminal closing),
// taken by a thread of its own for as long as the watch lives: the first one asks stop
// to stop, which aborts the running fetch at once, and runs onInterrupt on the watch's
// thread. A program still running half a second later (blocked writing standard output,
// or opening a FIFO no one reads) is ended there and then with ExitStatus(). Output
// that nobody reads any more (a closed pipe) never ends the program: the write fails.
// The platform's half is interrupt_watch_posix.cpp (signals) and its Windows twin
// (console control events).
#pragma once

#include <functional>
#include <memory>
#include <stop_token>

namespace kavuro::cli {

class InterruptWatch {
public:
    // Takes the interruptions over from here on; start it before any other thread.
    // onInterrupt must be safe to call while the main thread runs on.
    explicit InterruptWatch(std::stop_source stop, std::function<void()> onInterrupt = {});
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    // The exit status an interrupted run ends with (128 + the signal on POSIX: 129 for a
    // closed terminal, 130 for Ctrl+C, 143 for a termination request), 0 while none came.
    int ExitStatus() const;

private:
    struct Platform;
    std::unique_ptr<Platform> platform_;
};

}  // namespace kavuro::cli
