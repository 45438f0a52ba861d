// ProgramFixture: the whole program, started in the test process against a loopback
// playlist service, with the process's end recorded instead of carried out.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/program.h"
#include "support/loopback_http_server.h"
#include "support/qt_wait.h"
#include "ui/xp_look.h"

namespace kavuro::test {

// The path the program's playlist requests go to. StartProgram appends "?uin=" so the entered
// number follows as the query.
inline constexpr std::string_view kPlaylistPath = "/fcg-bin/cgi_playlist_xml.fcg";

class ProgramFixture : public testing::Test {
protected:
    void SetUp() override { KeepProxiesAway(); }

    // The window is closed first. The program is destroyed only once no fetch worker runs or
    // WaitForWorkers gives up. EXPECT_TRUE records a failure but lets the rest of the teardown go
    // on.
    void TearDown() override {
        if (program != nullptr && program->window() != nullptr) {
            program->window()->close();
        }
        EXPECT_TRUE(WaitForWorkers());
        program.reset();
        ApplyXpLook(0);
    }

    // Whatever addressPrefix and endProcess the caller set are replaced. Requests go to the
    // loopback server, and an exit only appends its code to exitCodes.
    void StartProgram(SessionSettings settings = {}) {
        settings.request.addressPrefix = server.Address(std::string(kPlaylistPath) + "?uin=");
        settings.endProcess = [this](int exitCode) { exitCodes.push_back(exitCode); };
        program = std::make_unique<Program>(std::move(settings));
        program->Start();
        // A failing ASSERT here returns only from StartProgram, so callers should check
        // HasFatalFailure before using Window().
        ASSERT_NE(program->window(), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(program->window()));
    }

    MainWindow& Window() const { return *program->window(); }

    // The number is typed into the edit box first, so the click starts a fetch for that number.
    void Press(const char* number) {
        Window().editBox()->setText(QString::fromLatin1(number));
        Window().button()->click();
    }

    // The check is at least count, so extra requests also pass; it is false if WaitUntil gives up
    // first.
    bool WaitForRequests(std::size_t count) {
        return WaitUntil([&] { return server.Requests().size() >= count; });
    }

    static bool WaitForWorkers() {
        return WaitUntil([] { return FetchLifeCycle::RunningWorkers() == 0; });
    }

    LoopbackHttpServer server;
    std::vector<int> exitCodes;
    std::unique_ptr<Program> program;
};

// A message box as it was when it opened.
struct SeenBox {
    bool seen = false;
    bool onUiThread = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* parent = nullptr;
    QString caption;
    QString text;
    int buttons = 0;
    Qt::WindowModality modality = Qt::NonModal;
};

// When the next modal box opens: notes it in seen, runs whileOpen, and presses its OK.
[[nodiscard]] inline PendingAct AnswerMessageBox(SeenBox& seen,
                                                 std::function<void()> whileOpen = {}) {
    // seen is captured by reference and must outlive the pending act, while whileOpen is copied
    // into the callback.
    return ActOnModal([&seen, whileOpen](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        ASSERT_NE(box, nullptr);
        // onUiThread compares the callback's thread with the application's thread, and buttons is
        // only the number of buttons the box has.
        seen = {true,
                QThread::currentThread() == qApp->thread(),
                box->icon(),
                box->parentWidget(),
                box->windowTitle(),
                box->text(),
                static_cast<int>(box->buttons().size()),
                box->windowModality()};
        if (whileOpen) {
            whileOpen();
        }
        // Clicking OK closes the box. If the widget was not a QMessageBox, the ASSERT above has
        // already returned without any click.
        box->button(QMessageBox::Ok)->click();
    });
}

}  // namespace kavuro::test
