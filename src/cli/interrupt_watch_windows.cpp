// Ctrl+C, Ctrl+Break and closing the console, through SetConsoleCtrlHandler; Windows calls
// the handler on a thread of its own, which is the watch's thread. The handler waits half
// a second for the program to end its run; one still running then (blocked writing to a
// pipe, say) is ended there and then, as Windows itself would end it.
#include <windows.h>

#include <atomic>
#include <mutex>

#include "cli/interrupt_watch.h"

namespace kavuro::cli {
namespace {

constexpr DWORD kGraceMilliseconds = 500;
constexpr UINT kInterruptedStatus = STATUS_CONTROL_C_EXIT;  // what cmd shows for Ctrl+C

// One watch at a time; the handler reaches it here.
std::mutex watchLock;
std::stop_source* watchedStop = nullptr;
std::function<void()>* watchedOnInterrupt = nullptr;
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
            return FALSE;  // no run to stop: Windows' own handling ends the program
        }
        if (!caught.exchange(true)) {
            watchedStop->request_stop();
            if (*watchedOnInterrupt) {
                (*watchedOnInterrupt)();
            }
        }
        ended = watchEnded;
    }
    if (WaitForSingleObject(ended, kGraceMilliseconds) != WAIT_OBJECT_0) {
        TerminateProcess(GetCurrentProcess(), kInterruptedStatus);
    }
    return TRUE;
}

}  // namespace

struct InterruptWatch::Platform {
    std::stop_source stop;
    std::function<void()> onInterrupt;
};

InterruptWatch::InterruptWatch(std::stop_source stop, std::function<void()> onInterrupt)
    : platform_(std::make_unique<Platform>(Platform{std::move(stop), std::move(onInterrupt)})) {
    {
        const std::lock_guard lock(watchLock);
        if (watchEnded == nullptr) {
            watchEnded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        }
        ResetEvent(watchEnded);
        caught = false;
        watchedStop = &platform_->stop;
        watchedOnInterrupt = &platform_->onInterrupt;
    }
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

InterruptWatch::~InterruptWatch() {
    const std::lock_guard lock(watchLock);
    watchedStop = nullptr;
    watchedOnInterrupt = nullptr;
    SetEvent(watchEnded);
}

int InterruptWatch::ExitStatus() const {
    return caught ? static_cast<int>(kInterruptedStatus) : 0;
}

}  // namespace kavuro::cli
