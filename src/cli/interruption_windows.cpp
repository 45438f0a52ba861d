// Ctrl+C, Ctrl+Break and closing the console, through SetConsoleCtrlHandler. Windows calls
// the handler on a thread of its own. After a close it ends the process as soon as the
// handler returns, so the handler waits until the program has given up its half-written
// file (never past the five seconds Windows allows).
#include <windows.h>

#include <mutex>

#include "cli/interruption.h"

namespace kavuro::cli {
namespace {

std::mutex watchLock;
std::stop_source* watchedStop = nullptr;
HANDLE finished = nullptr;  // set once the program no longer needs to be waited for

BOOL WINAPI OnConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
        return FALSE;
    }
    HANDLE waitFor = nullptr;
    {
        const std::lock_guard lock(watchLock);
        if (watchedStop == nullptr) {
            return FALSE;
        }
        watchedStop->request_stop();
        waitFor = finished;
    }
    if (event == CTRL_CLOSE_EVENT) {
        WaitForSingleObject(waitFor, 4000);
    }
    return TRUE;
}

}  // namespace

struct Interruption::State {
    std::stop_source stop;
};

Interruption::Interruption(std::stop_source stop) : state_(new State{std::move(stop)}) {
    {
        const std::lock_guard lock(watchLock);
        watchedStop = &state_->stop;
        finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

Interruption::~Interruption() {
    {
        const std::lock_guard lock(watchLock);
        watchedStop = nullptr;
        SetEvent(finished);
    }
    // The event stays open: a close handler may still be waiting on it.
    delete state_;
}

int Interruption::ExitCode() const {
    return static_cast<int>(STATUS_CONTROL_C_EXIT);
}

}  // namespace kavuro::cli
