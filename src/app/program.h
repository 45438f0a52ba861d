// Program: Kavuro's window bound to Qt. The core's WindowSession is the program's life
// (start-up, the gate, the window's events, the end step and the fatal stop); this binds
// the Qt window's signals to it and gives it what only Qt can do: the error box, and the
// way from a worker to the UI thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTranslator>

#include <functional>
#include <memory>
#include <string_view>

#include "life_cycle/window_session.h"
#include "ui/main_window.h"
#include "ui/qt_command_platform.h"

namespace kavuro {

class Program final : public QObject, public WindowToolkit {
    Q_OBJECT
public:
    explicit Program(SessionSettings settings = {});
    ~Program() override;

    // Start-up on the UI thread: the session's; then the window, built behind the gate,
    // bound, given the XP-style look by its created handler, and shown.
    void Start();
    // The main window while it exists.
    MainWindow* window() const { return window_; }
    WindowSession& session() { return session_; }
    SharedMatcher& matcher() const { return session_.matcher(); }

    // Right after the event loop: the session's end step.
    void EndStep() { session_.EndStep(); }

    // WindowToolkit: a critical box without parent, application-modal, one OK button.
    void ShowFatalMessage(std::string_view message) override;
    void HandToUiThread(WorkerFailure failure) override;

private:
    void LoadMainWindow();

    WindowSession session_;
    QPointer<MainWindow> window_;
    QtCommandPlatform platform_;
};

// Runs work; any exception escaping it becomes program's fatal stop, or, with no program,
// the end with exit code -1. True when work returned normally.
bool RunGuarded(Program* program, const std::function<void()>& work);

// Installs Qt's own texts (the file dialog's labels and buttons, a message box's OK) in
// the system's language, so that they match the window's Chinese on a Chinese system;
// false when Qt has no translation for it.
bool InstallQtTranslations(QTranslator& translator);

// The whole program: start-up, the event loop, the end step. Reads no command line.
// started, when given, runs on the UI thread once the window is shown.
int RunProgram(SessionSettings settings, const std::function<void(Program&)>& started = {});

}  // namespace kavuro
