/*
 * Tests how StoreAccess reads and changes the main window's song list, status part, edit box and
 * popup menu, from the UI thread and from worker threads. Each test gets a shown window from the
 * fixture and a StoreAccess bound to that window's store. Changes made through StoreAccess reach
 * the list model and widgets only after ShowStoreChanges, which the Shown helpers call before
 * every read. Worker tests keep the UI thread taking events while they wait, since a worker's
 * calls wait for that thread. Other tests check that revoked access, or access to a destroyed
 * window, returns empty values at once.
 */
#include "ui/store_view.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/qt_print.h"
#include "support/qt_wait.h"
#include "support/shown_main_window.h"
#include "ui/main_window.h"
#include "ui/song_list.h"

namespace kavuro {
namespace {

using test::WaitUntil;

const Text kSongName = "\xB8\xE8\xC3\xFB-\xB8\xE8\xCA\xD6";  // 歌名-歌手 in GBK

class StoreViewTest : public test::ShownMainWindowTest {
protected:
    void SetUp() override {
        ShownMainWindowTest::SetUp();
        // If the fixture's SetUp failed fatally there may be no window to bind to, so operations
        // is left null.
        if (HasFatalFailure()) {
            return;
        }
        // Tests that revoke this access or destroy the window keep using this same object to check
        // its empty results.
        operations = std::make_unique<StoreAccess>(window->store());
    }

    // Runs body on a worker thread and keeps the UI thread taking events until it ends.
    void OnWorker(const std::function<void()>& body) {
        std::atomic<bool> done{false};
        // The lambda captures body and done by reference, so the join below has to happen before
        // OnWorker returns.
        std::thread worker([&] {
            body();
            done = true;
        });
        // WaitUntil lets the UI thread take events while it polls; without that, any worker call
        // that waits for the UI thread would never end.
        EXPECT_TRUE(WaitUntil([&] { return done.load(); }));
        worker.join();
    }

    // What the window shows, once it has taken the store's changes.
    int ShownRows() {
        // The list model lags the store until ShowStoreChanges, so each Shown helper calls it
        // before reading.
        window->ShowStoreChanges();
        return window->list()->model()->rowCount();
    }
    QString ShownCell(int row, int column) {
        window->ShowStoreChanges();
        return window->list()->model()->index(row, column).data().toString();
    }
    QString ShownStatus() {
        window->ShowStoreChanges();
        return window->statusPart()->text();
    }

    std::unique_ptr<StoreAccess> operations;
};

TEST_F(StoreViewTest, InsertRowGivesTheNumberOfRowsBefore) {
    EXPECT_EQ(operations->RowCount(), 0);
    for (std::int32_t expected = 0; expected < 5; ++expected) {
        // InsertRow returns the row count before the insert, which is the new row's index: the
        // first call gives 0 and the fifth gives 4.
        EXPECT_EQ(operations->InsertRow(), expected);
    }
    EXPECT_EQ(operations->RowCount(), 5);
    EXPECT_EQ(ShownRows(), 5);
    EXPECT_EQ(operations->CellText(4, 0), "");
    EXPECT_EQ(operations->CellText(4, 1), "");
}

TEST_F(StoreViewTest, CellsHoldGbkTextsWholeAndShowThemAsUnicode) {
    // A 21-character prefix plus 1979 letters gives 2000 bytes, so a cell that cut text short
    // would fail the last check.
    const Text longAddress = "http://music.example/" + std::string(1979, 'a');
    ASSERT_EQ(longAddress.size(), 2000u);
    operations->InsertRow();
    operations->SetCellText(0, 0, kSongName);
    operations->SetCellText(0, 1, longAddress);
    // The model shows the Unicode decoding, while CellText gives back the original GBK bytes
    // unchanged.
    EXPECT_EQ(ShownCell(0, 0), QStringLiteral("歌名-歌手"));
    EXPECT_EQ(operations->CellText(0, 0), kSongName);
    EXPECT_EQ(operations->CellText(0, 1), longAddress);
}

TEST_F(StoreViewTest, MissingRowsAndColumnsReadEmptyAndIgnoreWrites) {
    operations->InsertRow();
    operations->SetCellText(0, 0, "kept");
    // The pairs cover a negative row, the row one past the only row, column 2 past the two columns
    // 0 and 1, a negative column, and both coordinates negative.
    for (auto [row, column] : {std::pair{-1, 0}, {1, 0}, {0, 2}, {0, -1}, {-5, 1}}) {
        operations->SetCellText(row, column, "x");
        EXPECT_EQ(operations->CellText(row, column), "") << row << "," << column;
    }
    EXPECT_EQ(operations->RowCount(), 1);
    EXPECT_EQ(operations->CellText(0, 0), "kept");
    EXPECT_EQ(operations->CellText(0, 1), "");
}

TEST_F(StoreViewTest, StatusTextHasOnlyPartZero) {
    operations->SetStatusText(0, kSongName);
    EXPECT_EQ(ShownStatus(), QStringLiteral("歌名-歌手"));
    // Only part 0 exists, so writes to parts 1 and -1 leave the shown text as it was.
    operations->SetStatusText(1, "other");
    operations->SetStatusText(-1, "other");
    EXPECT_EQ(ShownStatus(), QStringLiteral("歌名-歌手"));
    operations->SetStatusText(0, "<b>1</b>");
    // The label is plain text, so markup is shown literally instead of being rendered.
    EXPECT_EQ(window->statusPart()->textFormat(), Qt::PlainText);
    EXPECT_EQ(ShownStatus(), "<b>1</b>");
}

TEST_F(StoreViewTest, SelectedRowFollowsTheListAndDeleteAllRowsClearsIt) {
    EXPECT_EQ(operations->SelectedRow(), -1);
    for (int i = 0; i < 3; ++i) {
        operations->InsertRow();
    }
    window->ShowStoreChanges();
    // SelectedRow reads the list's own selection, so selecting through the widget is enough.
    window->list()->selectRow(2);
    EXPECT_EQ(operations->SelectedRow(), 2);
    operations->DeleteAllRows();
    EXPECT_EQ(operations->RowCount(), 0);
    EXPECT_EQ(operations->SelectedRow(), -1);
    // A selection made on the rows still shown, already deleted, selects nothing.
    window->list()->selectRow(1);
    EXPECT_EQ(operations->SelectedRow(), -1);
    // The new row gets index 0 again, and it comes in unselected even though row 1 was selected on
    // the stale display.
    EXPECT_EQ(operations->InsertRow(), 0);
    EXPECT_EQ(ShownRows(), 1);
    EXPECT_EQ(window->list()->selectedRow(), -1);
    EXPECT_EQ(operations->SelectedRow(), -1);
}

TEST_F(StoreViewTest, EditBoxTextIsReadAndReplacedWhole) {
    EXPECT_EQ(operations->EditBoxText(), "1234567890");
    operations->SetEditBoxText(kSongName);
    EXPECT_EQ(window->editBox()->text(), QStringLiteral("歌名-歌手"));
    EXPECT_EQ(operations->EditBoxText(), kSongName);
    operations->SetEditBoxText("");
    EXPECT_EQ(operations->EditBoxText(), "");
}

TEST_F(StoreViewTest, PopupMenuOpensBesideThePointerWithTheStoredStates) {
    // The pointer is placed inside the window so that the popup's position can be checked against
    // it.
    QCursor::setPos(window->mapToGlobal(QPoint(100, 100)));
    const QPoint pointer = QCursor::pos();
    operations->SetMenuItemEnabled(MenuItem::CopyAddress, false);
    EXPECT_TRUE(window->menuAction(MenuItem::CopyAddress)->isEnabled() == false);

    QPoint shownAt;
    std::vector<bool> enabled;
    // The callback records the popup's position and each action's state, then closes the popup so
    // that PopupMenu can return.
    auto popupAct = test::ActOnPopup([&](QWidget* popup) {
        shownAt = popup->pos();
        for (QAction* action : popup->actions()) {
            enabled.push_back(action->isEnabled());
        }
        popup->close();
    });
    operations->PopupMenu();
    // The menu opens 3 pixels right of and below the pointer.
    EXPECT_EQ(shownAt, pointer + QPoint(3, 3));
    // Separators 4th, 7th and 11th; "关于 Kavuro…" last.
    EXPECT_EQ(enabled, (std::vector<bool>{true, false, true, true, true, true, true, true, true,
                                          true, true, true}));
    // No popup may be left open once the menu has been closed.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(StoreViewTest, AWorkersCallsTakeEffectInOrderBeforeTheyReturn) {
    constexpr std::int32_t kRows = 10'000;
    // Hidden, so that the window is not repainted between every two calls: this checks
    // order and completeness, not drawing speed.
    window->hide();
    std::vector<std::int32_t> indexes;
    OnWorker([&] {
        // Each InsertRow is followed by a write into the index it returned, so indexes in the
        // order 0 to 9999 and matching cell texts show that every call took effect before the next
        // one began.
        for (std::int32_t row = 0; row < kRows; ++row) {
            const std::int32_t index = operations->InsertRow();
            indexes.push_back(index);
            operations->SetCellText(index, 0, std::to_string(row));
        }
        operations->SetStatusText(0, "done");
    });
    ASSERT_EQ(ShownRows(), kRows);
    for (std::int32_t row = 0; row < kRows; ++row) {
        ASSERT_EQ(indexes[static_cast<std::size_t>(row)], row);
        ASSERT_EQ(ShownCell(row, 0), QString::number(row));
    }
    EXPECT_EQ(ShownStatus(), "done");
}

// Calls from two workers interleave; each worker's indexes must rise and each row it got must hold
// that worker's number, so no write lands in the other worker's row.
TEST_F(StoreViewTest, CallsFromTwoWorkersAllTakeEffectEachInItsOrder) {
    constexpr std::int32_t kRowsEach = 2'000;
    window->hide();
    std::vector<std::int32_t> indexes[2];
    std::atomic<int> running{2};
    std::thread workers[2];
    for (int worker = 0; worker < 2; ++worker) {
        workers[worker] = std::thread([&, worker] {
            for (std::int32_t row = 0; row < kRowsEach; ++row) {
                const std::int32_t index = operations->InsertRow();
                indexes[worker].push_back(index);
                operations->SetCellText(index, 0, std::to_string(worker));
            }
            --running;
        });
    }
    // The main thread has to keep taking events while the workers run, because their calls wait on
    // it.
    EXPECT_TRUE(WaitUntil([&] { return running == 0; }));
    for (std::thread& worker : workers) {
        worker.join();
    }
    ASSERT_EQ(ShownRows(), 2 * kRowsEach);
    for (int worker = 0; worker < 2; ++worker) {
        ASSERT_TRUE(std::is_sorted(indexes[worker].begin(), indexes[worker].end()));
        for (const std::int32_t index : indexes[worker]) {
            ASSERT_EQ(ShownCell(index, 0), QString::number(worker));
        }
    }
}

// However fast a worker's calls come, the UI thread gets back to its events: a fill
// never freezes the window until it ends.
TEST_F(StoreViewTest, AWorkerThatNeverPausesLeavesTheUiThreadItsEvents) {
    std::atomic<bool> eventTaken{false};
    // The event is queued before the worker starts, and the worker spins on RowCount until the UI
    // thread runs it or the timeout passes.
    QMetaObject::invokeMethod(
        qApp, [&] { eventTaken = true; }, Qt::QueuedConnection);
    OnWorker([&] {
        const QDeadlineTimer deadline(test::kHangTimeoutMs);
        while (!eventTaken && !deadline.hasExpired()) {
            operations->RowCount();
        }
    });
    EXPECT_TRUE(eventTaken);
}

TEST_F(StoreViewTest, ACellWriteAfterTheRowsWereDeletedIsDropped) {
    std::atomic<bool> inserted{false};
    std::atomic<bool> deleted{false};
    std::int32_t rowsAfter = -1;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        const std::int32_t row = operations->InsertRow();
        inserted = true;
        // Blocks until the UI thread has deleted the rows, so the write below targets row 0 after
        // that row is gone.
        deleted.wait(false);
        operations->SetCellText(row, 0, "late");
        rowsAfter = operations->RowCount();
        done = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return inserted.load(); }));
    operations->DeleteAllRows();  // the user's "clear all", on the UI thread
    deleted = true;
    deleted.notify_one();
    EXPECT_TRUE(WaitUntil([&] { return done.load(); }));
    worker.join();
    // The late write neither recreates the row nor fails; the store stays empty.
    EXPECT_EQ(rowsAfter, 0);
    EXPECT_EQ(ShownRows(), 0);
}

// Every operation once, with what each gave, so that a revoked or orphaned object can be
// checked for its empty values in one go.
struct Results {
    // The start values differ from the empty ones (-1, "" and 0), so a Results that was never
    // filled fails ExpectEmptyValues.
    std::int32_t inserted = 7;
    Text cell = "?";
    std::int32_t rows = 7;
    std::int32_t selected = 7;
    Text edit = "?";
};

Results CallEveryOperation(StoreAccess& operations) {
    // Every operation, including those that return nothing, is called once so that none of them
    // can hang or change the window.
    Results results;
    operations.SetStatusText(0, "changed");
    results.inserted = operations.InsertRow();
    operations.SetCellText(0, 0, "changed");
    results.cell = operations.CellText(0, 0);
    operations.DeleteAllRows();
    results.rows = operations.RowCount();
    results.selected = operations.SelectedRow();
    operations.SetMenuItemEnabled(MenuItem::ClearAll, false);
    operations.PopupMenu();
    results.edit = operations.EditBoxText();
    operations.SetEditBoxText("changed");
    return results;
}

void ExpectEmptyValues(const Results& results) {
    EXPECT_EQ(results.inserted, -1);
    EXPECT_EQ(results.cell, "");
    EXPECT_EQ(results.rows, 0);
    EXPECT_EQ(results.selected, -1);
    EXPECT_EQ(results.edit, "");
}

TEST_F(StoreViewTest, RevokedOperationsChangeNothingAndReturnAtOnce) {
    // A second access to the same store stays live, which shows that Revoke affects only the
    // object it is called on.
    StoreAccess other(window->store());
    other.SetCellText(other.InsertRow(), 0, "a");
    window->ShowStoreChanges();
    window->list()->selectRow(0);
    operations->Revoke();

    ExpectEmptyValues(CallEveryOperation(*operations));
    // From a worker too, without the UI thread taking a single event.
    auto fromWorker =
        std::async(std::launch::async, [&] { return CallEveryOperation(*operations); });
    // The main thread blocks in wait_for without taking events, so a revoked call that still
    // waited for the UI thread would time out here.
    ASSERT_EQ(fromWorker.wait_for(std::chrono::milliseconds(test::kHangTimeoutMs)),
              std::future_status::ready);
    ExpectEmptyValues(fromWorker.get());

    EXPECT_EQ(ShownRows(), 1);
    EXPECT_EQ(ShownCell(0, 0), "a");
    EXPECT_EQ(other.SelectedRow(), 0);
    EXPECT_EQ(ShownStatus(), "");
    // The revoked calls left the status, edit box and menu item as they were.
    EXPECT_EQ(window->editBox()->text(), "1234567890");
    EXPECT_TRUE(window->menuAction(MenuItem::ClearAll)->isEnabled());
}

TEST_F(StoreViewTest, OperationsOnAWindowThatHasGoneGiveEmptyValues) {
    StoreAccess other(window->store());
    // Both StoreAccess objects outlive the window, and each must give empty values from either
    // thread.
    window.reset();
    ExpectEmptyValues(CallEveryOperation(*operations));
    Results fromWorker;
    OnWorker([&] { fromWorker = CallEveryOperation(other); });
    ExpectEmptyValues(fromWorker);
}

TEST_F(StoreViewTest, AWorkersCallsOfTheWidgetsTakeEffectBeforeTheyReturn) {
    Text edit;
    OnWorker([&] {
        operations->SetEditBoxText(kSongName);
        edit = operations->EditBoxText();
        operations->SetMenuItemEnabled(MenuItem::CopyAddress, false);
    });
    EXPECT_EQ(edit, kSongName);
    EXPECT_EQ(window->editBox()->text(), QStringLiteral("歌名-歌手"));
    EXPECT_FALSE(window->menuAction(MenuItem::CopyAddress)->isEnabled());
}

TEST_F(StoreViewTest, TheEditBoxIsReadWithoutTheUiThread) {
    window->editBox()->setText(QStringLiteral("42"));
    // The UI thread takes no event while the worker reads.
    auto read = std::async(std::launch::async, [&] { return operations->EditBoxText(); });
    ASSERT_EQ(read.wait_for(std::chrono::milliseconds(test::kHangTimeoutMs)),
              std::future_status::ready);
    EXPECT_EQ(read.get(), "42");
}

// Revokes the operations when the worker's wake-up reaches the UI thread, just before its
// waiting call would be carried out.
class RevokeOnArrival final : public QObject {
public:
    explicit RevokeOnArrival(StoreAccess& operations) : operations_(operations) {}

protected:
    // Returning false lets the wake event go on to its target, where the waiting call then finds
    // the access revoked.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == StoreUi::WakeEvent()) {
            operations_.Revoke();
        }
        return false;
    }

private:
    StoreAccess& operations_;
};

TEST_F(StoreViewTest, RevocationReachesCallsThatWaitForTheUiThread) {
    // Earlier posted events and store changes are flushed first, so that the first wake event the
    // filter sees comes from the worker's call.
    QCoreApplication::sendPostedEvents();
    window->ShowStoreChanges();  // the next wake-up is the worker's
    RevokeOnArrival revoker(*operations);
    qApp->installEventFilter(&revoker);
    std::int32_t inserted = 7;
    OnWorker([&] {
        operations->SetEditBoxText("99");
        // The first call is revoked as it arrives, so this insert gives -1 and the status write
        // after it changes nothing.
        inserted = operations->InsertRow();
        operations->SetStatusText(0, "late");
    });
    qApp->removeEventFilter(&revoker);
    EXPECT_EQ(window->editBox()->text(), "1234567890");
    EXPECT_EQ(inserted, -1);
    EXPECT_EQ(ShownRows(), 0);
    EXPECT_EQ(ShownStatus(), "");
}

}  // namespace
}  // namespace kavuro
