// Program: Kavuro's window bound to Windows. The core's WindowSession is the program's life
// (start-up, the gate, the window's events, the end step and the fatal stop); this binds
// the native window's events to it, runs the message loop, and gives the session what only
// Windows can do: the error box, and the way from a worker to the UI thread.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "life_cycle/window_session.h"
#include "win32/main_window.h"
#include "win32/win32_command_platform.h"

namespace kavuro::win32 {

struct ProgramSettings : SessionSettings {
    // Shows the fatal stop's message (UTF-8) in place of the error box; tests record it.
    std::function<void(std::string_view message)> showFatalMessage;
};

class Program final : public WindowToolkit {
public:
    explicit Program(ProgramSettings settings = {});
    ~Program() override;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Start-up on the UI thread: the session's; then the window, built behind the gate
    // (the fatal stop when it cannot be made), bound, and shown.
    void Start();
    // The main window while it exists.
    MainWindow* window() const { return window_.get(); }
    WindowSession& session() { return session_; }

    // Takes the UI thread's messages until the window has gone.
    void RunEventLoop();
    // Right after the event loop: the session's end step.
    void EndStep() { session_.EndStep(); }

    // WindowToolkit: a task-modal error box.
    void ShowFatalMessage(std::string_view message) override;
    // Posted to the window, whose procedure hands it to the session.
    void HandToUiThread(WorkerFailure failure) override;

private:
    void LoadMainWindow();
    // "关于 Kavuro…": the version, the licence and the libraries inside, in a box of the
    // window's own with its icon.
    void ShowAbout();

    std::function<void(std::string_view)> showFatalMessage_;
    WindowSession session_;
    std::unique_ptr<MainWindow> window_;
    Win32CommandPlatform platform_;
};

// The whole program: start-up, the event loop, the end step. Reads no command line.
int RunProgram(ProgramSettings settings);

}  // namespace kavuro::win32
