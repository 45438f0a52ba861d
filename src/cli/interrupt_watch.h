// The user's wish to stop kavuro-list (Ctrl+C, a polite kill), taken by a thread of its
// own for as long as the watch lives: the first one asks stop to stop, which aborts the
// running fetch at once. The platform's half is interrupt_watch_posix.cpp (signals) and
// its Windows twin (console control events).
#pragma once

#include <memory>
#include <stop_token>

namespace kavuro::cli {

class InterruptWatch {
public:
    // Takes the interruptions over from here on; start it before any other thread.
    explicit InterruptWatch(std::stop_source stop);
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    // The exit status an interrupted run ends with (130 for Ctrl+C, 143 for a
    // termination request), 0 while none came.
    int ExitStatus() const;

private:
    struct Platform;
    std::unique_ptr<Platform> platform_;
};

}  // namespace kavuro::cli
