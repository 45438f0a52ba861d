/*
 * These tests run the whole program against a loopback HTTP server through ProgramFixture. A test
 * starts the program, optionally with changed SessionSettings, calls Press with a number and waits
 * for the workers or for the server's requests, then reads the list and the status back from the
 * window. Playlist answers are written in UTF-8 and turned into GBK before PlaylistAnswer wraps
 * them. Fatal stops are seen through AnswerMessageBox, which records the error box, and through
 * exitCodes, which collects the codes the program ends with.
 */
#include "app/program.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "playlist/fetch_texts.h"
#include "support/loopback_http_server.h"
#include "support/playlist_answer.h"
#include "support/program_fixture.h"
#include "support/qt_print.h"
#include "support/qt_wait.h"
#include "text/gbk.h"
#include "ui/qt_text.h"
#include "ui/song_list.h"
#include "ui/xp_look.h"

namespace kavuro {
namespace {

using test::LoopbackHttpServer;
using test::ScriptedAnswer;
using test::WaitUntil;

// The service's answer for these songs, given here in UTF-8.
std::string Playlist(const std::vector<test::Song>& songs) {
    // Each field is converted on its own, so the answer carries GBK bytes while the test data
    // stays readable UTF-8.
    std::vector<test::Song> gbk;
    for (const test::Song& song : songs) {
        gbk.push_back({Utf8ToGbk(song.singer), Utf8ToGbk(song.name), Utf8ToGbk(song.address)});
    }
    return test::PlaylistAnswer(gbk);
}

// For example, DoneText("12345", 2) joins kQQ, "12345", kDoneTotal and "2" into the expected
// status text.
QString DoneText(const char* number, int total) {
    return ToQString(ConcatTexts(fetch_texts::kQQ, std::string_view(number),
                                 fetch_texts::kDoneTotal, IntegerToText(total)));
}

// The list's rows as "cell 0 | cell 1", in list order, as the window shows them.
std::vector<QString> Rows(MainWindow& window) {
    // ShowStoreChanges runs first so that the model holds the store's latest rows before they are
    // read.
    window.ShowStoreChanges();
    std::vector<QString> rows;
    const QAbstractItemModel& model = *window.list()->model();
    for (int row = 0; row < model.rowCount(); ++row) {
        rows.push_back(model.index(row, 0).data().toString() + " | " +
                       model.index(row, 1).data().toString());
    }
    return rows;
}

QString ShownStatus(MainWindow& window) {
    // This is flushed for the same reason as in Rows, so the label shows the store's current
    // status.
    window.ShowStoreChanges();
    return window.statusPart()->text();
}

using ProgramTest = test::ProgramFixture;

// Sees whether the look was on when the main window was first shown.
class ShowWatcher final : public QObject {
public:
    // This latches on the first Show, so a later show of the window cannot overwrite what was
    // recorded.
    bool shown = false;
    // This is true when an application style sheet was already set when the window first appeared.
    bool lookWhenShown = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<MainWindow*>(watched) && !shown) {
            shown = true;
            lookWhenShown = !qApp->styleSheet().isEmpty();
        }
        // Returning false lets every event go on, so the filter only watches.
        return false;
    }
};

TEST_F(ProgramTest, StartShowsTheWindowInTheLookWithTheFocusOnTheList) {
    // The filter is installed only around StartProgram, so the Show it records is the one made by
    // the start.
    ShowWatcher watcher;
    qApp->installEventFilter(&watcher);
    StartProgram();
    qApp->removeEventFilter(&watcher);
    EXPECT_TRUE(watcher.shown);
    EXPECT_TRUE(watcher.lookWhenShown);
    EXPECT_TRUE(program->session().GateOpen());
    EXPECT_EQ(QApplication::focusWidget(), Window().list());
    EXPECT_EQ(Window().editBox()->text(), "1234567890");
    EXPECT_EQ(FetchLifeCycle::RunningWorkers(), 0);
}

TEST_F(ProgramTest, APressFetchesThePlaylistIntoTheList) {
    server.SetAnswer(std::string(test::kPlaylistPath),
                     test::Status(200, Playlist({{"江南民歌", "茉莉花", "http://m/1.mp3"},
                                                 {"李叔同", "送别", "http://m/2.mp3"}})));
    StartProgram();
    Press("12345");
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_EQ(Rows(Window()),
              (std::vector<QString>{QStringLiteral("茉莉花-江南民歌 | http://m/1.mp3"),
                                    QStringLiteral("送别-李叔同 | http://m/2.mp3")}));
    EXPECT_EQ(ShownStatus(Window()), DoneText("12345", 2));
    ASSERT_EQ(server.Requests().size(), 1u);
    // The rfind at position 0 checks that the request line starts with "GET path?uin=12345 ",
    // which means the pressed number went out as the uin query.
    EXPECT_EQ(server.Requests()[0].rfind(
                  std::string("GET ") + std::string(test::kPlaylistPath) + "?uin=12345 ", 0),
              0u);
    EXPECT_TRUE(Window().button()->isEnabled());
}

TEST_F(ProgramTest, ASecondPressCancelsTheFirstFetchAndTheListNeverMixesRows) {
    // Left alone, the first fetch would end after a second's stall with two songs of its
    // own, after the second fetch had written its rows.
    const std::string first =
        Playlist({{"A", "first-1", "http://a/1"}, {"A", "first-2", "http://a/2"}});
    // The 100 trailing spaces make the body longer than what is sent before the stall, so the
    // client gets both songs but the answer cannot finish.
    ScriptedAnswer stalling = test::Status(200, first + std::string(100, ' '));
    stalling.stallAfter = stalling.HeadSize() + first.size();
    server.SetAnswer(std::string(test::kPlaylistPath) + "?uin=111", stalling);
    server.SetAnswer(std::string(test::kPlaylistPath) + "?uin=222",
                     test::Status(200, Playlist({{"B", "second-1", "http://b/1"}})));
    SessionSettings settings;
    // With a one-second stall time, the first fetch would end on its own soon after the second, if
    // it were not cancelled.
    settings.request.limits.stallTime = std::chrono::milliseconds(1000);
    StartProgram(settings);

    Press("111");
    // Waiting for the first request makes the second press land while the first fetch is still in
    // flight.
    ASSERT_TRUE(WaitForRequests(1));
    Press("222");
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_EQ(Rows(Window()), std::vector<QString>{"second-1-B | http://b/1"});
    EXPECT_EQ(ShownStatus(Window()), DoneText("222", 1));
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(ProgramTest, ClosingTheWindowStopsTheFetchAndTheEndStepEndsWithZero) {
    ScriptedAnswer stalled = test::Status(200, Playlist({{"A", "a", "http://a"}}));
    // With stallAfter at 0, the server stalls before sending any byte.
    stalled.stallAfter = 0;
    server.SetAnswer(std::string(test::kPlaylistPath), stalled);
    StartProgram();
    Press("1");
    ASSERT_TRUE(WaitForRequests(1));

    Window().close();
    // The window is gone once window() returns null, and only then does the end step run.
    ASSERT_TRUE(WaitUntil([&] { return program->window() == nullptr; }));
    // The default limits would keep a fetch that was not stopped for 30 seconds.
    EXPECT_TRUE(WaitForWorkers());
    program->EndStep();
    EXPECT_EQ(exitCodes, std::vector<int>{0});
    EXPECT_FALSE(program->session().GateOpen());
}

TEST_F(ProgramTest, NoHandlerRunsAfterTheEndStep) {
    StartProgram();
    program->EndStep();
    // After EndStep a click reaches no handler: no worker starts, no request goes out and the
    // status stays empty.
    Window().button()->click();
    EXPECT_EQ(FetchLifeCycle::RunningWorkers(), 0);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(Window().statusPart()->text(), "");
}

// The session's fatal stop (tested in the core) shows its message in Qt's error box.
TEST_F(ProgramTest, TheFatalStopShowsAnErrorBoxAndEndsWithMinusOne) {
    StartProgram();
    test::SeenBox seen;
    auto boxAct = test::AnswerMessageBox(seen);
    // The box must have no parent, be application-modal and show one button, and the program ends
    // with -1.
    program->session().FatalStop(FatalReason::Unexpected);
    ASSERT_TRUE(seen.seen);
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.parent, nullptr);
    EXPECT_EQ(seen.caption, QStringLiteral("Kavuro"));
    EXPECT_EQ(seen.text, QStringLiteral("内部错误，Kavuro 无法继续运行。"));
    EXPECT_EQ(seen.buttons, 1);
    EXPECT_EQ(seen.modality, Qt::ApplicationModal);
    EXPECT_EQ(exitCodes, std::vector<int>{-1});

    EXPECT_FALSE(program->session().GateOpen());
    // The gate is closed, so this click starts no worker.
    Window().button()->click();
    EXPECT_EQ(FetchLifeCycle::RunningWorkers(), 0);
}

// A worker's failure reaches the UI thread through Qt's queue, and the box shows there.
TEST_F(ProgramTest, RunningOutOfMemoryOnAWorkerStopsOnTheUiThread) {
    SessionSettings settings;
    settings.fetch = [](const Text&, const PlaylistRequest&, SharedMatcher&, std::stop_token,
                        FetchListener* listener) -> FetchOutcome {
        listener->StatusChanged("started");
        throw std::bad_alloc();
    };
    StartProgram(settings);
    test::SeenBox seen;
    auto boxAct = test::AnswerMessageBox(seen);
    Window().button()->click();
    ASSERT_TRUE(WaitUntil([&] { return !exitCodes.empty(); }));
    EXPECT_TRUE(seen.onUiThread);
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.text, QStringLiteral("内存不足，Kavuro 无法继续运行。"));
    EXPECT_EQ(exitCodes, std::vector<int>{-1});
    EXPECT_EQ(ShownStatus(Window()), "started");
}

TEST_F(ProgramTest, WithoutTheGbkCodePageStartUpIsTheFatalStopAndNoWindow) {
    SessionSettings settings;
    settings.codePageAvailable = [] { return false; };
    settings.endProcess = [this](int exitCode) { exitCodes.push_back(exitCode); };
    // The program is built by hand so that the code-page check fails inside Start, under the box's
    // answerer.
    program = std::make_unique<Program>(std::move(settings));
    test::SeenBox seen;
    auto boxAct = test::AnswerMessageBox(seen);
    program->Start();
    ASSERT_TRUE(seen.seen);
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(
        seen.text,
        QStringLiteral("系统的 iconv 不支持 GBK 编码（CP936），Kavuro 无法显示中文，无法运行。"));
    EXPECT_EQ(exitCodes, std::vector<int>{-1});
    // The fatal stop happens before any window is made.
    EXPECT_EQ(program->window(), nullptr);
}

// An exception escaping a Qt handler reaches the session's fatal stop (whose kinds and
// words the core's session tests table) and Qt's error box.
TEST_F(ProgramTest, AnExceptionEscapingAHandlerIsTheFatalStop) {
    StartProgram();
    test::SeenBox seen;
    auto boxAct = test::AnswerMessageBox(seen);
    EXPECT_FALSE(RunGuarded(program.get(), [] { throw std::bad_alloc(); }));
    ASSERT_TRUE(seen.seen);
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.text, QStringLiteral("内存不足，Kavuro 无法继续运行。"));
    EXPECT_EQ(exitCodes, std::vector<int>{-1});
    EXPECT_TRUE(RunGuarded(program.get(), [] {}));
}

}  // namespace
}  // namespace kavuro
