// Qt's own texts follow the system's language, as the window's Chinese does: the test
// build of the program, run as a child process under a given locale.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include "support/case_name.h"
#include "support/qt_print.h"
#include "support/qt_wait.h"

namespace kavuro {
namespace {

// name labels the case through PrintTo. buttons lists the save dialog's button texts in the order
// the child prints them.
struct LocaleCase {
    std::string name;
    QString locale;
    QStringList buttons;  // of the save dialog
    friend void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }
};

class QtTranslationsTest : public testing::TestWithParam<LocaleCase> {};

TEST_P(QtTranslationsTest, TheSaveDialogSpeaksTheSystemsLanguage) {
    const QString translation =
        QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_zh_CN.qm";
    // The test skips rather than fails, because the Chinese case cannot pass without Qt's Chinese
    // translation file.
    if (!QFileInfo::exists(translation)) {
        GTEST_SKIP() << translation.toStdString()
                     << " is missing: Qt's translations (qt6-translations-l10n) are not installed";
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the child show windows with no display.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // LANGUAGE is removed so that only the LANG and LC_ALL set here choose the language.
    environment.remove("LANGUAGE");
    environment.insert("LANG", GetParam().locale);
    environment.insert("LC_ALL", GetParam().locale);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(KAVURO_UNDER_TEST, {});
    ASSERT_TRUE(program.waitForStarted(test::kHangTimeoutMs));
    // Both commands are sent at once. The child handles them line by line: it prints the buttons,
    // cancels the dialog, then closes and exits.
    program.write("save-dialog\nclose\n");
    ASSERT_TRUE(program.waitForFinished(test::kHangTimeoutMs));
    QStringList buttons;
    for (const QString& line : QString::fromUtf8(program.readAllStandardOutput()).split('\n')) {
        if (line.startsWith("button: ")) {
            // Eight is the length of "button: ", so only the button text is kept.
            buttons << line.mid(8);
        }
    }
    EXPECT_EQ(buttons, GetParam().buttons);
}

INSTANTIATE_TEST_SUITE_P(Locales, QtTranslationsTest,
                         testing::Values(LocaleCase{"Chinese", "zh_CN.UTF-8", {"保存(&S)", "取消"}},
                                         LocaleCase{"English", "C.UTF-8", {"&Save", "Cancel"}}),
                         test::CaseName());

}  // namespace
}  // namespace kavuro
