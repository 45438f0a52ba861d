// Program: Kavuro's life cycle around its one window, bound to Qt. Start-up builds the one
// matcher and then the window; the handlers bound to the window run only while the event
// gate is open; a press of the button is a fetch of the window's FetchLifeCycle; the
// program ends through the end step (exit code 0) or the fatal stop (exit code -1).
//
// A new press, the window closing, the end step and the fatal stop revoke the running
// fetch on the UI thread and ask it to stop, so a cancelled fetch changes nothing after
// that moment, and the program never waits for a worker.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTranslator>

#include <functional>
#include <memory>

#include "life_cycle/fetch_life_cycle.h"
#include "text/gbk.h"
#include "ui/main_window.h"
#include "ui/qt_command_platform.h"

namespace kavuro {

// Ends the process now with the exit code, without running static destructors or
// waiting for any thread: a worker may still be running.
[[noreturn]] void EndProcessAtOnce(int exitCode);

struct ProgramSettings : FetchSettings {
    // Whether the texts can be converted at all; tests pretend they cannot.
    std::function<bool()> codePageAvailable = GbkCodePageAvailable;
    // How the end step and the fatal stop end the process; tests record the code.
    std::function<void(int exitCode)> endProcess = EndProcessAtOnce;
};

// Holds back every handler while the window is being built, and for good once the
// program ends. UI thread only.
class EventGate {
public:
    void Close() { ++closed_; }
    void Open() { --closed_; }
    void CloseForGood() { closedForGood_ = true; }
    bool IsOpen() const { return closed_ == 0 && !closedForGood_; }

private:
    int closed_ = 0;
    bool closedForGood_ = false;
};

class Program final : public QObject {
    Q_OBJECT
public:
    explicit Program(ProgramSettings settings = {});
    ~Program() override;

    // Start-up on the UI thread: the fatal stop when GBK cannot be converted; else the matcher, the
    // exit hook, then the window, built behind the gate, given the XP-style look by its created
    // handler, and shown.
    void Start();
    // The main window while it exists.
    MainWindow* window() const { return window_; }
    SharedMatcher& matcher() const { return *matcher_; }
    const EventGate& gate() const { return gate_; }

    // Right after the event loop: no handler runs any more, every fetch is revoked and
    // asked to stop, the exit hook runs once, and the process ends with code 0.
    void EndStep();
    // The end on a failure the program cannot go on from: no handler runs any more, the
    // message is shown in an error box, the exit hook is dropped unrun, and the process
    // ends with code -1. Callable from any thread; a worker hands the whole stop to the
    // UI thread, the only one that can show a box, and goes on to end.
    void FatalStop(const QString& message);

private:
    void LoadMainWindow();
    // A handler that runs only while the gate is open.
    template <typename Handler>
    auto Guarded(Handler handler);
    void StopFetches();

    ProgramSettings settings_;
    EventGate gate_;
    std::shared_ptr<SharedMatcher> matcher_;
    std::function<void()> exitHook_;
    QPointer<MainWindow> window_;
    std::unique_ptr<FetchLifeCycle> fetches_;
    std::unique_ptr<StoreWindowOperations> commandOperations_;  // the UI thread's own
    QtCommandPlatform platform_;
    SaveMemory saves_;
    bool stopping_ = false;
};

// Runs work; any exception escaping it becomes the fatal stop of program (kOutOfMemory for
// an allocation failure, a general message for anything else), or, with no program, the
// end with exit code -1. True when work returned normally.
bool RunGuarded(Program* program, const std::function<void()>& work);

// Installs Qt's own texts (the file dialog's labels and buttons, a message box's OK) in
// the system's language, so that they match the window's Chinese on a Chinese system;
// false when Qt has no translation for it.
bool InstallQtTranslations(QTranslator& translator);

// The whole program: start-up, the event loop, the end step. Reads no command line.
// started, when given, runs on the UI thread once the window is shown.
int RunProgram(ProgramSettings settings, const std::function<void(Program&)>& started = {});

}  // namespace kavuro
