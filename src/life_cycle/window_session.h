// WindowSession: Kavuro's life around its one window, whatever toolkit draws it. Start-up
// builds the one matcher; the window is built behind the closed event gate and handed
// over; from then on the window's events (a press of the button with the number the
// window read, a menu item, the list's menu, the edit box's focus) are the session's,
// each run only while the gate is open, and an exception escaping one is the fatal stop.
// The program ends through the end step (every fetch joined, the exit hook, exit code 0)
// or the fatal stop (the error box, exit code -1).
//
// Each toolkit's program binds its window's signals to a session and gives it the few
// things only the toolkit can do (WindowToolkit); the session starts and joins every
// thread. UI thread only, unless said.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "commands/list_commands.h"
#include "commands/save_memory.h"
#include "life_cycle/fetch_life_cycle.h"
#include "text/gbk.h"
#include "window/window_store.h"

namespace kavuro {

// Ends the process now with the exit code, without running static destructors or
// waiting for any thread.
[[noreturn]] void EndProcessAtOnce(int exitCode);
// How a session ends the process unless told otherwise: the end step's 0 returns, so that
// the program ends normally with every worker joined; any other code ends it at once.
void EndProcess(int exitCode);

// Why the program cannot go on.
enum class FatalReason { OutOfMemory, Unexpected, NoCodePage, NoWindow };
// The fatal stop's message (UTF-8).
std::string_view FatalMessage(FatalReason reason);

struct SessionSettings : FetchSettings {
    // Whether the texts can be converted at all; tests pretend they cannot.
    std::function<bool()> codePageAvailable = GbkCodePageAvailable;
    // How the end step (0) and the fatal stop (-1) end the process; tests record the code.
    std::function<void(int exitCode)> endProcess = EndProcess;
};

// What only the toolkit can do for a session.
class WindowToolkit {
public:
    virtual ~WindowToolkit() = default;
    // Shows the fatal stop's message (UTF-8) in an error box owned by no window, modal to
    // the whole program, and returns once it is closed.
    virtual void ShowFatalMessage(std::string_view message) = 0;
    // From a worker: has the session's WorkerFailed(failure) called on the UI thread soon,
    // unless the program has gone by then.
    virtual void HandToUiThread(WorkerFailure failure) = 0;
};

class WindowSession final {
public:
    WindowSession(SessionSettings settings, WindowToolkit& toolkit);
    // Joins every fetch; no worker's failure reaches the toolkit any more.
    ~WindowSession();
    WindowSession(const WindowSession&) = delete;
    WindowSession& operator=(const WindowSession&) = delete;

    // Start-up: the fatal stop (and false) when GBK cannot be converted; else the matcher,
    // the exit hook, and the gate closed while the window is built.
    bool Start();
    // The window is built: its store, and the platform its commands use (which must
    // outlive the session's use of it); the gate opens.
    void WindowMade(std::shared_ptr<WindowStore> store, CommandPlatform& platform);

    // The window's events.
    void Press(const Text& number);
    void Menu(MenuItem item);
    void ListMenu();
    void EditFocus();
    // Any other handler of the window's, under the same rules.
    void Handle(const std::function<void()>& handler);
    // Not a handler: whatever else happens, no fetch may touch a window that has gone.
    // Every fetch is stopped and joined.
    void WindowGone();

    // Right after the event loop: no handler runs any more, every fetch is stopped and
    // joined, the exit hook runs once, and the process ends with code 0.
    void EndStep();
    // The end on a failure the program cannot go on from: no handler runs any more, every
    // fetch is revoked and asked to stop, the message is shown in the toolkit's error box,
    // the exit hook is dropped unrun, and the process ends with code -1. Once only.
    void FatalStop(FatalReason reason);
    // A worker's failure, handed to the UI thread by the toolkit.
    void WorkerFailed(WorkerFailure failure);
    // Runs work; any exception escaping it becomes the fatal stop (kOutOfMemory for an
    // allocation failure, a general message for anything else). True when work returned
    // normally.
    bool RunGuarded(const std::function<void()>& work);

    bool GateOpen() const { return gateClosed_ == 0 && !gateClosedForGood_; }
    // The one matcher, once started.
    SharedMatcher& matcher() const { return *matcher_; }

private:
    SessionSettings settings_;
    WindowToolkit& toolkit_;
    int gateClosed_ = 0;
    bool gateClosedForGood_ = false;
    bool stopping_ = false;
    std::shared_ptr<SharedMatcher> matcher_;
    std::function<void()> exitHook_;
    std::unique_ptr<FetchLifeCycle> fetches_;
    std::unique_ptr<StoreAccess> commandAccess_;  // the UI thread's own
    CommandPlatform* platform_ = nullptr;
    SaveMemory saves_;  // where and as what this run last saved
};

}  // namespace kavuro
