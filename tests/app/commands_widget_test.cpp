// The list commands as the user meets them: through the real window, its pop-up menu,
// the clipboard and the message box, bound by the program.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPalette>
#include <QProgressDialog>
#include <QPushButton>

#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commands/list_commands.h"
#include "songs/song_file_name.h"
#include "support/case_name.h"
#include "support/playlist_answer.h"
#include "support/program_fixture.h"
#include "support/qt_print.h"
#include "support/song_bytes.h"
#include "support/temp_folder.h"
#include "support/url_recorder.h"
#include "text/gbk.h"
#include "ui/qt_text.h"
#include "ui/song_list.h"

namespace kavuro {
namespace {

using test::SeenBox;
using test::WaitUntil;

// The first row's name-and-singer cell; being Chinese, it has to come back from the clipboard and
// the saved files exactly as it went in.
const QString kName = QStringLiteral("稻香-周杰伦");
// Twenty-one characters of prefix and 1979 of "a" make an address of 2000 characters, long enough
// to show that copying and saving keep a cell whole.
const QString kLongAddress = QStringLiteral("http://music.example/") + QString(1979, u'a');

// The pop-up's items' states, "关于 Kavuro…" last, which no right click greys; deleting
// the dead songs is enabled only while a row is marked dead.
std::vector<bool> ItemStates(bool listItems, bool deadRows = false) {
    // Every list item starts as listItems. The index below is the MenuItem's value, so these
    // states line up with the menu only while the enum's values are the items' positions among the
    // non-separator actions.
    std::vector<bool> states(kMenuItemCount, listItems);
    // Deleting the dead songs needs rows and a dead mark too: ItemStates(true) leaves it false,
    // ItemStates(true, true) makes it true.
    states[static_cast<std::size_t>(MenuItem::DeleteDeadSongs)] = listItems && deadRows;
    // The About item comes after the list's items and is enabled whatever the list holds, so its
    // state is appended last and is always true.
    states.push_back(true);
    return states;
}
// The empty list's pop-up: every list item greyed, About still enabled.
const std::vector<bool> kAllGreyed = ItemStates(false);
// With rows, none of them dead.
const std::vector<bool> kAllEnabled = ItemStates(true);
// Indexes of the items among the menu's actions (separators stand before copy-all and
// the link check).
constexpr int kCopyAllItem = 4;
// The first separator stands at 3, so copy-all is at 4 and saving the list at 5. The second
// separator then takes 6, which puts the link check at 7.
constexpr int kSaveListItem = 5;
constexpr int kCheckLinksItem = 7;
// These indexes count separators. They feed ArmPopup's choose, which indexes menu->actions(), and
// not SeenPopup::enabled, which leaves separators out.
constexpr int kDeleteDeadItem = 8;
constexpr int kDownloadAllItem = 9;
// 11 and not 10: one more action, at 10, stands between the download item at 9 and About.
constexpr int kAboutItem = 11;

// The pop-up as it was when it opened; enabled holds the items' states, separator left out.
struct SeenPopup {
    // Set once the pop-up has opened and been handled; tests that expect no pop-up check that it
    // stays false.
    bool seen = false;
    // Kept so that a test can check that the keyboard and the right click open one and the same
    // QMenu object.
    QMenu* menu = nullptr;
    // Appended once per non-separator action in menu order, so it compares directly with
    // ItemStates. A SeenPopup used for two pop-ups would hold both sets, so each pop-up gets a
    // fresh one.
    std::vector<bool> enabled;
};

class ListCommandsTest : public test::ProgramFixture {
protected:
    // The base fixture is set up before the program starts. The store accessor is made only after
    // that, because it wraps the running window's store.
    void SetUp() override {
        ProgramFixture::SetUp();
        StartProgram();
        operations = std::make_unique<StoreAccess>(Window().store());
        // A known clipboard text, so a test can tell whether any command wrote to the clipboard:
        // "before" still there means nothing was copied.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }

    // Puts two rows straight into the store, bypassing any fetch: row 0 is kName with the
    // 2000-character address, row 1 is a short name and address.
    void AddRows() {
        for (const auto& [name, address] :
             {std::pair{kName, kLongAddress},
              std::pair{QStringLiteral("红豆-王菲"), QStringLiteral("http://music.example/2")}}) {
            const std::int32_t row = operations->InsertRow();
            // Column 0 holds the name and singer, column 1 the address; ToText turns the Qt string
            // into the store's text type.
            operations->SetCellText(row, 0, ToText(name));
            operations->SetCellText(row, 1, ToText(address));
        }
        // Called after writing to the store so the list shows the new rows before any click or
        // visualRect aims at them.
        Window().ShowStoreChanges();
    }

    // A right click at a point of the rows area, as the window system delivers it.
    // Arm the pop-up first: the click returns only when the pop-up has closed.
    void RightClick(QPoint inRows) {
        SongList* list = Window().list();
        // The point is given in the viewport's coordinates but the click goes to the top-level
        // window, so it is mapped into the window first.
        const QPoint at = list->viewport()->mapTo(&Window(), inRows);
        // The pointer is moved to the click's place because the pop-up opens beside the pointer,
        // and ThePopupOpensBesideThePointer checks that position.
        QCursor::setPos(Window().mapToGlobal(at));
        // The click goes to the window handle rather than to the widget, so it travels Qt's
        // window-system path: hit testing, selection and the right-click signal, as in real use.
        QTest::mouseClick(Window().windowHandle(), Qt::RightButton, {}, at);
    }

    QPoint RowCentre(int row) const {
        // Centre of the row's first cell in viewport coordinates, the coordinates RightClick
        // expects.
        return Window().list()->visualRect(Window().list()->model()->index(row, 0)).center();
    }

    QPoint BelowTheRows() const {
        SongList* list = Window().list();
        const int count = list->model()->rowCount();
        // On an empty list the point falls 40 pixels below the viewport's top edge. Otherwise,
        // with a last row whose bottom is at 45, the point is (30, 85). Either way no row is hit,
        // so the click clears the selection.
        const int bottom =
            count == 0 ? 0 : list->visualRect(list->model()->index(count - 1, 0)).bottom();
        return QPoint(30, bottom + 40);
    }

    // When the pop-up opens: notes it, runs whileOpen, then picks item choose (clicking
    // it as a user would) or, without one, closes the pop-up unchosen.
    [[nodiscard]] static test::PendingAct ArmPopup(SeenPopup& seen, std::optional<int> choose,
                                                   std::function<void(QMenu*)> whileOpen = {}) {
        // seen is captured by reference and has to outlive the returned act; choose and whileOpen
        // are copied.
        return test::ActOnPopup([&seen, choose, whileOpen](QWidget* widget) {
            auto* menu = qobject_cast<QMenu*>(widget);
            // A failed ASSERT here returns only from the lambda; the test itself goes on, with
            // seen still false.
            ASSERT_NE(menu, nullptr);
            seen.seen = true;
            seen.menu = menu;
            for (QAction* action : menu->actions()) {
                if (!action->isSeparator()) {
                    seen.enabled.push_back(action->isEnabled());
                }
            }
            if (whileOpen) {
                whileOpen(menu);
            }
            // The item is clicked at its geometry's centre, as a user would click it, so a greyed
            // item stays open and an enabled one triggers and closes the menu through Qt's own
            // handling.
            if (choose) {
                QAction* action = menu->actions().at(*choose);
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            }
            // Closed here if nothing closed it, a greyed item's click for one; without this the
            // right click, which returns only once the pop-up has closed, would never return.
            if (menu->isVisible()) {
                menu->close();
            }
        });
    }

    // True once every event posted before this call has been handled, chosen items'
    // commands included.
    bool WaitForQueuedHandlers() {
        // Posted events are handled in the order they were posted, so once this queued lambda has
        // run, every event posted before it has been handled too.
        bool reached = false;
        QMetaObject::invokeMethod(
            qApp, [&reached] { reached = true; }, Qt::QueuedConnection);
        // False if the wait timed out, which the tests assert against.
        return WaitUntil([&] { return reached; });
    }

    // Writes rows, cells and status texts straight into the window's store, and reads the
    // selection back.
    std::unique_ptr<StoreAccess> operations;
};

TEST_F(ListCommandsTest, OnAnEmptyListThePopupIsGreyedAndNothingCanBeChosen) {
    SeenPopup popup;
    bool stillOpen = true;
    // No item is chosen. Instead every list item is clicked while the pop-up is open; About is
    // skipped because it is enabled and would open its box.
    auto popupAct = ArmPopup(popup, std::nullopt, [&](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            if (action->isSeparator() || action == Window().aboutAction()) {
                continue;
            }
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            // stillOpen stays true only if every one of those clicks left the menu open, that is,
            // if no greyed item triggered.
            stillOpen = stillOpen && menu->isVisible();
        }
    });
    SeenBox box;
    auto boxAct = test::AnswerMessageBox(box);
    RightClick(QPoint(30, 30));
    // Waiting for the queued handlers makes sure that any command a click had triggered has run
    // before the box and the clipboard are checked.
    ASSERT_TRUE(WaitForQueuedHandlers());
    ASSERT_TRUE(popup.seen);
    EXPECT_EQ(popup.enabled, kAllGreyed);
    EXPECT_TRUE(stillOpen);
    EXPECT_FALSE(box.seen);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
}

// "关于 Kavuro…" from the pop-up, on an empty list too, and F1: the version, the licence
// and the libraries inside, Qt among them, in a box the window owns.
TEST_F(ListCommandsTest, AboutKavuroSaysWhatIsInsideFromThePopUpAndF1) {
    // Opens the About box through ask and returns its text, so that the pop-up's box and F1's box
    // can be compared with the same checks. Only a modal QMessageBox is answered, by its OK
    // button, after its parent and title have been noted.
    const auto about = [&](const std::function<void()>& ask) {
        SeenBox box;
        QWidget* parent = nullptr;
        QString title;
        auto boxAct = test::ActWhenOpen(
            [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
            [&](QWidget* widget) {
                auto* shown = static_cast<QMessageBox*>(widget);
                box.seen = true;
                box.text = shown->text();
                parent = shown->parentWidget();
                title = shown->windowTitle();
                shown->button(QMessageBox::Ok)->click();
            });
        ask();
        EXPECT_TRUE(WaitUntil([&] { return box.seen; }));
        // The box has to belong to the window: its parent is the main window, not a null parent.
        EXPECT_EQ(parent, &Window());
        EXPECT_EQ(title, QStringLiteral("关于 Kavuro"));
        return box.text;
    };
    SeenPopup popup;
    const QString fromPopUp = about([&] {
        // The pop-up act lives only inside ask. RightClick returns once the pop-up has closed, and
        // by then the item has been chosen.
        auto popupAct = ArmPopup(popup, kAboutItem);
        RightClick(QPoint(30, 30));
    });
    // About is chosen on an empty list, whose pop-up greys everything else.
    EXPECT_EQ(popup.enabled, kAllGreyed);
    // The window a box has closed over is active again, as a window system makes it.
    Window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    // F1 goes to the list, the widget with the focus at start-up.
    const QString fromF1 = about([&] { QTest::keyClick(Window().list(), Qt::Key_F1); });
    for (const QString& text : {fromPopUp, fromF1}) {
        // The version comes first, here checked only as a 0.x release.
        EXPECT_TRUE(text.startsWith(QStringLiteral("Kavuro 0."))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("保留所有权利")));
        EXPECT_TRUE(text.contains(QStringLiteral("\n  libcurl 7.")));
        EXPECT_TRUE(text.contains(QStringLiteral("许可证：BSD-3-Clause WITH PCRE2-exception")));
        // The Qt line uses the runtime version from qVersion(), so the box has to name the Qt
        // actually loaded, followed by its licence line.
        EXPECT_TRUE(text.contains(QStringLiteral("\n  Qt ") + QString::fromLatin1(qVersion()) +
                                  QStringLiteral("\n    许可证：LGPL-3.0-only\n")));
        EXPECT_TRUE(text.contains(QStringLiteral("/usr/share/doc/kavuro/copyright")));
    }
}

TEST_F(ListCommandsTest, ThePopupOpensBesideThePointer) {
    AddRows();
    SeenPopup popup;
    QPoint shownAt;
    auto popupAct = ArmPopup(popup, std::nullopt, [&](QMenu* menu) { shownAt = menu->pos(); });
    // The pointer's global position, computed from the same viewport point that RightClick moves
    // the pointer to.
    const QPoint pointer = Window().list()->viewport()->mapToGlobal(RowCentre(1));
    RightClick(RowCentre(1));
    // The pop-up's top-left corner is three pixels right of and below the pointer.
    EXPECT_EQ(shownAt, pointer + QPoint(3, 3));
}

struct CopyCase {
    std::string name;
    // An index into the menu's actions; for 0 and 1, no separator stands before them, so it equals
    // the item's place in menu order.
    int item;  // in menu order
    int row;
    QString copied;
    // Prints only the case's name, so gtest names each case readably.
    friend void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }
};

class CopyTest : public ListCommandsTest, public testing::WithParamInterface<CopyCase> {};

TEST_P(CopyTest, ARightClickSelectsTheRowAndTheItemCopiesItsCellWhole) {
    AddRows();
    SeenPopup popup;
    auto popupAct = ArmPopup(popup, GetParam().item);
    SeenBox box;
    // Connected after the program's handler, so this runs once that handler has returned.
    bool rightClickHandled = false;
    // Qt calls slots in the order they were connected. This one is connected after the program's
    // own, so the flag is set only once the program's handler has returned.
    QObject::connect(Window().list(), &SongList::rightClicked, &Window(),
                     [&] { rightClickHandled = true; });
    bool commandAfterRightClick = false;
    // Notes, when the box opens, whether the right-click handler had already finished; this shows
    // that the command runs after the click's selection, not during it.
    auto boxAct = test::AnswerMessageBox(box, [&] { commandAfterRightClick = rightClickHandled; });
    RightClick(RowCentre(GetParam().row));
    // The right click itself selects the clicked row.
    EXPECT_EQ(operations->SelectedRow(), GetParam().row);
    ASSERT_TRUE(WaitUntil([&] { return box.seen; }));
    EXPECT_TRUE(commandAfterRightClick);
    EXPECT_EQ(popup.enabled, kAllEnabled);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), GetParam().copied);
    EXPECT_EQ(box.text, QStringLiteral("复制成功!!"));
    EXPECT_EQ(box.caption, QStringLiteral("信息："));
}

// Row 0's name, row 0's 2000-character address, and row 1's address. The last one shows that the
// copied row follows the click and is not a fixed row.
INSTANTIATE_TEST_SUITE_P(Items, CopyTest,
                         testing::Values(CopyCase{"ChineseNameAndSinger", 0, 0, kName},
                                         CopyCase{"LongAddress", 1, 0, kLongAddress},
                                         CopyCase{"SecondRowsAddress", 1, 1,
                                                  QStringLiteral("http://music.example/2")}),
                         test::CaseName());

TEST_F(ListCommandsTest, TheMessageBoxBlocksTheWindowWhileRowsStillArrive) {
    AddRows();
    SeenPopup popup;
    auto popupAct = ArmPopup(popup, 0);
    SeenBox box;
    bool rowsArrived = false;
    auto boxAct = test::AnswerMessageBox(box, [&] {
        // A click on the button goes nowhere while the box is open ...
        const QPoint button = Window().button()->geometry().center();
        QTest::mouseClick(Window().windowHandle(), Qt::LeftButton, {},
                          Window().centralWidget()->mapTo(&Window(), button));
        // ... but a fetch's rows still come in.
        StoreAccess fetchWindow(Window().store());
        std::atomic<bool> done{false};
        // The worker adds a third row and sets the status text while the application-modal box is
        // open.
        std::thread worker([&] {
            fetchWindow.InsertRow();
            fetchWindow.SetStatusText(0, "from a worker");
            done = true;
        });
        // Three rows means AddRows' two plus the worker's one. The wait succeeds only if the
        // window shows the store's changes even with the box open.
        rowsArrived = WaitUntil([&] {
            return done.load() && Window().list()->model()->rowCount() == 3 &&
                   Window().statusPart()->text() == "from a worker";
        });
        worker.join();
    });
    RightClick(RowCentre(0));
    ASSERT_TRUE(WaitUntil([&] { return box.seen; }));
    EXPECT_EQ(box.icon, QMessageBox::NoIcon);
    // No parent and application modality: the box blocks the whole application, not just one
    // window.
    EXPECT_EQ(box.parent, nullptr);
    EXPECT_EQ(box.buttons, 1);
    EXPECT_EQ(box.modality, Qt::ApplicationModal);
    EXPECT_TRUE(rowsArrived);
    EXPECT_EQ(Window().statusPart()->text(), "from a worker");
    // No request reached the server, so the click on the fetch button while the box was open
    // started no fetch.
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(FetchLifeCycle::RunningWorkers(), 0);
}

TEST_F(ListCommandsTest, CopyingWithNoRowSelectedLeavesTheClipboardAndShowsNothing) {
    AddRows();
    // A row is selected first, so the later check of -1 proves that the click below the rows
    // cleared the selection.
    Window().list()->selectRow(0);
    SeenPopup popup;
    auto popupAct = ArmPopup(popup, 0);
    SeenBox box;
    auto boxAct = test::AnswerMessageBox(box);
    RightClick(BelowTheRows());
    ASSERT_TRUE(WaitForQueuedHandlers());
    EXPECT_EQ(popup.enabled, kAllEnabled);
    // The copy item is still enabled because the list has rows, but with no selected row it copies
    // nothing and opens no box.
    EXPECT_EQ(operations->SelectedRow(), -1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    EXPECT_FALSE(box.seen);
}

TEST_F(ListCommandsTest, ClearAllEmptiesTheListAndTheNextPopupIsGreyed) {
    AddRows();
    operations->SetStatusText(0, "kept");
    SeenPopup popup;
    // Index 2 is "全部清空".
    auto popupAct = ArmPopup(popup, 2);
    RightClick(RowCentre(1));
    // The store is polled rather than read at once, because the command runs after the pop-up has
    // closed.
    ASSERT_TRUE(WaitUntil([&] { return operations->RowCount() == 0; }));
    EXPECT_EQ(operations->SelectedRow(), -1);
    // Clearing the rows leaves the status text as it was.
    EXPECT_EQ(Window().statusPart()->text(), "kept");

    SeenPopup next;
    auto nextAct = ArmPopup(next, std::nullopt);
    RightClick(QPoint(30, 30));
    EXPECT_EQ(next.enabled, kAllGreyed);
}

TEST_F(ListCommandsTest, RowsAddedWhileThePopupIsOpenLeaveItsItemsAlone) {
    SeenPopup popup;
    std::vector<bool> enabledLater;
    // While the pop-up is open, a worker adds three rows to the empty list.
    auto popupAct = ArmPopup(popup, std::nullopt, [&](QMenu* menu) {
        StoreAccess fetchWindow(Window().store());
        std::atomic<bool> done{false};
        std::thread worker([&] {
            for (int i = 0; i < 3; ++i) {
                fetchWindow.InsertRow();
            }
            done = true;
        });
        EXPECT_TRUE(WaitUntil([&] { return done.load(); }));
        worker.join();
        // The window has to show all three rows before the items' states are read a second time.
        EXPECT_TRUE(WaitUntil([&] { return Window().list()->model()->rowCount() == 3; }));
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator()) {
                enabledLater.push_back(action->isEnabled());
            }
        }
    });
    RightClick(QPoint(30, 30));
    EXPECT_EQ(popup.enabled, kAllGreyed);
    // The items keep the states they had when the pop-up opened: rows added afterwards enable
    // nothing.
    EXPECT_EQ(enabledLater, popup.enabled);
}

TEST_F(ListCommandsTest, CopyAllPutsEveryRowOnTheClipboardAsTwoColumns) {
    AddRows();
    SeenPopup popup;
    auto popupAct = ArmPopup(popup, kCopyAllItem);
    SeenBox box;
    auto boxAct = test::AnswerMessageBox(box);
    // The click lands below the rows, so copy-all needs no selected row.
    RightClick(BelowTheRows());
    ASSERT_TRUE(WaitUntil([&] { return box.seen; }));
    EXPECT_EQ(popup.enabled, kAllEnabled);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              kName + "\t" + kLongAddress + "\n红豆-王菲\thttp://music.example/2\n");
    EXPECT_EQ(box.text, QStringLiteral("复制成功!!"));
    EXPECT_EQ(box.caption, QStringLiteral("信息："));
}

// Saving, through the real file dialog, into a folder of the test's own.
class SaveListTest : public ListCommandsTest {
protected:
    // When the save dialog opens: notes its filters, picks filter (a user's choice in
    // its combo box), types name into its name field and presses save; without a name,
    // cancels. The message box that follows a save is answered into box.
    [[nodiscard]] test::PendingAct AnswerSaveDialog(int filter, std::optional<QString> name,
                                                    SeenBox& box) {
        // Notes the filters and what the dialog suggested (folder, name and filter) before
        // changing anything, so suggestions can be checked across dialogs.
        return test::ActOnModal([this, filter, name, &box](QWidget* widget) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            ASSERT_NE(dialog, nullptr);
            dialogFilters = dialog->nameFilters();
            // The widgets are found by the object names Qt's own, non-native file dialog gives
            // them.
            auto* suggestedName = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(suggestedName, nullptr);
            suggested.push_back({dialog->directory().absolutePath(), suggestedName->text(),
                                 dialog->selectedNameFilter()});
            if (!name) {
                dialog->reject();
                return;
            }
            auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            auto* nameField = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(types, nullptr);
            ASSERT_NE(nameField, nullptr);
            // setCurrentIndex does not emit activated or textActivated, which Qt emits only on a
            // user's choice; both are emitted by hand so the dialog reacts as it would to a user
            // picking the filter.
            types->setCurrentIndex(filter);
            emit types->activated(filter);
            emit types->textActivated(types->itemText(filter));
            nameField->setText(*name);
            // Armed before accepting, since the box opens only after the save, long after this
            // lambda has returned; it is held in a member so it outlives the lambda.
            boxAct.emplace(test::AnswerMessageBox(box));
            // accept is called through the meta-object system, as a slot.
            QMetaObject::invokeMethod(dialog, "accept");
        });
    }

    static std::string Read(const std::filesystem::path& path) { return test::ReadWholeFile(path); }

    // The message after a save of songs to file.
    static QString SavedText(int songs, const std::filesystem::path& file) {
        // For two songs saved to /tmp/x/list.m3u8 the text reads "保存成功!!共 2 首歌曲已保存到
        // /tmp/x/list.m3u8".
        return QStringLiteral("保存成功!!共 %1 首歌曲已保存到 %2")
            .arg(songs)
            .arg(QString::fromStdString(file.string()));
    }

    // Members are initialised in declaration order, so the temporary folder has to be declared
    // before the path that reads it.
    test::TempFolder tempFolder;
    const std::filesystem::path folder = tempFolder.Path();
    // The filters the dialog showed, in order; left empty until a dialog opens.
    QStringList dialogFilters;
    // What each dialog opened on: folder, name, filter.
    std::vector<std::array<QString, 3>> suggested;
    // Empty until a save is accepted and a box is expected.
    std::optional<test::PendingAct> boxAct;
};

TEST_F(SaveListTest, TheChosenFilterNamesTheFormatOfANameWithoutExtension) {
    AddRows();
    SeenPopup popup;
    auto popupAct = ArmPopup(popup, kSaveListItem);
    SeenBox box;
    // Filter 1 is M3U8 and the typed name has no extension, so the file should come out as
    // list.m3u8.
    auto dialogAct = AnswerSaveDialog(1, QString::fromStdString((folder / "list").string()), box);
    RightClick(RowCentre(0));
    ASSERT_TRUE(WaitUntil([&] { return box.seen; }));
    // The dialog lists the five formats in the order of the save filters.
    EXPECT_EQ(dialogFilters,
              (QStringList{"文本 (*.txt)", "M3U8 播放列表 (*.m3u8)", "M3U 播放列表 (*.m3u)",
                           "CSV 表格 (*.csv)", "JSON (*.json)"}));
    EXPECT_EQ(box.text, SavedText(2, folder / "list.m3u8"));
    EXPECT_EQ(box.caption, QStringLiteral("信息："));
    EXPECT_EQ(box.modality, Qt::ApplicationModal);
    // The M3U8 has a header line, then one #EXTINF line and one address line per row, the
    // 2000-character address included.
    EXPECT_EQ(Read(folder / "list.m3u8"), "#EXTM3U\n#EXTINF:-1,稻香-周杰伦\n" +
                                              kLongAddress.toStdString() +
                                              "\n#EXTINF:-1,红豆-王菲\nhttp://music.example/2\n");
}

TEST_F(SaveListTest, CtrlSSavesAndTheExtensionWinsOverTheFilter) {
    AddRows();
    SeenBox box;
    auto dialogAct =
        AnswerSaveDialog(0, QString::fromStdString((folder / "list.csv").string()), box);
    QTest::keyClick(Window().list(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return box.seen; }));
    EXPECT_EQ(box.text, SavedText(2, folder / "list.csv"));
    // Rows put in as cells alone leave the name and singer columns empty.
    EXPECT_EQ(Read(folder / "list.csv"),
              "\xEF\xBB\xBF歌曲名/歌手,歌曲名,歌手,歌曲地址\r\n稻香-周杰伦,,," +
                  kLongAddress.toStdString() + "\r\n红豆-王菲,,,http://music.example/2\r\n");
}

// A fetched list is saved under its number, and the run remembers where and as what.
TEST_F(SaveListTest, TheDialogSuggestsTheNumberThenTheLastFolderAndFormat) {
    // The playlist answer has one song, so the fetched list has one row.
    server.SetAnswer(std::string(test::kPlaylistPath),
                     test::Status(200, test::PlaylistAnswer({{"A", "n", "http://m/1.mp3"}})));
    Press("12345");
    ASSERT_TRUE(WaitForWorkers());
    for (int save = 0; save < 2; ++save) {
        SeenBox box;
        const std::filesystem::path file = folder / ("list" + std::to_string(save));
        // Filter 4 is JSON and the names list0 and list1 have no extension, so they are saved as
        // list0.json and list1.json.
        auto dialogAct = AnswerSaveDialog(4, QString::fromStdString(file.string()), box);
        // The window the dialog and the box leave may not be activated again offscreen.
        Window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
        QTest::keyClick(Window().list(), Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(WaitUntil([&] { return box.seen; }));
        // folder / file.filename() with ".json" appended: list0 becomes folder/list0.json.
        EXPECT_EQ(box.text, SavedText(1, folder / file.filename().concat(".json")));
    }
    ASSERT_EQ(suggested.size(), 2u);
    // The first dialog suggests a name built from the fetched number, with the text format's
    // extension and filter.
    EXPECT_EQ(suggested[0][1], QStringLiteral("QQ12345-空间音乐.txt"));
    EXPECT_EQ(suggested[0][2], QStringLiteral("文本 (*.txt)"));
    // The second dialog opens in the folder the first save went to, with the format chosen then,
    // and the suggested name's extension follows that format.
    EXPECT_EQ(suggested[1], (std::array<QString, 3>{QString::fromStdString(folder.string()),
                                                    QStringLiteral("QQ12345-空间音乐.json"),
                                                    QStringLiteral("JSON (*.json)")}));
    // Whose list it is, as kavuro-list writes it.
    EXPECT_NE(Read(folder / "list0.json")
                  .find(R"({"qq": "12345", "status": "QQ:12345获取完成!!空间音乐总数:1", )"
                        R"("declared": 1, "listed": true})"),
              std::string::npos);
}

TEST_F(SaveListTest, AFolderThatCannotBeWrittenFailsAndKeepsWhatWasThere) {
    AddRows();
    // A regular file named "file" stands in the temporary folder and sits in the middle of the
    // chosen path below.
    std::ofstream(folder / "file") << "kept";
    SeenPopup popup;
    auto popupAct = ArmPopup(popup, kSaveListItem);
    SeenBox box;
    auto dialogAct =
        AnswerSaveDialog(2, QString::fromStdString((folder / "file" / "list.csv").string()), box);
    RightClick(RowCentre(1));
    ASSERT_TRUE(WaitUntil([&] { return box.seen; }));
    EXPECT_EQ(box.text, QStringLiteral("保存失败!!路径中有一项不是文件夹"));
    EXPECT_EQ(box.caption, QStringLiteral("信息："));
    // The file in the way keeps its contents.
    EXPECT_EQ(Read(folder / "file"), "kept");
    // The folder still holds exactly one entry, "file", so no new or partial file was left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(SaveListTest, CancellingTheDialogWritesNothingAndShowsNothing) {
    AddRows();
    SeenBox box;
    auto dialogAct = AnswerSaveDialog(0, std::nullopt, box);
    QTest::keyClick(Window().list(), Qt::Key_S, Qt::ControlModifier);
    // Filters are noted when the dialog opens, so a non-empty list shows that the dialog opened
    // and was rejected.
    ASSERT_TRUE(WaitUntil([&] { return !dialogFilters.isEmpty(); }));
    ASSERT_TRUE(WaitForQueuedHandlers());
    EXPECT_FALSE(box.seen);
    // Nothing was written into the temporary folder.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(SaveListTest, CtrlSOnAnEmptyListOpensNoDialog) {
    QTest::keyClick(Window().list(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitForQueuedHandlers());
    // With no rows, Ctrl+S leaves no modal widget open.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

struct MenuKeyCase {
    std::string name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    friend void PrintTo(const MenuKeyCase& c, std::ostream* os) { *os << c.name; }
};

// The pop-up from the keyboard: the right click's menu, items, enabled states and
// commands, at the selected row or at the list's top-left corner.
class MenuKeyTest : public ListCommandsTest, public testing::WithParamInterface<MenuKeyCase> {
protected:
    // Sends the case's key, with its modifiers, to the list.
    void PressMenuKey() { QTest::keyClick(Window().list(), GetParam().key, GetParam().modifiers); }

    // The pop-up as a right click at inRows shows it, closed unchosen.
    SeenPopup RightClickPopup(QPoint inRows) {
        SeenPopup popup;
        auto act = ArmPopup(popup, std::nullopt);
        RightClick(inRows);
        return popup;
    }

    QPoint BelowRow(int row) const {
        const QRect rect = Window().list()->visualRect(Window().list()->model()->index(row, 0));
        // QRect::bottom() is the row's last pixel, so adding one gives the first pixel below the
        // row: a row whose bottom is 39 gives y 40, at the viewport's left edge.
        return Window().list()->viewport()->mapToGlobal(QPoint(0, rect.bottom() + 1));
    }
};

TEST_P(MenuKeyTest, OpensThePopupBelowTheSelectedRowAndItsItemsWork) {
    AddRows();
    // Two Down presses should leave row 1 selected, which the assert checks before the key is
    // pressed.
    QTest::keyClick(Window().list(), Qt::Key_Down);
    QTest::keyClick(Window().list(), Qt::Key_Down);
    ASSERT_EQ(operations->SelectedRow(), 1);
    SeenPopup popup;
    QPoint shownAt;
    // Item 1 copies the address, so the selected row 1's short address should end up on the
    // clipboard.
    auto popupAct = ArmPopup(popup, 1, [&](QMenu* menu) { shownAt = menu->pos(); });
    SeenBox box;
    auto boxAct = test::AnswerMessageBox(box);
    PressMenuKey();
    ASSERT_TRUE(WaitUntil([&] { return box.seen; }));
    // Opened from the keyboard, the pop-up stands at the left edge just below the selected row,
    // not at the pointer.
    EXPECT_EQ(shownAt, BelowRow(1));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("http://music.example/2"));
    EXPECT_EQ(box.text, QStringLiteral("复制成功!!"));

    // The right click on the same row opens the very same QMenu with the same item states.
    const SeenPopup clicked = RightClickPopup(RowCentre(1));
    EXPECT_EQ(popup.menu, clicked.menu);
    EXPECT_EQ(popup.enabled, clicked.enabled);
}

TEST_P(MenuKeyTest, WithNoRowSelectedOpensAtTheListsCornerLikeTheRightClick) {
    for (const bool withRows : {false, true}) {
        SCOPED_TRACE(withRows ? "rows" : "no rows");
        if (withRows) {
            AddRows();
        }
        // A right click below the rows clears any selection and gives the states the keyboard's
        // pop-up must match.
        const SeenPopup clicked = RightClickPopup(BelowTheRows());
        ASSERT_EQ(operations->SelectedRow(), -1);
        SeenPopup popup;
        QPoint shownAt;
        // Item 0 is chosen, but with no selected row it copies nothing and opens no box.
        auto popupAct = ArmPopup(popup, 0, [&](QMenu* menu) { shownAt = menu->pos(); });
        SeenBox box;
        auto boxAct = test::AnswerMessageBox(box);
        PressMenuKey();
        ASSERT_TRUE(WaitForQueuedHandlers());
        ASSERT_TRUE(popup.seen);
        // The corner is the list widget's own top-left corner, mapped to global coordinates, not
        // the viewport's.
        EXPECT_EQ(shownAt, Window().list()->mapToGlobal(QPoint(0, 0)));
        EXPECT_EQ(popup.enabled, clicked.enabled);
        // Without rows all list items are greyed; with them all are enabled except deleting the
        // dead songs.
        EXPECT_EQ(popup.enabled, ItemStates(withRows));
        EXPECT_FALSE(box.seen);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, MenuKeyTest,
                         testing::Values(MenuKeyCase{"Menu", Qt::Key_Menu, Qt::NoModifier},
                                         MenuKeyCase{"ShiftF10", Qt::Key_F10, Qt::ShiftModifier}),
                         test::CaseName());

// The window system may also send the Menu key as a context-menu event; that, and keys
// near the two, open nothing.
TEST_F(ListCommandsTest, OtherKeysAndTheWindowSystemsMenuEventOpenNoSecondPopup) {
    AddRows();
    SeenPopup popup;
    auto popupAct = ArmPopup(popup, std::nullopt);
    // F10 without Shift, Ctrl+F10 and Ctrl+Menu are close to the two keys that open the pop-up but
    // must open nothing.
    QTest::keyClick(Window().list(), Qt::Key_F10);
    QTest::keyClick(Window().list(), Qt::Key_F10, Qt::ControlModifier);
    QTest::keyClick(Window().list(), Qt::Key_Menu, Qt::ControlModifier);
    // A keyboard context-menu event sent directly to the list. The pop-up opens on the keys
    // themselves, so this event must not open a second one.
    QContextMenuEvent fromKeyboard(QContextMenuEvent::Keyboard, QPoint(0, 0),
                                   Window().list()->mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(Window().list(), &fromKeyboard);
    ASSERT_TRUE(WaitForQueuedHandlers());
    EXPECT_FALSE(popup.seen);
}

class EditBoxFocusTest : public ListCommandsTest {
protected:
    QPoint EditBoxInWindow() const {
        // The edit box's geometry is in the central widget's coordinates, so it is mapped into the
        // window for a window-level click.
        return Window().centralWidget()->mapTo(&Window(), Window().editBox()->geometry().center());
    }
    QPoint ButtonInWindow() const {
        return Window().centralWidget()->mapTo(&Window(), Window().button()->geometry().center());
    }
    void Click(QPoint inWindow) {
        // The click goes to the window handle, so focus moves as it does for a real click.
        QTest::mouseClick(Window().windowHandle(), Qt::LeftButton, {}, inWindow);
    }
    QString EditText() const { return Window().editBox()->text(); }
};

TEST_F(EditBoxFocusTest, StartUpKeepsTheInitialNumber) {
    // At start-up the focus is on the list and the box still holds its initial number.
    EXPECT_EQ(QApplication::focusWidget(), Window().list());
    EXPECT_EQ(EditText(), "1234567890");
}

TEST_F(EditBoxFocusTest, AClickIntoTheBoxEmptiesItButNotASecondClick) {
    // The first click into the box empties it.
    Click(EditBoxInWindow());
    EXPECT_EQ(QApplication::focusWidget(), Window().editBox());
    EXPECT_EQ(EditText(), "");
    QTest::keyClicks(Window().editBox(), "123");
    // A click into a box that already has the focus keeps what was typed.
    Click(EditBoxInWindow());
    EXPECT_EQ(EditText(), "123");
}

TEST_F(EditBoxFocusTest, TabAndShiftTabOntoTheBoxEmptyIt) {
    // Tab from the list moves the focus onto the box, which empties it.
    QTest::keyClick(Window().list(), Qt::Key_Tab);
    EXPECT_EQ(EditText(), "");
    QTest::keyClicks(Window().editBox(), "42");
    // Tab away from the box leaves its text.
    QTest::keyClick(Window().editBox(), Qt::Key_Tab);
    EXPECT_EQ(EditText(), "42");
    // Shift+Tab from the button back onto the box empties it again.
    QTest::keyClick(Window().button(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(EditText(), "");
}

TEST_F(EditBoxFocusTest, ReactivationEmptiesTheBoxThatHadTheFocus) {
    Click(EditBoxInWindow());
    QTest::keyClicks(Window().editBox(), "777");
    QWidget other;
    // Another window takes activation while the box holds the focus; losing activation keeps the
    // text.
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(EditText(), "777");
    Window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    // When the window is active again, the focus comes back to the box, and the box is emptied.
    EXPECT_EQ(QApplication::focusWidget(), Window().editBox());
    EXPECT_EQ(EditText(), "");
}

TEST_F(EditBoxFocusTest, PressingTheButtonAfterTypingKeepsTheNumber) {
    Click(EditBoxInWindow());
    QTest::keyClicks(Window().editBox(), "555");
    Click(ButtonInWindow());
    // The click on the button starts a fetch, so one request reaches the server and the workers
    // end.
    ASSERT_TRUE(WaitForRequests(1));
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_EQ(EditText(), "555");
    // The space after the number shows the request carries exactly 555, not a longer number
    // beginning with it.
    EXPECT_NE(server.Requests()[0].find("uin=555 "), std::string::npos);
}

// The song items against the loopback server: a live song, a dead one.
class SongItemsTest : public ListCommandsTest {
protected:
    void AddSongs() {
        test::ScriptedAnswer song;
        // The live song is answered as MP3 audio; the dead one gets a 404.
        song.fields = {"Content-Type: audio/mpeg"};
        song.body = test::Mp3Song("live");
        server.SetAnswer("/live.mp3", song);
        server.SetAnswer("/dead.mp3", test::Status(404, "gone"));
        // Row 0, a-x, points at the live song and row 1, b-y, at the dead one, both addresses on
        // the loopback server.
        for (const auto& [name, target] : {std::pair{"a-x", "/live.mp3"}, {"b-y", "/dead.mp3"}}) {
            const std::int32_t row = operations->InsertRow();
            operations->SetCellText(row, 0, name);
            operations->SetCellText(row, 1, server.Address(target));
        }
        Window().ShowStoreChanges();
    }

    // The next message box, not the progress dialog before it.
    [[nodiscard]] static test::PendingAct AnswerBox(SeenBox& box) {
        // It waits for a QMessageBox in particular, so the modal progress dialog that opens first
        // is not answered.
        return test::ActWhenOpen(
            [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
            [&box](QWidget* widget) {
                auto* shown = static_cast<QMessageBox*>(widget);
                box.seen = true;
                box.text = shown->text();
                shown->button(QMessageBox::Ok)->click();
            });
    }

    // Picks the temporary folder in the folder dialog, noting where it opened.
    [[nodiscard]] test::PendingAct AnswerFolderDialog() {
        return test::ActWhenOpen(
            [] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); },
            [this](QWidget* widget) {
                auto* dialog = static_cast<QFileDialog*>(widget);
                // Notes where the dialog opened, so a later dialog can be checked to reopen in the
                // folder chosen before.
                folderDialogOpenedIn.push_back(dialog->directory().absolutePath());
                auto* nameField = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                ASSERT_NE(nameField, nullptr);
                // The folder's path is typed into the name field and the dialog accepted, choosing
                // the temporary folder.
                nameField->setText(QString::fromStdString(folder.string()));
                QMetaObject::invokeMethod(dialog, "accept");
            });
    }

    // "检查链接" from the pop-up; the summary's text. The pop-up as it opened goes to
    // seenPopup, when given.
    QString CheckTheLinks(SeenPopup* seenPopup = nullptr) {
        SeenPopup popup;
        // The caller's SeenPopup is used when given, otherwise a local one.
        auto popupAct = ArmPopup(seenPopup != nullptr ? *seenPopup : popup, kCheckLinksItem);
        SeenBox box;
        auto boxAct = AnswerBox(box);
        RightClick(RowCentre(0));
        EXPECT_TRUE(WaitUntil([&] { return box.seen; }));
        return box.text;
    }

    // "下载全部歌曲…" from the pop-up into the temporary folder; the summary's text.
    QString DownloadIntoTheFolder() {
        SeenPopup popup;
        auto popupAct = ArmPopup(popup, kDownloadAllItem);
        auto dialogAct = AnswerFolderDialog();
        SeenBox box;
        auto boxAct = AnswerBox(box);
        RightClick(RowCentre(0));
        EXPECT_TRUE(WaitUntil([&] { return box.seen; }));
        return box.text;
    }

    // The same with act done in the progress dialog once both songs have their answers.
    QString DownloadActingOnProgress(const std::function<void(QWidget*)>& act) {
        SeenPopup popup;
        auto popupAct = ArmPopup(popup, kDownloadAllItem);
        auto dialogAct = AnswerFolderDialog();
        bool progressSeen = false;
        auto progressAct = test::ActWhenOpen(
            [] { return qobject_cast<QProgressDialog*>(QApplication::activeModalWidget()); },
            [&](QWidget* widget) {
                progressSeen = true;
                // Up to ten seconds for both heads; a failed wait is reported but act still runs.
                EXPECT_TRUE(server.WaitForRepliedHeads(2, std::chrono::seconds(10)));
                act(widget);
            });
        SeenBox box;
        auto boxAct = AnswerBox(box);
        RightClick(RowCentre(0));
        EXPECT_TRUE(WaitUntil([&] { return box.seen; }));
        EXPECT_TRUE(progressSeen);
        return box.text;
    }

    QBrush Foreground(int row) const {
        const QAbstractItemModel* model = Window().list()->model();
        // The brush of the row's first cell; a cell with no foreground set gives a brush with no
        // style.
        return model->data(model->index(row, 0), Qt::ForegroundRole).value<QBrush>();
    }

    // The summary of a download into the list's folder.
    QString Summary(const QString& counts) const {
        // For counts "已保存 1 首…" the summary adds a newline, "保存到：" and the list folder's path.
        return counts + QStringLiteral("\n保存到：") +
               QString::fromStdU16String(listFolder.u16string());
    }

    test::TempFolder tempFolder;
    const std::filesystem::path folder = tempFolder.Path();
    // The rows added here know no QQ number.
    const std::filesystem::path listFolder = FileInFolder(folder, "空间音乐");
    // One entry per folder dialog opened, in order.
    std::vector<QString> folderDialogOpenedIn;  // one per folder dialog
};

TEST_F(SongItemsTest, CheckGreysTheDeadRowKeepsItsTextsAndCounts) {
    AddSongs();
    // Of the two rows one answered and one gave 404, and none went unanswered.
    EXPECT_EQ(CheckTheLinks(), QStringLiteral("可用 1 首，失效 1 首，无应答 0 首"));
    Window().ShowStoreChanges();
    // The dead row takes the palette's disabled text brush, so it shows greyed.
    EXPECT_EQ(Foreground(1), QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text));
    // The live row gets no foreground at all.
    EXPECT_EQ(Foreground(0).style(), Qt::NoBrush);
    const QAbstractItemModel* model = Window().list()->model();
    // The dead row keeps its text; it is only greyed.
    EXPECT_EQ(model->data(model->index(1, 0)).toString(), QStringLiteral("b-y"));
}

// "打开文件夹" in the summary opens the list's folder in the file manager; OK does not.
TEST_F(SongItemsTest, TheSummaryOffersToOpenTheListsFolder) {
    AddSongs();
    // Records file: URLs that the program asks to open, in place of a file manager.
    test::UrlRecorder fileManager(QStringLiteral("file"));
    // The first round answers OK, the second "打开文件夹", so exactly one folder should be opened.
    for (const bool open : {false, true}) {
        SCOPED_TRACE(open);
        SeenPopup popup;
        auto popupAct = ArmPopup(popup, kDownloadAllItem);
        auto dialogAct = AnswerFolderDialog();
        QStringList buttons;
        bool seen = false;
        auto boxAct = test::ActWhenOpen(
            [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
            [&](QWidget* widget) {
                auto* box = static_cast<QMessageBox*>(widget);
                seen = true;
                for (QAbstractButton* button : box->buttons()) {
                    buttons << button->text();
                    if (open && button->text() == QStringLiteral("打开文件夹")) {
                        button->click();
                    }
                }
                // Clicking "打开文件夹" may already have closed the box; otherwise OK closes it.
                if (box->isVisible()) {
                    box->button(QMessageBox::Ok)->click();
                }
            });
        RightClick(RowCentre(0));
        ASSERT_TRUE(WaitUntil([&] { return seen; }));
        EXPECT_TRUE(buttons.contains(QStringLiteral("打开文件夹")))
            << buttons.join(',').toStdString();
        // Two buttons: OK and "打开文件夹".
        EXPECT_EQ(buttons.size(), 2);
    }
    // Only the round that pressed "打开文件夹" opened a URL, and that URL is the list's folder.
    EXPECT_EQ(fileManager.opened,
              QList<QUrl>{QUrl::fromLocalFile(QDir(listFolder).absolutePath())});
}

// After the check, "删除失效歌曲" asks with their number; 否 keeps every row, 是 deletes
// the dead one.
TEST_F(SongItemsTest, DeleteDeadSongsAsksThenDeletesTheRowsTheCheckFoundDead) {
    AddSongs();
    SeenPopup checkPopup;
    // The check marks the dead row. Its pop-up opened before the mark, so deleting the dead songs
    // was still greyed then.
    EXPECT_FALSE(CheckTheLinks(&checkPopup).isEmpty());
    EXPECT_EQ(checkPopup.enabled, kAllEnabled);
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        SeenPopup popup;
        auto popupAct = ArmPopup(popup, kDeleteDeadItem);
        QString question;
        QStringList buttons;
        auto boxAct = test::ActWhenOpen(
            [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
            [&](QWidget* widget) {
                auto* box = static_cast<QMessageBox*>(widget);
                question = box->text();
                for (QAbstractButton* button : box->buttons()) {
                    buttons << button->text();
                }
                // First "否", then "是".
                box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
            });
        RightClick(RowCentre(0));
        ASSERT_TRUE(WaitUntil([&] { return !question.isEmpty(); }));
        ASSERT_TRUE(WaitForQueuedHandlers());
        // After the check, the pop-up enables deleting the dead songs too.
        EXPECT_EQ(popup.enabled, ItemStates(true, true));
        // The question counts the rows marked dead: here one.
        EXPECT_EQ(question, QStringLiteral("删除 1 首失效歌曲？"));
        buttons.sort();
        EXPECT_EQ(buttons, (QStringList{QStringLiteral("否"), QStringLiteral("是")}));
        Window().ShowStoreChanges();
        const QAbstractItemModel* model = Window().list()->model();
        // "否" leaves both rows; "是" leaves only the live one, which stays first.
        ASSERT_EQ(model->rowCount(), yes ? 1 : 2);
        EXPECT_EQ(model->data(model->index(0, 0)).toString(), QStringLiteral("a-x"));
    }
    // Nothing dead is left to delete.
    SeenPopup popup;
    // After the deletion no row is dead, so the item is greyed again.
    auto popupAct = ArmPopup(popup, std::nullopt);
    RightClick(RowCentre(0));
    ASSERT_TRUE(WaitForQueuedHandlers());
    EXPECT_EQ(popup.enabled, kAllEnabled);
}

TEST_F(SongItemsTest, DownloadSavesIntoTheChosenFolderAndSumsUp) {
    AddSongs();
    EXPECT_EQ(DownloadIntoTheFolder(),
              Summary(QStringLiteral("已保存 1 首，已跳过 0 首，失效 1 首，失败 0 首")));
    // The file's name is the row's place, in three digits, then the name; the audio is compared,
    // not the file's bytes as a whole.
    EXPECT_EQ(test::AudioOf(test::ReadWholeFile(listFolder / "001 a-x.mp3")),
              test::AudioOf(test::Mp3Song("live")));
}

TEST_F(SongItemsTest, TheSecondDownloadsFolderDialogOpensWhereTheFirstWent) {
    AddSongs();
    DownloadIntoTheFolder();
    // The second download finds the live song already saved and skips it: saved 0, skipped 1.
    EXPECT_EQ(DownloadIntoTheFolder(),
              Summary(QStringLiteral("已保存 0 首，已跳过 1 首，失效 1 首，失败 0 首")));
    ASSERT_EQ(folderDialogOpenedIn.size(), 2u);
    // The first folder dialog does not open in the temporary folder; the second opens in the
    // folder chosen the first time.
    EXPECT_NE(folderDialogOpenedIn[0], QDir(folder).absolutePath());
    EXPECT_EQ(folderDialogOpenedIn[1], QDir(folder).absolutePath());
}

TEST_F(SongItemsTest, DownloadWritesThePlaylistOfTheSavedSongsInOrder) {
    AddSongs();
    test::ScriptedAnswer song;
    song.fields = {"Content-Type: audio/mpeg"};
    song.body = test::Mp3Song("third");
    server.SetAnswer("/third.mp3", song);
    // A third live song, row 2, named c-z.
    const std::int32_t third = operations->InsertRow();
    operations->SetCellText(third, 0, "c-z");
    operations->SetCellText(third, 1, server.Address("/third.mp3"));
    for (std::int32_t row = 0; row <= third; ++row) {
        // Every row gets the QQ number 12345, with empty name and singer fields.
        operations->SetSongFields(row, {.name = "", .singer = "", .qqNumber = "12345"});
    }
    Window().ShowStoreChanges();
    // Two saved: rows 0 and 2. Row 1 is dead.
    EXPECT_TRUE(DownloadIntoTheFolder().startsWith(
        QStringLiteral("已保存 2 首，已跳过 0 首，失效 1 首，失败 0 首")));
    // The rows' number names the list's folder.
    EXPECT_EQ(test::ReadWholeFile(
                  FileInFolder(FileInFolder(folder, "QQ12345-空间音乐"), "12345 播放列表.m3u8")),
              "#EXTM3U\n#EXTINF:-1,a-x\n001 a-x.mp3\n#EXTINF:-1,c-z\n003 c-z.mp3\n");
}

TEST_F(SongItemsTest, CancelStopsAtOnceAndLeavesThePartToResume) {
    AddSongs();
    test::ScriptedAnswer stalling;
    stalling.fields = {"Content-Type: audio/mpeg"};
    // A body of 100,000 bytes of song data, made by Mp3Song.
    stalling.body = test::Mp3Song(std::string(100'000, 'm'));
    // The server stops sending after the head plus 1000 bytes of body, so the download hangs
    // there.
    stalling.stallAfter = stalling.HeadSize() + 1'000;
    server.SetAnswer("/live.mp3", stalling);
    const QString summary = DownloadActingOnProgress([](QWidget* progress) {
        // Cancelled once the first kilobyte of the live song has had time to arrive.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // The progress dialog's cancel button, its only QPushButton found here.
        auto* cancel = progress->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        cancel->click();
    });
    EXPECT_TRUE(summary.startsWith(QStringLiteral("已停止：")));
    // The partial file holds exactly the 1000 bytes that arrived, kept under .part so the download
    // can resume.
    EXPECT_EQ(test::ReadWholeFile(listFolder / "001 a-x.part"), stalling.body.substr(0, 1'000));
    EXPECT_FALSE(std::filesystem::exists(listFolder / "001 a-x.mp3"));
    // A cancelled download writes neither the finished song nor the playlist.
    EXPECT_FALSE(std::filesystem::exists(FileInFolder(listFolder, "播放列表.m3u8")));
}

// A key pressed in the progress dialog, as the window system delivers it: to the widget
// with the focus.
struct ProgressKeyCase {
    std::string name;
    Qt::Key key;
    // Whether the key should stop the download.
    bool stops;
    friend void PrintTo(const ProgressKeyCase& c, std::ostream* os) { *os << c.name; }
};

class ProgressKeyTest : public SongItemsTest,
                        public testing::WithParamInterface<ProgressKeyCase> {};

// Enter, one held from the folder dialog say, never stops the download; Esc does.
TEST_P(ProgressKeyTest, OnlyEscStopsTheDownload) {
    AddSongs();
    test::ScriptedAnswer slow;
    slow.fields = {"Content-Type: audio/mpeg"};
    slow.body = test::Mp3Song(std::string(40, 'm'));
    // 50 bytes every 100 ms keeps the live song's body arriving while the key is pressed.
    slow.chunkBytes = 50;  // two seconds in all: the key comes while it runs
    slow.chunkDelay = std::chrono::milliseconds(100);
    server.SetAnswer("/live.mp3", slow);
    const QString summary = DownloadActingOnProgress([](QWidget* progress) {
        // The key goes to the dialog's focus widget, or to the dialog itself when it has none.
        QWidget* focus = progress->focusWidget() != nullptr ? progress->focusWidget() : progress;
        QTest::keyClick(focus, GetParam().key);
    });
    if (GetParam().stops) {
        EXPECT_TRUE(summary.startsWith(QStringLiteral("已停止："))) << summary.toStdString();
        EXPECT_FALSE(std::filesystem::exists(listFolder / "001 a-x.mp3"));
    } else {
        // Enter and Return let the download run to the end: the song is saved and the summary is
        // the usual one.
        EXPECT_EQ(summary,
                  Summary(QStringLiteral("已保存 1 首，已跳过 0 首，失效 1 首，失败 0 首")));
        EXPECT_EQ(test::AudioOf(test::ReadWholeFile(listFolder / "001 a-x.mp3")),
                  test::AudioOf(slow.body));
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, ProgressKeyTest,
                         testing::Values(ProgressKeyCase{"Enter", Qt::Key_Enter, false},
                                         ProgressKeyCase{"Return", Qt::Key_Return, false},
                                         ProgressKeyCase{"Esc", Qt::Key_Escape, true}),
                         test::CaseName());

}  // namespace
}  // namespace kavuro
