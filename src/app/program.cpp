#include "app/program.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>

#include "app/app_texts.h"
#include "commands/list_commands.h"
#include "ui/about_box.h"
#include "ui/list_menu_keys.h"
#include "ui/song_list.h"
#include "ui/xp_look.h"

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

void EndProcessAtOnce(int exitCode) {
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

Program::Program(ProgramSettings settings) : settings_(std::move(settings)) {}

Program::~Program() {
    fetches_.reset();  // no worker's failure reaches this program any more
    delete window_;
}

void Program::Start() {
    if (!settings_.codePageAvailable()) {
        FatalStop(app_texts::kNoCodePage);
        return;
    }
    matcher_ = std::make_shared<SharedMatcher>();
    exitHook_ = [matcher = matcher_] { DestroyUnlessInUse(*matcher); };
    LoadMainWindow();
}

template <typename Handler>
auto Program::Guarded(Handler handler) {
    return [this, handler] {
        if (gate_.IsOpen()) {
            handler();
        }
    };
}

void Program::LoadMainWindow() {
    gate_.Close();
    auto* window = new MainWindow();
    window->setAttribute(Qt::WA_DeleteOnClose);
    window_ = window;
    fetches_ = std::make_unique<FetchLifeCycle>(window->store(), matcher_, settings_);
    fetches_->BindFatalFailure([this](WorkerFailure failure) {
        FatalStop(failure == WorkerFailure::OutOfMemory ? app_texts::kOutOfMemory
                                                        : app_texts::kUnexpected);
    });
    commandOperations_ = std::make_unique<StoreWindowOperations>(window->store());
    StoreWindowOperations& operations = *commandOperations_;

    connect(window->button(), &QPushButton::clicked, this,
            Guarded([this] { fetches_->StartFetch(); }));
    connect(window->list(), &SongList::rightClicked, this,
            Guarded([&operations] { OnListRightClick(operations); }));
    // The right click's command, with the pop-up at the place the keys chose.
    connect(ListMenuKeys::InstallOn(window->list()), &ListMenuKeys::keyboardMenuRequested, this,
            [this, &operations](QPoint popupPosition) {
                if (gate_.IsOpen()) {
                    window_->SetNextPopupPosition(popupPosition);
                    OnListRightClick(operations);
                }
            });
    for (const MenuCommand& command : MenuCommands()) {
        // Queued: an item's command runs once the pop-up has closed and its handler returned.
        connect(
            window->menuAction(command.item), &QAction::triggered, this,
            Guarded([this, &operations, run = command.run] { run(operations, platform_, saves_); }),
            Qt::QueuedConnection);
    }
    connect(window->saveShortcut(), &QShortcut::activated, this,
            Guarded([this, &operations] { SaveList(operations, platform_, saves_); }));
    connect(window->aboutAction(), &QAction::triggered, this,
            Guarded([this] { ShowAboutBox(window_.data()); }), Qt::QueuedConnection);
    connect(window->aboutShortcut(), &QShortcut::activated, this,
            Guarded([this] { ShowAboutBox(window_.data()); }));
    connect(window, &MainWindow::editBoxFocusGained, this,
            Guarded([&operations] { OnEditBoxFocusGained(operations); }));
    // Not a handler: whatever else happens, no fetch may touch a window that has gone.
    connect(window, &QObject::destroyed, this, &Program::StopFetches);
    gate_.Open();

    // The created handler: the window exists but is not yet visible.
    if (gate_.IsOpen()) {
        ApplyXpLook(1);
    }
    if (window_ != nullptr) {
        window_->show();
        window_->activateWindow();
    }
}

void Program::StopFetches() {
    if (fetches_ != nullptr) {
        fetches_->StopFetches();
    }
}

void Program::EndStep() {
    gate_.CloseForGood();
    StopFetches();
    if (auto hook = std::exchange(exitHook_, nullptr)) {
        hook();
    }
    settings_.endProcess(0);
}

void Program::FatalStop(const QString& message) {
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, message] { FatalStop(message); }, Qt::QueuedConnection);
        return;
    }
    if (stopping_) {
        return;
    }
    stopping_ = true;
    gate_.CloseForGood();
    StopFetches();
    exitHook_ = nullptr;
    try {
        QMessageBox box(QMessageBox::Critical, app_texts::kFatalStopCaption, message,
                        QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    } catch (...) {
        // Even without its message the stop goes on to its end.
    }
    settings_.endProcess(-1);
}

bool RunGuarded(Program* program, const std::function<void()>& work) {
    const auto stop = [program](const QString& message) {
        if (program != nullptr) {
            program->FatalStop(message);
        } else {
            EndProcessAtOnce(-1);
        }
    };
    try {
        work();
        return true;
    } catch (const std::bad_alloc&) {
        stop(app_texts::kOutOfMemory);
    } catch (...) {
        stop(app_texts::kUnexpected);
    }
    return false;
}

bool InstallQtTranslations(QTranslator& translator) {
    return translator.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
           QCoreApplication::installTranslator(&translator);
}

int RunProgram(ProgramSettings settings, const std::function<void(Program&)>& started) {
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
    return 0;
}

}  // namespace kavuro
