// Kavuro as tests run it: the program itself, with the playlist address prefix taken
// from KAVURO_TEST_ADDRESS_PREFIX and a line-based remote control on standard input
// ("press" presses the button, "close" closes the window, "save-dialog" opens the save
// dialog, prints its buttons' texts one a line as "button: TEXT" and cancels it). Prints
// "ready" once the window is shown. Never installed: the shipped program reads no
// environment.
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/program.h"
#include "support/standard_input.h"
#include "ui/qt_command_platform.h"

namespace {

void ShowSaveDialogButtons() {
    QTimer::singleShot(100, [] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        for (QAbstractButton* button :
             dialog->findChild<QDialogButtonBox*>()->findChildren<QAbstractButton*>()) {
            std::printf("button: %s\n", button->text().toUtf8().constData());
        }
        std::fflush(stdout);
        dialog->reject();
    });
    kavuro::QtCommandPlatform().ChooseSaveFile({});
}

}  // namespace

int main() {
    kavuro::SessionSettings settings;
    if (const char* prefix = std::getenv("KAVURO_TEST_ADDRESS_PREFIX")) {
        settings.request.addressPrefix = prefix;
    }
    return kavuro::RunProgram(settings, [](kavuro::Program& program) {
        auto* input = new QSocketNotifier(kavuro::test::StandardInputDescriptor(),
                                          QSocketNotifier::Read, &program);
        QObject::connect(input, &QSocketNotifier::activated, &program, [&program, input] {
            static std::string pending;
            char buffer[256];
            const std::ptrdiff_t got = kavuro::test::ReadStandardInput(buffer, sizeof buffer);
            if (got <= 0) {
                input->setEnabled(false);
                return;
            }
            pending.append(buffer, static_cast<std::size_t>(got));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                const std::string command = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (program.window() == nullptr) {
                    continue;
                }
                if (command == "press") {
                    program.window()->button()->click();
                } else if (command == "close") {
                    program.window()->close();
                } else if (command == "save-dialog") {
                    ShowSaveDialogButtons();
                }
            }
        });
        std::puts("ready");
        std::fflush(stdout);
    });
}
