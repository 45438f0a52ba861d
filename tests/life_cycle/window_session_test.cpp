// The window session without a toolkit, for both windows at once: start-up, the gate, the
// window's events, the exit hook, the fatal stop and its box, a worker's failure handed to
// the UI thread, and the end with every worker joined. Meant to run under the thread
// sanitizer too.
#include "life_cycle/window_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "playlist/fetch_texts.h"
#include "support/case_name.h"
#include "support/loopback_http_server.h"
#include "support/playlist_answer.h"
#include "text/gbk.h"
#include "window/window_texts.h"

namespace kavuro {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kPlaylistPath = "/fcg-bin/cgi_playlist_xml.fcg";

// The toolkit's side as a test sees it: the fatal box's messages, and the failures
// workers hand over, carried out on the test's thread (the UI thread here) when asked.
class FakeToolkit final : public WindowToolkit {
public:
    void ShowFatalMessage(std::string_view message) override {
        const std::lock_guard lock(mutex_);
        messages.emplace_back(message);
        shownOnUiThread = std::this_thread::get_id() == uiThread_;
    }
    void HandToUiThread(WorkerFailure failure) override {
        const std::lock_guard lock(mutex_);
        handed_.push_back(failure);
        handedFromWorker = std::this_thread::get_id() != uiThread_;
    }
    // Carries out what workers handed over, as the UI thread's loop would.
    void RunHandedOver(WindowSession& session) {
        std::vector<WorkerFailure> handed;
        {
            const std::lock_guard lock(mutex_);
            handed.swap(handed_);
        }
        for (const WorkerFailure failure : handed) {
            session.WorkerFailed(failure);
        }
    }
    bool AnyHandedOver() const {
        const std::lock_guard lock(mutex_);
        return !handed_.empty();
    }

    std::vector<std::string> messages;
    bool shownOnUiThread = false;
    bool handedFromWorker = false;

private:
    mutable std::mutex mutex_;
    std::thread::id uiThread_ = std::this_thread::get_id();
    std::vector<WorkerFailure> handed_;
};

// The list commands' platform, keeping only the messages.
class QuietPlatform final : public CommandPlatform {
public:
    bool SetClipboardText(const Text&) override { return true; }
    void ShowMessage(const Text& text) override {
        if (throwOnMessage) {
            throwOnMessage();
        }
        messages.push_back(text);
    }
    bool ShowMessageOfferingFolder(const Text& text) override {
        ShowMessage(text);
        return false;
    }
    bool OpenFolder(const std::filesystem::path&) override { return false; }
    bool AskYesNo(const Text&) override { return false; }
    std::optional<SaveChoice> ChooseSaveFile(const SaveSuggestion&) override {
        return std::nullopt;
    }
    UserFolders Folders() override { return {}; }
    std::optional<std::filesystem::path> ChooseFolder(const std::filesystem::path&) override {
        return std::nullopt;
    }
    bool ShowProgress(const Text&, ProgressRun&) override { return false; }

    std::vector<Text> messages;
    std::function<void()> throwOnMessage;
};

bool WaitUntil(const std::function<bool()>& done) {
    for (auto waited = 0ms; waited < 30s; waited += 1ms) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

class WindowSessionTest : public testing::Test {
protected:
    void SetUp() override { test::KeepProxiesAway(); }
    void TearDown() override {
        session.reset();
        EXPECT_EQ(FetchLifeCycle::RunningWorkers(), 0);
    }

    // Starts a session as a toolkit's program does, its window made.
    void StartSession(SessionSettings settings = {}) {
        settings.request.addressPrefix = server.Address(std::string(kPlaylistPath) + "?uin=");
        settings.endProcess = [this](int exitCode) { exitCodes.push_back(exitCode); };
        session = std::make_unique<WindowSession>(std::move(settings), toolkit);
        ASSERT_TRUE(session->Start());
        EXPECT_FALSE(session->GateOpen());  // while the window is built
        session->WindowMade(store, platform);
        ASSERT_TRUE(session->GateOpen());
    }

    Text Status() { return store->TakeChanges().status; }

    test::LoopbackHttpServer server;
    FakeToolkit toolkit;
    QuietPlatform platform;
    std::shared_ptr<WindowStore> store = std::make_shared<WindowStore>("1234567890");
    StoreAccess window{store};
    std::vector<int> exitCodes;
    std::unique_ptr<WindowSession> session;
};

// A fetch routine that tells its number as the status and fails as the test says.
FetchRoutine Failing(std::function<void()> fail) {
    return [fail = std::move(fail)](const Text& number, const PlaylistRequest&, SharedMatcher&,
                                    std::stop_token, FetchListener* listener) -> FetchOutcome {
        listener->StatusChanged(number);
        fail();
        return {};
    };
}

TEST_F(WindowSessionTest, APressFetchesTheNumberReadThenAndTheClosingStatusNamesIt) {
    test::ScriptedAnswer slow = test::Status(200, test::PlaylistAnswer(test::ThreeSongs()));
    slow.replyDelay = 300ms;
    server.SetAnswer(std::string(kPlaylistPath), slow);
    StartSession();

    session->Press("12345");
    // The user clicks into the box while the fetch waits, which empties it.
    session->EditFocus();
    EXPECT_EQ(window.EditBoxText(), "");
    ASSERT_TRUE(WaitUntil([] { return FetchLifeCycle::RunningWorkers() == 0; }));

    EXPECT_EQ(Status(), ConcatTexts(fetch_texts::kQQ, "12345", fetch_texts::kDoneTotal, "3"));
    EXPECT_EQ(window.RowCount(), 3);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].rfind(
                  std::string("GET ") + std::string(kPlaylistPath) + "?uin=12345 ", 0),
              0u);
}

TEST_F(WindowSessionTest, TheMenusItemsRunTheirCommandsOnTheWindowsList) {
    StartSession();
    window.SetCellText(window.InsertRow(), 0, "a-x");
    window.SetStatusText(0, "kept");
    session->Menu(MenuItem::ClearAll);
    EXPECT_EQ(window.RowCount(), 0);
    EXPECT_EQ(Status(), "kept");
    // Copying with no row selected shows nothing.
    session->Menu(MenuItem::CopyAddress);
    EXPECT_TRUE(platform.messages.empty());
    // Without a UI the pop-up does nothing; the right click only sets its items.
    session->ListMenu();
    EXPECT_TRUE(exitCodes.empty());
}

TEST_F(WindowSessionTest, ClosingTheWindowJoinsAFetchWaitingOnTheNetworkAtOnce) {
    test::ScriptedAnswer stalled = test::Status(200, test::PlaylistAnswer({{"A", "a", "u"}}));
    stalled.stallAfter = 0;
    server.SetAnswer(std::string(kPlaylistPath), stalled);
    StartSession();
    session->Press("1");
    ASSERT_TRUE(server.WaitForRequests(1, 10s));

    const auto start = std::chrono::steady_clock::now();
    session->WindowGone();
    // The default limits would keep a fetch that was not stopped for 30 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(FetchLifeCycle::RunningWorkers(), 0);
    session->EndStep();
    EXPECT_EQ(exitCodes, std::vector<int>{0});
    EXPECT_FALSE(session->GateOpen());
}

TEST_F(WindowSessionTest, TheExitHookRunsOnceAndSparesAMatcherAFetchHolds) {
    StartSession();
    RegexMatcher& matcher = session->matcher().matcher;
    ASSERT_TRUE(matcher.Run("a", "a"));
    session->matcher().inUse.lock();
    session->EndStep();  // a fetch holds it: left to the process's end
    session->matcher().inUse.unlock();
    EXPECT_EQ(matcher.PatternText(), "a");

    session.reset();
    StartSession();
    RegexMatcher& fresh = session->matcher().matcher;
    ASSERT_TRUE(fresh.Run("a", "a"));
    session->EndStep();
    EXPECT_EQ(fresh.PatternText(), "");  // destroyed
    ASSERT_TRUE(fresh.Run("a", "a"));
    session->EndStep();
    EXPECT_EQ(fresh.PatternText(), "a");  // not a second time
    EXPECT_EQ(exitCodes, (std::vector<int>{0, 0, 0}));
}

TEST_F(WindowSessionTest, NoHandlerRunsAfterTheEndStep) {
    std::atomic<int> fetches{0};
    SessionSettings settings;
    settings.fetch = Failing([&] { ++fetches; });
    StartSession(settings);
    session->EndStep();
    session->Press("1");
    session->EditFocus();
    session->Menu(MenuItem::ClearAll);
    bool handled = false;
    session->Handle([&] { handled = true; });
    EXPECT_FALSE(handled);
    EXPECT_EQ(FetchLifeCycle::RunningWorkers(), 0);
    EXPECT_EQ(fetches, 0);
    EXPECT_EQ(window.EditBoxText(), "1234567890");
}

TEST_F(WindowSessionTest, TheFatalStopShowsItsMessageDropsTheExitHookAndEndsWithMinusOne) {
    StartSession();
    ASSERT_TRUE(session->matcher().matcher.Run("a", "a"));
    session->FatalStop(FatalReason::Unexpected);
    EXPECT_EQ(toolkit.messages, std::vector<std::string>{std::string(window_texts::kUnexpected)});
    EXPECT_TRUE(toolkit.shownOnUiThread);
    EXPECT_EQ(exitCodes, std::vector<int>{-1});

    EXPECT_FALSE(session->GateOpen());
    session->Press("1");
    EXPECT_EQ(FetchLifeCycle::RunningWorkers(), 0);
    session->FatalStop(FatalReason::OutOfMemory);  // once only
    EXPECT_EQ(toolkit.messages.size(), 1u);
    session->EndStep();  // only to see that the hook is gone
    EXPECT_EQ(session->matcher().matcher.PatternText(), "a");
}

TEST_F(WindowSessionTest, RunningOutOfMemoryOnAWorkerStopsOnTheUiThread) {
    SessionSettings settings;
    settings.fetch = Failing([] { throw std::bad_alloc(); });
    StartSession(settings);
    session->Press("started");
    ASSERT_TRUE(WaitUntil([&] { return toolkit.AnyHandedOver(); }));
    EXPECT_TRUE(toolkit.handedFromWorker);
    EXPECT_TRUE(toolkit.messages.empty());  // not before the UI thread takes it
    toolkit.RunHandedOver(*session);
    EXPECT_EQ(toolkit.messages, std::vector<std::string>{std::string(window_texts::kOutOfMemory)});
    EXPECT_TRUE(toolkit.shownOnUiThread);
    EXPECT_EQ(exitCodes, std::vector<int>{-1});
    EXPECT_EQ(Status(), "started");
}

TEST_F(WindowSessionTest, WithoutTheGbkCodePageStartUpIsTheFatalStop) {
    SessionSettings settings;
    settings.codePageAvailable = [] { return false; };
    settings.endProcess = [this](int exitCode) { exitCodes.push_back(exitCode); };
    session = std::make_unique<WindowSession>(std::move(settings), toolkit);
    EXPECT_FALSE(session->Start());
    EXPECT_EQ(toolkit.messages, std::vector<std::string>{std::string(window_texts::kNoCodePage)});
    EXPECT_EQ(exitCodes, std::vector<int>{-1});
    EXPECT_FALSE(session->GateOpen());
}

// A worker that fails as it winds down, the window gone, reaches no one: the program is
// ending anyway.
TEST_F(WindowSessionTest, AWorkerThatFailsAfterTheWindowHasGoneReachesNothing) {
    std::atomic<bool> started{false};
    SessionSettings settings;
    settings.fetch = [&](const Text&, const PlaylistRequest&, SharedMatcher&, std::stop_token stop,
                         FetchListener*) -> FetchOutcome {
        started = true;
        while (!stop.stop_requested()) {
            std::this_thread::sleep_for(1ms);
        }
        throw std::runtime_error("failed after the window had gone");
    };
    StartSession(settings);
    session->Press("1");
    ASSERT_TRUE(WaitUntil([&] { return started.load(); }));
    session->WindowGone();
    EXPECT_EQ(FetchLifeCycle::RunningWorkers(), 0);
    EXPECT_FALSE(toolkit.AnyHandedOver());
    session.reset();
    EXPECT_TRUE(toolkit.messages.empty());
    EXPECT_TRUE(exitCodes.empty());
}

// Whatever escapes a handler ends the same way: the error box and exit code -1, recorded
// here rather than ending the test.
struct EscapeCase {
    const char* name;
    std::function<void()> work;
    bool returns;
    std::string_view message;  // empty when no stop is expected
};

class EscapingExceptionTest : public WindowSessionTest,
                              public testing::WithParamInterface<EscapeCase> {};

TEST_P(EscapingExceptionTest, BecomesTheFatalStop) {
    StartSession();
    EXPECT_EQ(session->RunGuarded(GetParam().work), GetParam().returns);
    if (GetParam().message.empty()) {
        EXPECT_TRUE(toolkit.messages.empty());
        EXPECT_TRUE(exitCodes.empty());
        return;
    }
    EXPECT_EQ(toolkit.messages, std::vector<std::string>{std::string(GetParam().message)});
    EXPECT_EQ(exitCodes, std::vector<int>{-1});
}

INSTANTIATE_TEST_SUITE_P(
    Escapes, EscapingExceptionTest,
    testing::Values(EscapeCase{"Nothing", [] {}, true, {}},
                    EscapeCase{"OutOfMemory", [] { throw std::bad_alloc(); }, false,
                               window_texts::kOutOfMemory},
                    EscapeCase{"StandardException", [] { throw std::runtime_error("unexpected"); },
                               false, window_texts::kUnexpected},
                    EscapeCase{"AnythingElse", [] { throw 42; }, false, window_texts::kUnexpected}),
    test::CaseName());

// The window's own handlers are guarded too: a command that fails is the fatal stop.
TEST_F(WindowSessionTest, ACommandThatRunsOutOfMemoryIsTheFatalStop) {
    StartSession();
    window.SetCellText(window.InsertRow(), 0, "a-x");
    store->TakeChanges();  // shown, so that it can be selected
    store->SelectionChanged(0);
    platform.throwOnMessage = [] { throw std::bad_alloc(); };
    session->Menu(MenuItem::CopyNameAndSinger);
    EXPECT_EQ(toolkit.messages, std::vector<std::string>{std::string(window_texts::kOutOfMemory)});
    EXPECT_EQ(exitCodes, std::vector<int>{-1});
}

}  // namespace
}  // namespace kavuro
