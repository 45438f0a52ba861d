// The window store without a toolkit: its operations, what it tells the UI, and its
// threads (writers, readers and a UI loop of its own), meant to run under the thread
// sanitizer too.
#include "window/window_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kavuro {
namespace {

using namespace std::chrono_literals;

// A UI thread of its own that shows the store's changes whenever it is woken, as a
// toolkit's event loop would: it keeps its own copy of what it shows.
class FakeUi final : public WindowStore::Ui {
public:
    // Starts the UI thread and blocks until Loop has attached this object to the store and shown
    // its first changes, so a test that follows never finds the store without its UI.
    explicit FakeUi(std::shared_ptr<WindowStore> store) : store_(std::move(store)) {
        thread_ = std::thread([this] { Loop(); });
        std::unique_lock lock(mutex_);
        woken_.wait(lock, [&] { return attached_; });
    }
    ~FakeUi() override { Stop(); }

    // Closes the store on the UI thread, as a window going would, and ends the loop.
    void Stop() {
        {
            // Only the first call goes on to join: the destructor calls Stop again after a test's
            // own Stop, and a second join of the same thread would throw.
            const std::lock_guard lock(mutex_);
            if (stopping_) {
                return;
            }
            stopping_ = true;
        }
        // The woken loop breaks out and closes the store on the UI thread before join returns.
        woken_.notify_all();
        thread_.join();
    }

    // Holds the UI thread: it takes no wake-up until Release.
    void Hold() {
        // Loop waits for a wake with held_ false, so while held, wakes pile up in wakes_ and
        // neither TakeChanges nor RunUiCalls runs.
        const std::lock_guard lock(mutex_);
        held_ = true;
    }
    void Release() {
        {
            const std::lock_guard lock(mutex_);
            held_ = false;
        }
        woken_.notify_all();
    }
    // Waits until the UI has been woken (and, if held, not yet shown the changes).
    void WaitForWake() {
        std::unique_lock lock(mutex_);
        // Only Loop sets wakes_ back to zero, so while the UI is held this returns once any call
        // has woken it and stays true until Release.
        woken_.wait(lock, [&] { return wakes_ > 0; });
    }
    // Whether the UI comes to show these first cells (it shows changes a little later).
    bool Shows(const std::vector<std::string>& column0) {
        std::unique_lock lock(mutex_);
        // Waits up to ten seconds for the UI thread's copy to match and returns false if it never
        // does, so a lost change fails the test rather than hanging it.
        return shownChanged_.wait_for(lock, 10s, [&] { return shown_ == column0; });
    }
    int Popups() const {
        // mutex_ is mutable so that this const reader can still take the lock.
        const std::lock_guard lock(mutex_);
        return popups_;
    }

    void Wake() override {
        // With the store's lock held: only a flag and a notification.
        {
            const std::lock_guard lock(mutex_);
            ++wakes_;
        }
        woken_.notify_all();
    }
    void SetMenuItemEnabled(MenuItem, bool) override {}
    // Counted so a test can tell whether a worker's popup was really carried out (one) or dropped
    // (zero).
    void PopupMenu() override {
        const std::lock_guard lock(mutex_);
        ++popups_;
    }
    // Passes the text straight back to the store, so the store's edit text follows whatever this
    // widget was given.
    void SetEditBoxText(const Text& text) override { store_->EditTextChanged(text); }

private:
    void Loop() {
        // Attach, the first TakeChanges and every later call into the store all run on this
        // thread, as they would on a toolkit's own thread.
        store_->Attach(*this);
        Show(store_->TakeChanges());
        {
            const std::lock_guard lock(mutex_);
            attached_ = true;
            // Wakes counted up to here are dropped, since the changes they announced were taken
            // just above.
            wakes_ = 0;
        }
        woken_.notify_all();
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                // A stop is checked before the wake count, so a held UI still ends when Stop is
                // called.
                woken_.wait(lock, [&] { return stopping_ || (wakes_ > 0 && !held_); });
                if (stopping_) {
                    break;
                }
                // The count is zeroed while the lock is still held, and the store is called only
                // after it is released, since Wake takes this lock under the store's.
                wakes_ = 0;
            }
            Show(store_->TakeChanges());
            // Widget calls queued by worker threads are carried out only here, after the changes
            // have been shown.
            store_->RunUiCalls();
        }
        // Closing here, once the loop has ended, is what the close case of the waiting-call test
        // relies on.
        store_->Close();
    }

    // Reads the store without this object's lock, which Wake takes under the store's.
    // shown_ changes only here, on the UI thread.
    void Show(const WindowStore::Changes& changes) {
        // A cleared list starts from nothing, so every row is read again; otherwise the old copy
        // is kept and only what changed is read.
        std::vector<std::string> shown = changes.cleared ? std::vector<std::string>() : shown_;
        // Rows from firstChanged to lastChanged that are already shown are read again; the range
        // is empty when firstChanged is greater than lastChanged.
        for (std::int32_t row = changes.firstChanged;
             row <= changes.lastChanged && row < static_cast<std::int32_t>(shown.size()); ++row) {
            shown[static_cast<std::size_t>(row)] = store_->CellTextForUi(row, 0);
        }
        // New rows are appended from the old length up to changes.rows: with 2 rows shown, a range
        // of 0 to 1 and 3 rows, rows 0 and 1 are read again and row 2 is appended.
        for (auto row = static_cast<std::int32_t>(shown.size()); row < changes.rows; ++row) {
            shown.push_back(store_->CellTextForUi(row, 0));
        }
        {
            const std::lock_guard lock(mutex_);
            shown_ = std::move(shown);
        }
        shownChanged_.notify_all();
    }

    // Holding the store as a shared pointer keeps it alive for as long as the UI thread may call
    // it.
    std::shared_ptr<WindowStore> store_;
    mutable std::mutex mutex_;
    std::condition_variable woken_;
    std::condition_variable shownChanged_;
    std::thread thread_;
    bool attached_ = false;
    bool stopping_ = false;
    bool held_ = false;
    // Wakes not yet answered by a TakeChanges on the UI thread.
    int wakes_ = 0;
    int popups_ = 0;
    // Guarded by mutex_ only so that Shows on the test's thread can read it.
    std::vector<std::string> shown_;
};

class WindowStoreTest : public testing::Test {
protected:
    // The store's constructor argument is the edit box's first text, which the no-UI test reads
    // back.
    std::shared_ptr<WindowStore> store = std::make_shared<WindowStore>("1234567890");
    // The test's own access to the store; other tests make more accesses to revoke or to use on
    // other threads.
    StoreAccess operations{store};
};

TEST_F(WindowStoreTest, RowsAreAppendedAndReadBackWhole) {
    EXPECT_EQ(operations.RowCount(), 0);
    for (std::int32_t expected = 0; expected < 3; ++expected) {
        // InsertRow returns the new row's index, here 0, 1 and 2 in turn.
        EXPECT_EQ(operations.InsertRow(), expected);
    }
    const Text longAddress = "http://music.example/" + std::string(2000, 'a');
    operations.SetCellText(1, 1, longAddress);
    EXPECT_EQ(operations.CellText(1, 1), longAddress);
    // A cell that has never been set reads as empty.
    EXPECT_EQ(operations.CellText(1, 0), "");
    EXPECT_EQ(operations.RowCount(), 3);
}

TEST_F(WindowStoreTest, ALongListIsDeletedWholeAndStartsAgainAtZero) {
    for (int row = 0; row < 20'000; ++row) {
        // 20,000 rows span many chunks, each with a link in column 1.
        operations.SetCellText(operations.InsertRow(), 1,
                               "http://music.example/" + std::to_string(row));
    }
    // Changes are taken first so that the selection below is accepted and the cleared flag read at
    // the end comes only from this deletion.
    store->TakeChanges();
    store->SelectionChanged(19'999);
    operations.DeleteAllRows();
    EXPECT_EQ(operations.RowCount(), 0);
    EXPECT_EQ(operations.SelectedRow(), -1);
    // A deleted row reads empty, like any row that is not there.
    EXPECT_EQ(operations.CellText(0, 1), "");
    EXPECT_EQ(operations.InsertRow(), 0);
    // The row inserted after the deletion does not hide the deletion from the UI.
    EXPECT_TRUE(store->TakeChanges().cleared);
}

TEST_F(WindowStoreTest, MissingRowsAndColumnsReadEmptyAndIgnoreWrites) {
    operations.InsertRow();
    operations.SetCellText(0, 0, "kept");
    // One row and columns 0 and 1 exist, so these are a negative row, a row one past the end, a
    // column past the end, a negative column, and both negative at once.
    for (auto [row, column] : {std::pair{-1, 0}, {1, 0}, {0, 2}, {0, -1}, {-5, 1}}) {
        operations.SetCellText(row, column, "x");
        EXPECT_EQ(operations.CellText(row, column), "") << row << "," << column;
    }
    EXPECT_EQ(operations.CellText(0, 0), "kept");
    EXPECT_EQ(store->CellTextForUi(0, 0), "kept");
    // Reads for the UI keep the same bounds.
    EXPECT_EQ(store->CellTextForUi(0, 2), "");
}

// Kept for the exports, never shown: the UI hears of no change, and the fields go with
// their row.
TEST_F(WindowStoreTest, SongFieldsAreKeptBesideTheirRowAndShowNothing) {
    operations.SetCellText(operations.InsertRow(), 0, "name-singer");
    // Changes are taken first, so an empty range afterwards shows that the song fields announced
    // nothing.
    store->TakeChanges();
    operations.SetSongFields(0, {"name", "singer", "12345"});
    // Row 1 does not exist, so this write is dropped and the row reads empty fields.
    operations.SetSongFields(1, {"no", "such", "row"});
    const SongFields kept = operations.SongFieldsOf(0);
    EXPECT_EQ(kept.name, "name");
    EXPECT_EQ(kept.singer, "singer");
    EXPECT_EQ(kept.qqNumber, "12345");
    EXPECT_EQ(operations.SongFieldsOf(1).name, "");
    EXPECT_EQ(operations.CellText(0, 0), "name-singer");
    const WindowStore::Changes changes = store->TakeChanges();
    EXPECT_GT(changes.firstChanged, changes.lastChanged);
    operations.DeleteAllRows();
    operations.InsertRow();
    // A new row 0 after the deletion carries none of the old fields.
    EXPECT_EQ(operations.SongFieldsOf(0).singer, "");
}

// Whose list it is goes with the rows it describes, not with a later failure.
TEST_F(WindowStoreTest, TheListSourceLastsUntilTheRowsGo) {
    EXPECT_EQ(operations.ListSourceOf(), std::nullopt);
    const ListSource source{"12345", "closed", 2, "declared 2, read 1"};
    operations.InsertRow();
    operations.SetListSource(source);
    // A status write must not touch the source of the list.
    operations.SetStatusText(0, "a later failure");
    EXPECT_EQ(operations.ListSourceOf(), source);
    operations.DeleteAllRows();
    EXPECT_EQ(operations.ListSourceOf(), std::nullopt);
}

// What a check found is kept beside its row, whole, and never shown; a new list has none.
TEST_F(WindowStoreTest, ALinkCheckFindingIsKeptWithItsRowUntilTheRowsGo) {
    operations.InsertRow();
    operations.InsertRow();
    store->TakeChanges();
    EXPECT_EQ(operations.RowLinkOf(0), std::nullopt);
    operations.SetRowLink(
        0, {.state = "alive", .status = 206, .contentType = "audio/mpeg", .size = 5'000'000'000});
    operations.SetRowLink(
        1, {.state = "no answer", .status = 0, .contentType = "", .size = std::nullopt});
    operations.SetRowLink(
        2,
        {.state = "dead", .status = 404, .contentType = "", .size = std::nullopt});  // no such row
    const std::optional<CheckedLink> alive = operations.RowLinkOf(0);
    ASSERT_TRUE(alive);
    EXPECT_EQ(alive->state, "alive");
    EXPECT_EQ(alive->status, 206);
    EXPECT_EQ(alive->contentType, "audio/mpeg");
    EXPECT_EQ(alive->size, 5'000'000'000u);
    const std::optional<CheckedLink> noAnswer = operations.RowLinkOf(1);
    ASSERT_TRUE(noAnswer);
    EXPECT_EQ(noAnswer->state, "no answer");
    EXPECT_EQ(noAnswer->status, 0);
    EXPECT_EQ(noAnswer->size, std::nullopt);
    // The write to row 2 was dropped, so nothing can be read there.
    EXPECT_EQ(operations.RowLinkOf(2), std::nullopt);
    const WindowStore::Changes changes = store->TakeChanges();
    EXPECT_GT(changes.firstChanged, changes.lastChanged);
    operations.DeleteAllRows();
    operations.InsertRow();
    EXPECT_EQ(operations.RowLinkOf(0), std::nullopt);
}

// The dead rows go, across a chunk's end; the others keep their order and all they carry,
// and the UI shows the list anew with no row selected.
TEST_F(WindowStoreTest, DeletingTheDeadRowsKeepsTheOthersWithAllTheyCarry) {
    // Ten rows past one chunk, so the deleted rows fall on both sides of a chunk's end.
    const std::int32_t rows = CompactRows::kRowsPerChunk + 10;
    for (std::int32_t row = 0; row < rows; ++row) {
        operations.InsertRow();
        operations.SetCellText(row, 0, std::to_string(row));
        operations.SetSongFields(row, {"name", "singer", std::to_string(row)});
        if (row % 3 == 0) {
            // Dead rows are exactly those whose index is a multiple of three, and only the live
            // rows get a link, whose status holds the row's old index so that their order can be
            // checked.
            operations.SetRowMark(row, RowMark::Dead);
        } else {
            operations.SetRowLink(
                row, {.state = "alive", .status = row, .contentType = "", .size = std::nullopt});
        }
    }
    const ListSource source{"12345", "closed", std::nullopt, ""};
    operations.SetListSource(source);
    store->TakeChanges();
    // Changes are taken first so that the UI's selection is accepted; deleting must then clear it.
    store->SelectionChanged(1);
    // Multiples of three from 0 to rows minus 1 are dead, which rounds up: with 10 rows, rows 0,
    // 3, 6 and 9 are dead, and (10 + 2) / 3 is 4.
    const std::int32_t dead = (rows + 2) / 3;
    EXPECT_EQ(operations.DeleteDeadRows(), dead);
    ASSERT_EQ(operations.RowCount(), rows - dead);
    std::int32_t kept = 0;
    for (std::int32_t row = 0; row < rows; ++row) {
        if (row % 3 == 0) {
            continue;
        }
        SCOPED_TRACE(row);
        // kept counts the surviving rows in order, so each must hold the text, fields and link of
        // the next live row in the old order.
        EXPECT_EQ(operations.CellText(kept, 0), std::to_string(row));
        EXPECT_EQ(operations.SongFieldsOf(kept).qqNumber, std::to_string(row));
        EXPECT_EQ(operations.RowMarkOf(kept), RowMark::None);
        ASSERT_TRUE(operations.RowLinkOf(kept));
        EXPECT_EQ(operations.RowLinkOf(kept)->status, row);
        ++kept;
    }
    EXPECT_EQ(operations.SelectedRow(), -1);
    // The source of the list belongs to the list, not to each row, so it outlives a partial
    // deletion.
    EXPECT_EQ(operations.ListSourceOf(), source);
    const WindowStore::Changes changes = store->TakeChanges();
    EXPECT_TRUE(changes.cleared);
    // The UI is sent the whole list again, with the number of rows left.
    EXPECT_EQ(changes.rows, rows - dead);

    // Nothing dead: nothing changes, nothing to show.
    store->SelectionChanged(0);
    // With no dead row, the selection stays and no clearing is reported.
    EXPECT_EQ(operations.DeleteDeadRows(), 0);
    EXPECT_EQ(operations.SelectedRow(), 0);
    EXPECT_FALSE(store->TakeChanges().cleared);
}

TEST_F(WindowStoreTest, WithoutAUiTheEditTextIsTheStoresAndThePopupDoesNothing) {
    EXPECT_EQ(operations.EditBoxText(), "1234567890");
    operations.SetEditBoxText("42");
    // With no UI attached, the edit text is held by the store itself.
    EXPECT_EQ(operations.EditBoxText(), "42");
    // Neither call has a UI thread to carry it out, yet both must return.
    operations.PopupMenu();
    operations.SetMenuItemEnabled(MenuItem::ClearAll, false);
}

TEST_F(WindowStoreTest, TheUiIsToldWhatChangedSinceItLastLooked) {
    operations.SetStatusText(0, "first");
    // Only part 0 of the status reaches the UI as its status, as the check of "first" below shows.
    operations.SetStatusText(1, "other part");
    operations.InsertRow();
    operations.InsertRow();
    WindowStore::Changes changes = store->TakeChanges();
    EXPECT_FALSE(changes.cleared);
    EXPECT_EQ(changes.rows, 2);
    EXPECT_TRUE(changes.statusChanged);
    EXPECT_EQ(changes.status, "first");
    // Rows new since the last look come only as a row count, not as a changed range.
    EXPECT_GT(changes.firstChanged, changes.lastChanged);

    // Cells of shown rows come as a range; a new row's cells come with the row.
    operations.SetCellText(1, 0, "b");
    operations.SetCellText(0, 1, "a");
    // Row 2 is new here, so its cell is covered by the row count and the range stays at rows 0 to
    // 1.
    operations.SetCellText(operations.InsertRow(), 0, "c");
    changes = store->TakeChanges();
    EXPECT_EQ(changes.firstChanged, 0);
    EXPECT_EQ(changes.lastChanged, 1);
    EXPECT_EQ(changes.rows, 3);
    // Taking the changes reset the status flag, and nothing has set the status since.
    EXPECT_FALSE(changes.statusChanged);

    operations.DeleteAllRows();
    // The row inserted after the deletion does not hide the deletion from the UI.
    operations.InsertRow();
    changes = store->TakeChanges();
    EXPECT_TRUE(changes.cleared);
    EXPECT_EQ(changes.rows, 1);
    // After a clearing, the UI reads every row again, so no range is sent.
    EXPECT_GT(changes.firstChanged, changes.lastChanged);
}

TEST_F(WindowStoreTest, ASelectionFollowsTheUiUntilTheRowsAreDeleted) {
    for (int i = 0; i < 3; ++i) {
        operations.InsertRow();
    }
    EXPECT_EQ(operations.SelectedRow(), -1);
    store->TakeChanges();
    store->SelectionChanged(2);
    // The selection is only what the UI reports; the store keeps its row.
    EXPECT_EQ(operations.SelectedRow(), 2);
    operations.DeleteAllRows();
    EXPECT_EQ(operations.SelectedRow(), -1);
    operations.InsertRow();
    // The UI has not yet shown the deletion: its row 1 is an old row.
    store->SelectionChanged(1);
    // The row index comes from a list that no longer exists, so the store drops it.
    EXPECT_EQ(operations.SelectedRow(), -1);
    store->TakeChanges();
    store->SelectionChanged(0);
    // Once the UI has taken the deletion, its row numbers are the store's again.
    EXPECT_EQ(operations.SelectedRow(), 0);
    store->SelectionChanged(5);
    // Only one row exists, so a selection past the end reads as no selection.
    EXPECT_EQ(operations.SelectedRow(), -1);
}

TEST_F(WindowStoreTest, RevokedOrClosedOperationsChangeNothingAndGiveEmptyValues) {
    operations.SetCellText(operations.InsertRow(), 0, "a");
    operations.SetRowMark(0, RowMark::Dead);
    store->TakeChanges();
    store->SelectionChanged(0);
    // A second access to the same store, revoked in the first pass while the store is still open.
    StoreAccess other(store);
    for (bool closeStore : {false, true}) {
        if (closeStore) {
            store->Close();
        } else {
            other.Revoke();
        }
        // The first pass uses the revoked access to an open store; the second uses the test's own
        // access to the closed store.
        StoreAccess& gone = closeStore ? operations : other;
        gone.SetStatusText(0, "changed");
        EXPECT_EQ(gone.InsertRow(), -1);
        gone.SetCellText(0, 0, "changed");
        EXPECT_EQ(gone.CellText(0, 0), "");
        gone.SetSongFields(0, {"changed", "changed", "changed"});
        EXPECT_EQ(gone.SongFieldsOf(0).name, "");
        gone.SetListSource({"changed", "changed", std::nullopt, ""});
        EXPECT_EQ(gone.ListSourceOf(), std::nullopt);
        gone.SetRowLink(0,
                        {.state = "alive", .status = 200, .contentType = "", .size = std::nullopt});
        EXPECT_EQ(gone.RowLinkOf(0), std::nullopt);
        EXPECT_EQ(gone.DeleteDeadRows(), 0);
        gone.DeleteAllRows();
        EXPECT_EQ(gone.RowCount(), 0);
        EXPECT_EQ(gone.SelectedRow(), -1);
        gone.SetEditBoxText("changed");
        // Even the edit text reads empty, not the store's first text.
        EXPECT_EQ(gone.EditBoxText(), "");
        gone.PopupMenu();
    }
    // Neither revoking nor closing drops what the store holds: the UI's reads still find the row
    // and its mark.
    EXPECT_EQ(store->CellTextForUi(0, 0), "a");
    EXPECT_EQ(store->RowMarkForUi(0), RowMark::Dead);
    // Neither status write got through.
    EXPECT_FALSE(store->TakeChanges().statusChanged);
}

TEST_F(WindowStoreTest, WritersReadersAndTheUiMeetWithoutLosingOrReordering) {
    FakeUi ui(store);
    constexpr std::int32_t kRowsEach = 3'000;
    // Each writer records the indexes it was given, on its own thread, so they are read only after
    // the join.
    std::vector<std::int32_t> indexes[2];
    std::atomic<bool> writing{true};
    std::thread writers[2];
    for (int writer = 0; writer < 2; ++writer) {
        writers[writer] = std::thread([&, writer] {
            StoreAccess own(store);
            for (std::int32_t row = 0; row < kRowsEach; ++row) {
                const std::int32_t index = own.InsertRow();
                indexes[writer].push_back(index);
                own.SetCellText(index, 0, std::to_string(writer));
                // Both writers write the same status part at once, which only adds contention.
                own.SetStatusText(0, std::to_string(row));
            }
        });
    }
    std::thread reader([&] {
        StoreAccess own(store);
        std::int32_t seen = 0;
        while (writing) {
            const std::int32_t rows = own.RowCount();
            // Nothing deletes rows in this test, so the count a reader sees can only grow.
            EXPECT_GE(rows, seen);  // rows only grow here
            seen = rows;
            // While the list is empty this reads row minus 1, which must read empty rather than
            // fail.
            own.CellText(rows - 1, 0);
            own.EditBoxText();
        }
    });
    for (std::thread& writer : writers) {
        writer.join();
    }
    writing = false;
    reader.join();

    ASSERT_EQ(operations.RowCount(), 2 * kRowsEach);
    std::vector<std::string> expected(2 * kRowsEach);
    for (int writer = 0; writer < 2; ++writer) {
        // A writer's rows come in the order it inserted them, and each cell holds that writer's
        // number, so neither writer wrote over the other's rows.
        ASSERT_TRUE(std::is_sorted(indexes[writer].begin(), indexes[writer].end()));
        for (const std::int32_t index : indexes[writer]) {
            ASSERT_EQ(operations.CellText(index, 0), std::to_string(writer));
            expected[static_cast<std::size_t>(index)] = std::to_string(writer);
        }
    }
    // The UI's own copy must come to hold the same 6,000 cells, in the store's order.
    EXPECT_TRUE(ui.Shows(expected));
}

TEST_F(WindowStoreTest, AClearBetweenWritesLeavesTheUiShowingWhatTheStoreHolds) {
    FakeUi ui(store);
    std::thread writer([&] {
        StoreAccess own(store);
        for (int round = 0; round < 200; ++round) {
            own.DeleteAllRows();
            for (int row = 0; row < 20; ++row) {
                // Each round writes its number into all 20 of its rows, so a mixed list would show
                // two numbers.
                own.SetCellText(own.InsertRow(), 0, std::to_string(round));
            }
        }
    });
    for (int i = 0; i < 100; ++i) {
        // These clears run on the test's thread while the writer keeps clearing and filling.
        operations.DeleteAllRows();  // the user's "clear all" among them
    }
    writer.join();
    std::vector<std::string> expected;
    for (std::int32_t row = 0; row < operations.RowCount(); ++row) {
        expected.push_back(operations.CellText(row, 0));
    }
    // The user's clears may have cut the writer's last round short, never mixed rounds.
    EXPECT_LE(expected.size(), 20u);
    // Every row left belongs to the writer's last round, 199.
    EXPECT_EQ(std::count(expected.begin(), expected.end(), "199"),
              static_cast<std::ptrdiff_t>(expected.size()));
    EXPECT_TRUE(ui.Shows(expected));
}

// However the revocation and a worker's writes fall, nothing the worker does after
// Revoke has returned is seen.
TEST_F(WindowStoreTest, NothingChangesAfterRevokeReturns) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        // A fresh access for each attempt, so only one worker's access is revoked at a time.
        auto fetch = std::make_shared<StoreAccess>(store);
        std::atomic<bool> started{false};
        std::atomic<bool> stop{false};
        std::thread worker([&] {
            while (!stop) {
                fetch->SetCellText(fetch->InsertRow(), 0, "late");
                fetch->SetStatusText(0, "late");
                // Set only after a full round of writes, so Revoke falls while the worker is still
                // writing.
                started = true;
            }
        });
        while (!started) {
            std::this_thread::yield();
        }
        fetch->Revoke();
        // What the store holds right after Revoke returns; the worker keeps trying to write for
        // another millisecond.
        const std::int32_t rows = operations.RowCount();
        const Text lastCell = operations.CellText(rows - 1, 0);
        // Changes are taken now, so any change reported below could only come from a write after
        // Revoke.
        store->TakeChanges();
        std::this_thread::sleep_for(1ms);
        stop = true;
        worker.join();
        EXPECT_EQ(operations.RowCount(), rows);
        EXPECT_EQ(operations.CellText(rows - 1, 0), lastCell);
        const WindowStore::Changes changes = store->TakeChanges();
        EXPECT_FALSE(changes.statusChanged);
        EXPECT_GT(changes.firstChanged, changes.lastChanged);
        // Emptied so that each attempt starts from no rows.
        operations.DeleteAllRows();
    }
}

// A fetch's listener shows each event as the window operations of the design did: the
// status, the list cleared, per song a row with its cells and fields and the song's
// status, then the closing status and the source; revoked, it shows nothing more.
TEST_F(WindowStoreTest, AFetchsListenerShowsWhatItHearsAsTheWindowOperationsWould) {
    // An old row and source, so that clearing the list can be seen to remove both.
    operations.SetCellText(operations.InsertRow(), 0, "old");
    operations.SetListSource({"1", "before", std::nullopt, ""});
    StoreSongSink sink(store);
    // Each call takes the changes, so every status read comes from the events since the last one.
    const auto status = [&] { return store->TakeChanges().status; };

    sink.StatusChanged("fetching");
    EXPECT_EQ(status(), "fetching");
    EXPECT_EQ(operations.RowCount(), 1);
    sink.ListCleared();
    EXPECT_EQ(operations.RowCount(), 0);
    EXPECT_EQ(operations.ListSourceOf(), std::nullopt);
    // The first argument holds the song's name, singer and link; the number passed next is kept as
    // the song's field, and the last argument becomes the status.
    sink.SongRead({"name", "singer", "http://m/1.mp3"}, "12345", "name - singer");
    EXPECT_EQ(status(), "name - singer");
    ASSERT_EQ(operations.RowCount(), 1);
    // The first cell joins name and singer with a hyphen.
    EXPECT_EQ(operations.CellText(0, 0), "name-singer");
    EXPECT_EQ(operations.CellText(0, 1), "http://m/1.mp3");
    const SongFields fields = operations.SongFieldsOf(0);
    EXPECT_EQ(fields.name, "name");
    EXPECT_EQ(fields.singer, "singer");
    EXPECT_EQ(fields.qqNumber, "12345");
    const ListSource source{"12345", "closed", 1, ""};
    sink.StatusChanged("closed");
    sink.Listed(source);
    EXPECT_EQ(status(), "closed");
    EXPECT_EQ(operations.ListSourceOf(), source);

    sink.Revoke();
    sink.ListCleared();
    sink.SongRead({"late", "", "u"}, "12345", "late");
    sink.StatusChanged("late");
    EXPECT_EQ(operations.RowCount(), 1);
    // The revoked listener dropped all three events: one row remains, and the status is unchanged.
    EXPECT_FALSE(store->TakeChanges().statusChanged);
}

TEST_F(WindowStoreTest, AWorkersCallOfTheWidgetsIsCarriedOutOnTheUiThreadBeforeItReturns) {
    FakeUi ui(store);
    std::thread worker([&] {
        StoreAccess own(store);
        own.SetEditBoxText("777");
        // The store's text is already "777" when the call returns, because the UI thread has
        // echoed it back through FakeUi::SetEditBoxText.
        EXPECT_EQ(own.EditBoxText(), "777");
        own.PopupMenu();
    });
    worker.join();
    // The popup ran once on the UI thread before the worker's call returned.
    EXPECT_EQ(ui.Popups(), 1);
}

TEST_F(WindowStoreTest, ACallWaitingForTheUiThreadIsDroppedWhenRevokedOrClosed) {
    for (bool closeStore : {false, true}) {
        // A fresh store and UI for each pass, since the close case ends both.
        auto fresh = std::make_shared<WindowStore>("1");
        FakeUi ui(fresh);
        // Held, the UI lets the worker's call wait on its queue without carrying it out.
        ui.Hold();
        StoreAccess fetch(fresh);
        std::atomic<bool> returned{false};
        std::thread worker([&] {
            fetch.SetEditBoxText("late");
            fetch.PopupMenu();
            returned = true;
        });
        // Only once the UI has been woken is the worker's call known to be waiting.
        ui.WaitForWake();
        if (closeStore) {
            ui.Stop();  // the loop closes the store on its way out
        } else {
            fetch.Revoke();
            // Released, the UI runs its queued calls, and the revoked one must be dropped.
            ui.Release();
        }
        worker.join();
        EXPECT_TRUE(returned);
        // Closed, every read of the store is empty; revoked, the store keeps its first text "1".
        EXPECT_EQ(StoreAccess(fresh).EditBoxText(), closeStore ? "" : "1");
        // The popup was never carried out in either case.
        EXPECT_EQ(ui.Popups(), 0);
    }
}

}  // namespace
}  // namespace kavuro
