// The user's request to stop kavuro-list (Ctrl+C; on Linux also SIGTERM, on Windows also
// Ctrl+Break and closing the console): the running fetch is asked to stop, which aborts its
// page read at once, and nothing is written.
#pragma once

#include <stop_token>

namespace kavuro::cli {

class Interruption {
public:
    // Takes the requests over from here until destroyed; each one asks stop to stop.
    explicit Interruption(std::stop_source stop);
    ~Interruption();
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

    // The exit code that tells a caller the program was interrupted, as the system's
    // shells expect it (128 + the signal on Linux, STATUS_CONTROL_C_EXIT on Windows).
    int ExitCode() const;

private:
    struct State;
    State* state_;
};

}  // namespace kavuro::cli
