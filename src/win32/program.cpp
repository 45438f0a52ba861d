#include "win32/program.h"

#include <windows.h>

#include <cstdio>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "about/about.h"
#include "build_settings.h"
#include "commands/list_commands.h"
#include "text/gbk.h"
#include "win32/wide_text.h"
#include "win32/win32_texts.h"

namespace kavuro::win32 {

void EndProcessAtOnce(int exitCode) {
    std::fflush(nullptr);
    ExitProcess(static_cast<UINT>(exitCode));
}

Program::Program(ProgramSettings settings) : settings_(std::move(settings)) {}

Program::~Program() {
    fetches_.reset();  // no worker's failure reaches this program any more
    commandOperations_.reset();
    window_.reset();
}

void Program::Start() {
    if (!GbkCodePageAvailable()) {
        FatalStop(win32_texts::kNoCodePage);
        return;
    }
    matcher_ = std::make_shared<SharedMatcher>();
    exitHook_ = [matcher = matcher_] { DestroyUnlessInUse(*matcher); };
    LoadMainWindow();
}

std::function<void()> Program::Guarded(std::function<void()> handler) {
    return [this, handler = std::move(handler)] {
        if (!gateOpen()) {
            return;
        }
        try {
            handler();
        } catch (const std::bad_alloc&) {
            FatalStop(win32_texts::kOutOfMemory);
        } catch (...) {
            FatalStop(win32_texts::kUnexpected);
        }
    };
}

void Program::LoadMainWindow() {
    ++gateClosed_;
    const std::string_view homepage = build_settings::kHomepageUrl;
    window_ = std::make_unique<MainWindow>(std::wstring(homepage.begin(), homepage.end()));
    if (!window_->Created()) {
        window_.reset();
        FatalStop(win32_texts::kNoWindow);
        return;
    }
    MainWindow& window = *window_;
    platform_.SetOwner(window.handle());
    fetches_ = std::make_unique<FetchLifeCycle>(window.store(), matcher_, settings_);
    fetches_->BindFatalFailure(
        [&window](WorkerFailure failure) { window.PostFatalFailure(static_cast<int>(failure)); });
    window.fatalFailurePosted = [this](int failure) {
        FatalStop(static_cast<WorkerFailure>(failure) == WorkerFailure::OutOfMemory
                      ? win32_texts::kOutOfMemory
                      : win32_texts::kUnexpected);
    };
    commandOperations_ = std::make_unique<StoreWindowOperations>(window.store());
    StoreWindowOperations& operations = *commandOperations_;

    window.fetchPressed = Guarded([this] { fetches_->StartFetch(); });
    window.listMenuRequested = Guarded([&operations] { OnListRightClick(operations); });
    window.editBoxFocusGained = Guarded([&operations] { OnEditBoxFocusGained(operations); });
    const auto runItem = [this, &operations](MenuItem item) {
        for (const MenuCommand& command : MenuCommands()) {
            if (command.item == item) {
                Guarded([&] { command.run(operations, platform_, saves_); })();
            }
        }
    };
    window.menuItemChosen = runItem;
    window.aboutChosen = Guarded([this] { ShowAbout(); });
    // Not a handler: whatever else happens, no fetch may touch a window that has gone.
    window.destroyed = [this] { StopFetches(); };
    --gateClosed_;

    // The look is the system's own, through the manifest's common controls: nothing is left
    // for a created handler to switch on.
    window.Show();
}

void Program::ShowAbout() {
    const std::string text = AboutText(WindowAboutWords(), LibrariesInside());
    std::wstring wide(text.size(), L'\0');
    wide.resize(static_cast<std::size_t>(
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                            static_cast<int>(wide.size()))));
    MSGBOXPARAMSW box{};
    box.cbSize = sizeof(box);
    box.hwndOwner = window_ != nullptr ? window_->handle() : nullptr;
    box.hInstance = GetModuleHandleW(nullptr);
    box.lpszText = wide.c_str();
    box.lpszCaption = win32_texts::kAboutCaption;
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

void Program::StopFetches() {
    if (fetches_ != nullptr) {
        fetches_->StopFetches();
    }
}

void Program::EndStep() {
    gateClosedForGood_ = true;
    StopFetches();
    if (auto hook = std::exchange(exitHook_, nullptr)) {
        hook();
    }
    settings_.endProcess(0);
}

void Program::FatalStop(const wchar_t* message) {
    if (stopping_) {
        return;
    }
    stopping_ = true;
    gateClosedForGood_ = true;
    StopFetches();
    exitHook_ = nullptr;
    if (settings_.showFatalMessage) {
        settings_.showFatalMessage(message);
    } else {
        MessageBoxW(nullptr, message, win32_texts::kFatalStopCaption,
                    MB_OK | MB_ICONERROR | MB_TASKMODAL);
    }
    settings_.endProcess(-1);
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
