#include "app/program.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>

#include <cstdio>
#include <utility>

#include "ui/about_box.h"
#include "ui/list_menu_keys.h"
#include "ui/qt_text.h"
#include "ui/song_list.h"
#include "ui/xp_look.h"
#include "window/window_texts.h"

namespace kavuro {
namespace {

// Turns an exception escaping an event handler into the fatal stop, where Qt lets one be
// caught.
class GuardedApplication final : public QApplication {
public:
    using QApplication::QApplication;
    Program* program = nullptr;

    bool notify(QObject* receiver, QEvent* event) override {
        bool handled = false;
        RunGuarded(program, [&] { handled = QApplication::notify(receiver, event); });
        return handled;
    }
};

// The layout is made for a 12-pixel font, and the texts are Chinese: a Chinese UI font of
// that size where there is one, so that Latin and Chinese letters match and "QQ:" fits
// beside the edit box.
QFont GuiFont() {
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Microsoft YaHei"),
                      QStringLiteral("Noto Sans CJK SC"), font.family()});
    font.setPixelSize(12);
    return font;
}

QtMessageHandler qtDefaultHandler = nullptr;

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        qtDefaultHandler(type, context, message);
        return;
    }
    std::fprintf(stderr, "kavuro: %s\n", message.toLocal8Bit().constData());
    EndProcessAtOnce(-1);
}

}  // namespace

Program::Program(SessionSettings settings) : session_(std::move(settings), *this) {}

Program::~Program() {
    delete window_;  // the session joins its fetches as the window goes
}

void Program::Start() {
    if (session_.Start()) {
        LoadMainWindow();
    }
}

void Program::LoadMainWindow() {
    auto* window = new MainWindow();
    window->setAttribute(Qt::WA_DeleteOnClose);
    window_ = window;
    WindowSession& session = session_;

    connect(window->button(), &QPushButton::clicked, this,
            [this, &session] { session.Press(ToText(window_->editBox()->text())); });
    connect(window->list(), &SongList::rightClicked, this, [&session] { session.ListMenu(); });
    // The right click's command, with the pop-up at the place the keys chose.
    connect(ListMenuKeys::InstallOn(window->list()), &ListMenuKeys::keyboardMenuRequested, this,
            [this, &session](QPoint popupPosition) {
                session.Handle([&] {
                    window_->SetNextPopupPosition(popupPosition);
                    session.ListMenu();
                });
            });
    for (const MenuCommand& command : MenuCommands()) {
        // Queued: an item's command runs once the pop-up has closed and its handler returned.
        connect(
            window->menuAction(command.item), &QAction::triggered, this,
            [&session, item = command.item] { session.Menu(item); }, Qt::QueuedConnection);
    }
    connect(window->saveShortcut(), &QShortcut::activated, this,
            [&session] { session.Menu(MenuItem::SaveList); });
    const auto showAbout = [this, &session] {
        session.Handle([this] { ShowAboutBox(window_.data()); });
    };
    connect(window->aboutAction(), &QAction::triggered, this, showAbout, Qt::QueuedConnection);
    connect(window->aboutShortcut(), &QShortcut::activated, this, showAbout);
    connect(window, &MainWindow::editBoxFocusGained, this, [&session] { session.EditFocus(); });
    // Not a handler: whatever else happens, no fetch may touch a window that has gone.
    connect(window, &QObject::destroyed, this, [&session] { session.WindowGone(); });
    session.WindowMade(window->store(), platform_);

    // The created handler: the window exists but is not yet visible.
    session.Handle([] { ApplyXpLook(1); });
    if (window_ != nullptr) {
        window_->show();
        window_->activateWindow();
    }
}

void Program::ShowFatalMessage(std::string_view message) {
    QMessageBox box(QMessageBox::Critical, Words(window_texts::kFatalStopCaption), Words(message),
                    QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void Program::HandToUiThread(WorkerFailure failure) {
    QMetaObject::invokeMethod(
        this, [this, failure] { session_.WorkerFailed(failure); }, Qt::QueuedConnection);
}

bool RunGuarded(Program* program, const std::function<void()>& work) {
    if (program != nullptr) {
        return program->session().RunGuarded(work);
    }
    try {
        work();
        return true;
    } catch (...) {
        EndProcessAtOnce(-1);
    }
}

bool InstallQtTranslations(QTranslator& translator) {
    return translator.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
           QCoreApplication::installTranslator(&translator);
}

int RunProgram(SessionSettings settings, const std::function<void(Program&)>& started) {
    // Where Qt gives up (no display to open the window on, say) there is no box to show
    // either: the message goes to standard error and the end is the fatal stop's.
    qtDefaultHandler = qInstallMessageHandler(OnQtMessage);
    // The command line is not Kavuro's to read, so Qt gets none either.
    static int argc = 1;
    static char name[] = "kavuro";
    static char* argv[] = {name, nullptr};
    GuardedApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.kavuro"));
    QApplication::setFont(GuiFont());
    QTranslator qtTranslation;
    InstallQtTranslations(qtTranslation);

    Program program(std::move(settings));
    application.program = &program;
    RunGuarded(&program, [&] { program.Start(); });
    if (program.window() != nullptr) {
        if (started) {
            started(program);
        }
        QApplication::exec();
    }
    program.EndStep();
    application.program = nullptr;
    return 0;
}

}  // namespace kavuro
