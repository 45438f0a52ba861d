#include "ui/main_window.h"

#include <QAction>
#include <QCursor>
#include <QFocusEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>

#include <utility>

#include "build_settings.h"
#include "ui/hyperlink.h"
#include "ui/qt_text.h"
#include "ui/song_list.h"
#include "ui/store_view.h"
#include "ui/typed_digits_filter.h"
#include "window/window_design.h"
#include "window/window_texts.h"

namespace kavuro {

std::string_view HomepageUrl() {
    return build_settings::kHomepageUrl;
}

QPoint MainWindow::TakePopupPosition() {
    return std::exchange(nextPopupPosition_, std::nullopt).value_or(QCursor::pos() + QPoint(3, 3));
}

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint) {
    setWindowTitle(Words(window_texts::kWindowTitle));
    setWindowIcon(QIcon(QStringLiteral(":/kavuro/kavuro.png")));
    store_ = std::make_shared<WindowStore>(Text(design::kInitialQqNumber));
    auto* client = new QWidget(this);
    setCentralWidget(client);

    // Creation order is stacking order: each control is created after the ones it may
    // overlap and before the ones that may overlap it.
    const QString homepage =
        QString::fromUtf8(HomepageUrl().data(), static_cast<qsizetype>(HomepageUrl().size()));
    auto* link2 = new Hyperlink(Words(window_texts::kAuthorBlogLink), homepage, client);
    link2->setObjectName(QStringLiteral("超级链接框2"));
    link2->setGeometry(ToQRect(design::kAuthorBlogLink));
    auto* link1 = new Hyperlink(Words(window_texts::kDownloadMoreLink), homepage, client);
    link1->setObjectName(QStringLiteral("超级链接框1"));
    link1->setGeometry(ToQRect(design::kDownloadMoreLink));

    // Never added to a menu bar: it serves only as the list's pop-up.
    menu_ = new QMenu(QStringLiteral("c"), this);
    menu_->setObjectName(QStringLiteral("c"));
    menu_->setAccessibleName(Words(window_texts::kMenuName));
    for (const auto& [item, text] : window_texts::kMenuItems) {
        if (window_texts::SeparatorBefore(item)) {
            menu_->addSeparator();
        }
        menuActions_[static_cast<std::size_t>(item)] = menu_->addAction(Words(text));
    }
    QAction* saveList = menuAction(MenuItem::SaveList);
    // The item only shows the key: its enabled state is set at each right click, so the
    // window's own shortcut takes the key, and the command itself skips an empty list.
    const QKeySequence save(Qt::CTRL | Qt::Key_S);
    saveList->setShortcut(save);
    saveList->setShortcutContext(Qt::WidgetShortcut);
    saveShortcut_ = new QShortcut(save, this);
    // The window's own item, where the Windows window has its system menu's: no right click
    // greys it.
    menu_->addSeparator();
    aboutAction_ = menu_->addAction(Words(window_texts::kAboutItem));
    const QKeySequence about(Qt::Key_F1);
    aboutAction_->setShortcut(about);
    aboutAction_->setShortcutContext(Qt::WidgetShortcut);
    aboutShortcut_ = new QShortcut(about, this);

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("状态条1"));
    status->setSizeGripEnabled(false);
    status->setAccessibleName(Words(window_texts::kStatusBarName));
    statusPart_ = new QLabel(status);
    statusPart_->setTextFormat(Qt::PlainText);  // fetched song names are never markup
    statusPart_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Named by its text, so that a screen reader hears each new status.
    statusPart_->setAccessibleDescription(Words(window_texts::kStatusPartDescription));
    status->addPermanentWidget(statusPart_, 1);
    setStatusBar(status);

    button_ = new QPushButton(Words(window_texts::kFetchButton), client);
    button_->setObjectName(QStringLiteral("按钮1"));
    button_->setGeometry(ToQRect(design::kFetchButton));
    button_->setAutoDefault(false);
    button_->setDefault(false);
    button_->setAccessibleName(Words(window_texts::kFetchButton));
    button_->setAccessibleDescription(Words(window_texts::kFetchButtonDescription));

    editBox_ = new QLineEdit(Words(design::kInitialQqNumber), client);
    editBox_->setObjectName(QStringLiteral("编辑框1"));
    editBox_->setGeometry(ToQRect(design::kEditBox));
    editBox_->installEventFilter(new TypedDigitsFilter(editBox_));
    editBox_->installEventFilter(this);
    editBox_->setAccessibleName(Words(window_texts::kEditBoxName));
    editBox_->setAccessibleDescription(Words(window_texts::kEditBoxDescription));

    auto* label = new QLabel(Words(window_texts::kQqLabel), client);
    label->setObjectName(QStringLiteral("标签1"));
    label->setGeometry(ToQRect(design::kQqLabel));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette labelPalette = label->palette();
    labelPalette.setColor(QPalette::WindowText, ToQColor(design::kLabelColour));
    label->setPalette(labelPalette);
    label->setBuddy(editBox_);  // tells assistive technology which box "QQ:" names

    list_ = new SongList(store_, client);
    list_->setObjectName(QStringLiteral("超级列表框1"));
    list_->setGeometry(ToQRect(design::kList));
    list_->setAccessibleName(Words(window_texts::kListName));
    list_->setAccessibleDescription(Words(window_texts::kListDescription));

    // The label was created after the edit box and would cover its left edge.
    editBox_->raise();

    setTabOrder(list_, editBox_);
    setTabOrder(editBox_, button_);
    list_->setFocus();

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    setFixedSize(design::kClientWidth, design::kClientHeight);
    CentreOnScreen();
    storeUi_ = new StoreUi(*this, store_);
}

QAction* MainWindow::menuAction(MenuItem item) const {
    const auto index = static_cast<std::size_t>(item);
    return index < menuActions_.size() ? menuActions_[index] : nullptr;
}

void MainWindow::ShowStoreChanges() {
    storeUi_->ShowNow();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // A pop-up only borrows the focus: getting it back is no new focus.
    if (watched == editBox_ && event->type() == QEvent::FocusIn &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        emit editBoxFocusGained();
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::showEvent(QShowEvent* event) {
    // Again on the first show, when the frame may be known: the outer rectangle is centred.
    if (!shownBefore_) {
        shownBefore_ = true;
        CentreOnScreen();
    }
    QMainWindow::showEvent(event);
    // The window never changes size, and neither does the status part: fixed, a new
    // status text (one per song during a fetch) no longer lays out the window again.
    statusPart_->setFixedSize(statusPart_->size());
}

void MainWindow::CentreOnScreen() {
    const QRect screenArea = screen()->geometry();
    const QSize outer = frameGeometry().size();
    move(screenArea.x() + (screenArea.width() - outer.width()) / 2,
         screenArea.y() + (screenArea.height() - outer.height()) / 2);
}

}  // namespace kavuro
