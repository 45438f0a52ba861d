#include "win32/program.h"

#include <windows.h>

#include <string>
#include <utility>

#include "about/about.h"
#include "build_settings.h"
#include "win32/wide_text.h"
#include "window/window_texts.h"

namespace kavuro::win32 {

Program::Program(ProgramSettings settings)
    : showFatalMessage_(std::move(settings.showFatalMessage)),
      session_(std::move(settings), *this) {}

Program::~Program() {
    window_.reset();  // the session joins its fetches as the window goes
}

void Program::Start() {
    if (session_.Start()) {
        LoadMainWindow();
    }
}

void Program::LoadMainWindow() {
    const std::string_view homepage = build_settings::kHomepageUrl;
    window_ = std::make_unique<MainWindow>(std::wstring(homepage.begin(), homepage.end()));
    if (!window_->Created()) {
        window_.reset();
        session_.FatalStop(FatalReason::NoWindow);
        return;
    }
    MainWindow& window = *window_;
    WindowSession& session = session_;
    platform_.SetOwner(window.handle());
    window.fetchPressed = [&window, &session] { session.Press(TextFromWide(window.EditText())); };
    window.listMenuRequested = [&session] { session.ListMenu(); };
    window.editBoxFocusGained = [&session] { session.EditFocus(); };
    window.menuItemChosen = [&session](MenuItem item) { session.Menu(item); };
    window.aboutChosen = [this, &session] { session.Handle([this] { ShowAbout(); }); };
    window.workerFailurePosted = [&session](WorkerFailure failure) {
        session.WorkerFailed(failure);
    };
    // Not a handler: whatever else happens, no fetch may touch a window that has gone.
    window.destroyed = [&session] { session.WindowGone(); };
    session.WindowMade(window.store(), platform_);

    // The look is the system's own, through the manifest's common controls: nothing is left
    // for a created handler to switch on.
    window.Show();
}

void Program::ShowAbout() {
    const std::wstring text = WideFromUtf8(AboutText(WindowAboutWords(), LibrariesInside()));
    const std::wstring caption = WideFromUtf8(window_texts::kAboutCaption);
    MSGBOXPARAMSW box{};
    box.cbSize = sizeof(box);
    box.hwndOwner = window_ != nullptr ? window_->handle() : nullptr;
    box.hInstance = GetModuleHandleW(nullptr);
    box.lpszText = text.c_str();
    box.lpszCaption = caption.c_str();
    box.dwStyle = MB_OK | MB_USERICON;
    box.lpszIcon = MAKEINTRESOURCEW(1);  // the program's own
    MessageBoxIndirectW(&box);
}

void Program::RunEventLoop() {
    MSG message;
    while (window_ != nullptr && GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (window_->handle() == nullptr || !window_->TakeKeys(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

void Program::ShowFatalMessage(std::string_view message) {
    if (showFatalMessage_) {
        showFatalMessage_(message);
        return;
    }
    MessageBoxW(nullptr, WideFromUtf8(message).c_str(),
                WideFromUtf8(window_texts::kFatalStopCaption).c_str(),
                MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

void Program::HandToUiThread(WorkerFailure failure) {
    if (window_ != nullptr) {
        window_->PostWorkerFailure(failure);
    }
}

int RunProgram(ProgramSettings settings) {
    // OLE on the UI thread for as long as the window lives: the names that screen readers
    // read are given through it. Left by the process's end.
    OleInitialize(nullptr);
    Program program(std::move(settings));
    program.Start();
    if (program.window() != nullptr) {
        program.RunEventLoop();
    }
    program.EndStep();
    return 0;
}

}  // namespace kavuro::win32
