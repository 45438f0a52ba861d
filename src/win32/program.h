// Program: Kavuro's life cycle around its one window on Windows, the twin of src/app's for
// Qt. Start-up builds the one matcher and then the window; the handlers bound to the
// window run only while the event gate is open; a press of the button is a fetch of the
// window's FetchLifeCycle; the program ends through the end step (exit code 0) or the
// fatal stop (an error box, exit code -1). The program never waits for a worker.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "life_cycle/fetch_life_cycle.h"
#include "win32/main_window.h"
#include "win32/win32_command_platform.h"

namespace kavuro::win32 {

// Ends the process now with the exit code, without running static destructors or
// waiting for any thread: a worker may still be running.
[[noreturn]] void EndProcessAtOnce(int exitCode);

struct ProgramSettings : FetchSettings {
    // How the end step and the fatal stop end the process; tests record the code.
    std::function<void(int exitCode)> endProcess = EndProcessAtOnce;
    // Shows the fatal stop's message; tests record it.
    std::function<void(const wchar_t* message)> showFatalMessage;
};

class Program final {
public:
    explicit Program(ProgramSettings settings = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Start-up on the UI thread: the fatal stop when GBK cannot be converted or the window
    // cannot be made; else the matcher, the exit hook, then the window, built behind the
    // gate, and shown.
    void Start();
    // The main window while it exists.
    MainWindow* window() const { return window_.get(); }
    bool gateOpen() const { return gateClosed_ == 0 && !gateClosedForGood_; }

    // Takes the UI thread's messages until the window has gone.
    void RunEventLoop();
    // Right after the event loop: no handler runs any more, every fetch is revoked and
    // asked to stop, the exit hook runs once, and the process ends with code 0.
    void EndStep();
    // The end on a failure the program cannot go on from; UI thread. From a worker the
    // failure travels to the UI thread through the window.
    void FatalStop(const wchar_t* message);

private:
    void LoadMainWindow();
    // "关于 Kavuro…": the version, the licence and the libraries inside, in a box of the
    // window's own with its icon.
    void ShowAbout();
    // A handler that runs only while the gate is open; an exception escaping it is the
    // fatal stop (it must never cross the system's frames).
    std::function<void()> Guarded(std::function<void()> handler);
    void StopFetches();

    ProgramSettings settings_;
    int gateClosed_ = 0;
    bool gateClosedForGood_ = false;
    std::shared_ptr<SharedMatcher> matcher_;
    std::function<void()> exitHook_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<FetchLifeCycle> fetches_;
    std::unique_ptr<StoreWindowOperations> commandOperations_;  // the UI thread's own
    Win32CommandPlatform platform_;
    SaveMemory saves_;  // where and as what this run last saved
    bool stopping_ = false;
};

// The whole program: start-up, the event loop, the end step. Reads no command line.
int RunProgram(ProgramSettings settings);

}  // namespace kavuro::win32
