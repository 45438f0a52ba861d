// Ctrl+C, Ctrl+Break and closing the console, through SetConsoleCtrlHandler; Windows calls
// the handler on a thread of its own. After a close Windows ends the process as soon as
// the handler returns, so the handler waits (within the five seconds Windows allows)
// until the watch ends, by when the program has given up its half-written file.
#include <windows.h>

#include <atomic>
#include <mutex>

#include "cli/interrupt_watch.h"

namespace kavuro::cli {
namespace {

// One watch at a time; the handler reaches it here.
std::mutex watchLock;
std::stop_source* watchedStop = nullptr;
std::atomic<bool> caught{false};
HANDLE watchEnded = nullptr;  // manual-reset; never closed, a handler may wait on it

BOOL WINAPI OnConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
        return FALSE;
    }
    HANDLE ended = nullptr;
    {
        const std::lock_guard lock(watchLock);
        if (watchedStop == nullptr) {
            return FALSE;  // no fetch to stop: Windows' own handling ends the program
        }
        caught = true;
        watchedStop->request_stop();
        ended = watchEnded;
    }
    if (event == CTRL_CLOSE_EVENT) {
        WaitForSingleObject(ended, 4000);
    }
    return TRUE;
}

}  // namespace

struct InterruptWatch::Platform {
    std::stop_source stop;
};

InterruptWatch::InterruptWatch(std::stop_source stop) : platform_(std::make_unique<Platform>()) {
    platform_->stop = std::move(stop);
    {
        const std::lock_guard lock(watchLock);
        if (watchEnded == nullptr) {
            watchEnded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        }
        ResetEvent(watchEnded);
        caught = false;
        watchedStop = &platform_->stop;
    }
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

InterruptWatch::~InterruptWatch() {
    const std::lock_guard lock(watchLock);
    watchedStop = nullptr;
    SetEvent(watchEnded);
}

int InterruptWatch::ExitStatus() const {
    // What cmd and PowerShell show for a program that Ctrl+C ended.
    return caught ? static_cast<int>(STATUS_CONTROL_C_EXIT) : 0;
}

}  // namespace kavuro::cli
