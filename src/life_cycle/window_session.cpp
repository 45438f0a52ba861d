/*
 * Runs the window's life through a gate: Start closes it by one step and WindowMade opens it
 * again, so WindowMade must follow Start, and events reach their handlers only while it is open.
 * Each handler runs under RunGuarded, which turns any escaping exception into FatalStop. A
 * worker's failure travels from the fetch life cycle to the toolkit, which brings it back to the
 * UI thread as WorkerFailed. The program ends either by EndStep, which joins every fetch and runs
 * the exit hook, or by FatalStop, which only stops them and ends with -1.
 */
#include "life_cycle/window_session.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

#include "window/window_texts.h"

namespace kavuro {

void EndProcessAtOnce(int exitCode) {
    // _Exit skips stdio's own flushing, so every open output stream is flushed first.
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

void EndProcess(int exitCode) {
    // Code 0 returns, so the caller goes on and the program ends normally.
    if (exitCode != 0) {
        EndProcessAtOnce(exitCode);
    }
}

std::string_view FatalMessage(FatalReason reason) {
    switch (reason) {
        case FatalReason::OutOfMemory:
            return window_texts::kOutOfMemory;
        case FatalReason::NoCodePage:
            return window_texts::kNoCodePage;
        case FatalReason::NoWindow:
            return window_texts::kNoWindow;
        case FatalReason::Unexpected:
            break;
    }
    // Unexpected, and any value outside the enum, get the general message.
    return window_texts::kUnexpected;
}

WindowSession::WindowSession(SessionSettings settings, WindowToolkit& toolkit)
    : settings_(std::move(settings)), toolkit_(toolkit) {}

WindowSession::~WindowSession() {
    // Reset first so that every worker is joined, and the failure line cut, before any other
    // member of the session is destroyed.
    fetches_.reset();
}

bool WindowSession::Start() {
    if (!settings_.codePageAvailable()) {
        FatalStop(FatalReason::NoCodePage);
        return false;
    }
    matcher_ = std::make_shared<SharedMatcher>();
    // The hook holds its own copy of the shared pointer, so the matcher lives until the hook runs
    // or is dropped.
    exitHook_ = [matcher = matcher_] { DestroyUnlessInUse(*matcher); };
    ++gateClosed_;
    return true;
}

void WindowSession::WindowMade(std::shared_ptr<WindowStore> store, CommandPlatform& platform) {
    fetches_ = std::make_unique<FetchLifeCycle>(store, matcher_, settings_);
    // This runs on the worker's thread, so it only hands the failure over; WorkerFailed then runs
    // on the UI thread.
    fetches_->BindFatalFailure([this](WorkerFailure failure) { toolkit_.HandToUiThread(failure); });
    commandAccess_ = std::make_unique<StoreAccess>(std::move(store));
    platform_ = &platform;
    --gateClosed_;
}

void WindowSession::Handle(const std::function<void()>& handler) {
    if (GateOpen()) {
        RunGuarded(handler);
    }
}

void WindowSession::Press(const Text& number) {
    // StartFetch's false is ignored: a press with no thread has no effect.
    Handle([&] { fetches_->StartFetch(number); });
}

void WindowSession::Menu(MenuItem item) {
    Handle([&] {
        // Every command whose item matches runs, in MenuCommands' order; with no match nothing
        // runs.
        for (const MenuCommand& command : MenuCommands()) {
            if (command.item == item) {
                command.run(*commandAccess_, *platform_, saves_);
            }
        }
    });
}

void WindowSession::ListMenu() {
    Handle([&] { OnListRightClick(*commandAccess_, *commandAccess_); });
}

void WindowSession::EditFocus() {
    Handle([&] { OnEditBoxFocusGained(*commandAccess_); });
}

void WindowSession::WindowGone() {
    // Null when the window was never made, as after a failed Start; then there is nothing to join.
    if (fetches_ != nullptr) {
        fetches_->JoinFetches();
    }
}

void WindowSession::EndStep() {
    gateClosedForGood_ = true;
    WindowGone();
    // std::exchange empties the hook before it runs, so a second EndStep runs it no more.
    if (auto hook = std::exchange(exitHook_, nullptr)) {
        hook();
    }
    settings_.endProcess(0);
}

void WindowSession::FatalStop(FatalReason reason) {
    // Once only: a failure arriving during the stop, as from another worker, returns here.
    if (stopping_) {
        return;
    }
    stopping_ = true;
    gateClosedForGood_ = true;
    // Not joined: a worker that ran out of memory may never get to its end.
    if (fetches_ != nullptr) {
        fetches_->StopFetches();
    }
    exitHook_ = nullptr;
    try {
        toolkit_.ShowFatalMessage(FatalMessage(reason));
    } catch (...) {
        // Even without its message the stop goes on to its end.
    }
    settings_.endProcess(-1);
}

void WindowSession::WorkerFailed(WorkerFailure failure) {
    FatalStop(failure == WorkerFailure::OutOfMemory ? FatalReason::OutOfMemory
                                                    : FatalReason::Unexpected);
}

bool WindowSession::RunGuarded(const std::function<void()>& work) {
    try {
        work();
        return true;
    } catch (const std::bad_alloc&) {
        FatalStop(FatalReason::OutOfMemory);
    } catch (...) {
        FatalStop(FatalReason::Unexpected);
    }
    return false;
}

}  // namespace kavuro
