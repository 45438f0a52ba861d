// WindowStore: the window's state (rows, status text, edit text, selected row) kept apart
// from the toolkit, so that a window operation from any thread is a short write or read
// under one lock: complete when it returns, with no trip to the UI thread. The UI thread
// shows the store's changes at most once a frame. Only what needs the widgets themselves
// (the pop-up menu, its items' states, replacing the edit text) is carried out on the UI
// thread, and a worker that calls one of those waits for it.
//
// Every change is a method of the store, made on behalf of a Caller: each fetch is one,
// so that it can be revoked alone. StoreAccess is one caller's access to a store: the
// list view and the controls the commands are given, and the writes of a fetch's songs.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "playlist/playlist_fetch.h"
#include "text/text.h"
#include "window/compact_rows.h"
#include "window/list_view.h"
#include "window/window_controls.h"

namespace kavuro {

class WindowStore {
public:
    // The toolkit's side, on the UI thread.
    class Ui {
    public:
        virtual ~Ui() = default;
        // From any thread, with the store's lock held: asks the UI thread, without waiting
        // for it, to call ShowChanges soon. Not called again before ShowChanges has run.
        virtual void Wake() = 0;
        // On the UI thread, without the lock.
        virtual void SetMenuItemEnabled(MenuItem item, bool enabled) = 0;
        virtual void PopupMenu() = 0;
        // Must mirror the new text back through EditTextChanged before it returns.
        virtual void SetEditBoxText(const Text& text) = 0;
    };

    // What changed since the UI last took the changes.
    struct Changes {
        // Every row the UI showed has gone; the rows below, if any, are new.
        bool cleared = false;
        // The number of rows to show now.
        std::int32_t rows = 0;
        // Rows already shown whose cells changed, [firstChanged, lastChanged]; none when
        // firstChanged > lastChanged.
        std::int32_t firstChanged = 0;
        std::int32_t lastChanged = -1;
        bool statusChanged = false;
        Text status;
    };

    // One caller's right to read and change the store. Revoked, it reads empty values and
    // changes nothing, even in a call that already waits for the UI thread.
    class Caller {
    public:
        Caller() = default;
        Caller(const Caller&) = delete;
        Caller& operator=(const Caller&) = delete;

    private:
        friend class WindowStore;
        bool revoked_ = false;  // guarded by the store's lock
    };

    explicit WindowStore(Text editText = {});
    WindowStore(const WindowStore&) = delete;
    WindowStore& operator=(const WindowStore&) = delete;

    // What callers do; each gives its empty value once the caller is revoked or the
    // window has gone ("", -1 for an index, 0 for a count). Any thread.
    void Revoke(Caller& caller);
    // Replaces the status text.
    void SetStatus(const Caller& caller, Text text);
    // Appends a row with every cell empty; its index, or -1 when none could be added.
    std::int32_t AppendRow(const Caller& caller);
    // A row or column that does not exist is ignored.
    void SetCell(const Caller& caller, std::int32_t row, std::int32_t column,
                 std::string_view text);
    Text Cell(const Caller& caller, std::int32_t row, std::int32_t column) const;
    // Nothing shown changes: the fields are only kept. A missing row is ignored.
    void SetSongFields(const Caller& caller, std::int32_t row, const SongFields& fields);
    SongFields SongFieldsOf(const Caller& caller, std::int32_t row) const;
    // Redraws the row when the UI shows it. A missing row is ignored.
    void SetRowMark(const Caller& caller, std::int32_t row, RowMark mark);
    RowMark RowMarkOf(const Caller& caller, std::int32_t row) const;
    // Nothing shown changes. A missing row is ignored.
    void SetRowLink(const Caller& caller, std::int32_t row, const CheckedLink& link);
    std::optional<CheckedLink> RowLinkOf(const Caller& caller, std::int32_t row) const;
    // Removes every row and the list's source; afterwards no row is selected.
    void ClearRows(const Caller& caller);
    // Removes the rows marked dead, the others keeping their order; the UI shows the list
    // anew, and no row is selected. How many went.
    std::int32_t DeleteDeadRows(const Caller& caller);
    void SetListSource(const Caller& caller, ListSource source);
    std::optional<ListSource> ListSourceOf(const Caller& caller) const;
    std::int32_t RowCount(const Caller& caller) const;
    std::int32_t SelectedRow(const Caller& caller) const;
    Text EditText(const Caller& caller) const;
    // Through the UI when there is one, else into the store.
    void SetEditText(const Caller& caller, const Text& text);
    // Carries call out on the UI thread: directly there, handed to it and waited for from
    // any other. Without a UI nothing happens.
    void CallUi(const Caller& caller, const std::function<void(Ui&)>& call);

    // The UI side, all on the UI thread. Attach makes the calling thread the UI thread.
    void Attach(Ui& ui);
    // The window has gone: every later operation gives its empty value, and workers that
    // wait for the UI thread go on with theirs.
    void Close();
    // Also lets the UI be woken again.
    Changes TakeChanges();
    // Carries out the operations that workers handed to the UI thread, in order; those
    // of a caller revoked meanwhile are dropped.
    void RunUiCalls();
    // A cell's text as the store holds it now, for drawing; "" for a missing cell.
    Text CellTextForUi(std::int32_t row, std::int32_t column) const;
    RowMark RowMarkForUi(std::int32_t row) const;
    // The UI's mirror of its own edit box and selection. A selection made on rows that
    // have been deleted since the UI last took the changes is no selection.
    void EditTextChanged(Text text);
    void SelectionChanged(std::int32_t row);

private:
    // A worker's operation waiting for the UI thread.
    struct UiCall {
        const Caller* caller;
        const std::function<void(Ui&)>* run;
        bool done = false;
    };

    // With the lock held.
    bool Usable(const Caller& caller) const;
    bool IsCell(std::int32_t row, std::int32_t column) const;
    void RowChanged(std::int32_t row);
    // Every row the UI shows has gone; the rows now in the store are new to it.
    void ShowAnew();
    void Changed();
    void FinishUiCall(UiCall& call);

    mutable std::mutex mutex_;
    std::condition_variable uiCallDone_;
    CompactRows rows_;
    Text status_;
    std::optional<ListSource> listSource_;
    Text editText_;
    std::int32_t selectedRow_ = -1;
    // What the UI has yet to show.
    bool cleared_ = false;
    bool statusChanged_ = false;
    std::int32_t shownRows_ = 0;  // rows the UI shows, as far as the store has told it
    std::int32_t firstChanged_ = 0;
    std::int32_t lastChanged_ = -1;
    bool woken_ = false;
    std::vector<UiCall*> uiCalls_;
    Ui* ui_ = nullptr;
    std::thread::id uiThread_;
    bool closed_ = false;
};

// One caller's access to a store: what the commands are given (the list view and the
// window's controls), and the writes a fetch makes (through StoreSongSink).
class StoreAccess final : public ListView, public WindowControls {
public:
    explicit StoreAccess(std::shared_ptr<WindowStore> store);

    // From its return on, no call of this object changes anything, not even one that
    // already waits for the UI thread; every call gives its empty value.
    void Revoke();

    // The writes. Only status part 0 exists; any other part changes nothing. InsertRow
    // appends a row with both cells empty and gives its index (the number of rows
    // before), or -1 when no row could be added. A row or column that does not exist is
    // ignored.
    void SetStatusText(std::int32_t part, const Text& text);
    std::int32_t InsertRow();
    void SetCellText(std::int32_t row, std::int32_t column, const Text& text);
    void SetSongFields(std::int32_t row, const SongFields& fields);
    void SetListSource(const ListSource& source);

    // ListView
    std::int32_t RowCount() override;
    Text CellText(std::int32_t row, std::int32_t column) override;
    SongFields SongFieldsOf(std::int32_t row) override;
    void SetRowMark(std::int32_t row, RowMark mark) override;
    RowMark RowMarkOf(std::int32_t row) override;
    void SetRowLink(std::int32_t row, const CheckedLink& link) override;
    std::optional<CheckedLink> RowLinkOf(std::int32_t row) override;
    void DeleteAllRows() override;
    std::int32_t DeleteDeadRows() override;
    std::optional<ListSource> ListSourceOf() override;
    std::int32_t SelectedRow() override;
    // WindowControls. These need the widgets, all but EditBoxText: carried out directly on
    // the UI thread, handed to it and waited for from any other. Without a UI,
    // SetEditBoxText replaces the store's edit text and the other two do nothing.
    void SetMenuItemEnabled(MenuItem item, bool enabled) override;
    void PopupMenu() override;
    Text EditBoxText() override;
    void SetEditBoxText(const Text& text) override;

private:
    std::shared_ptr<WindowStore> store_;
    WindowStore::Caller caller_;
};

// A fetch's listener that shows what it hears in a store, in the order the window
// operations of the design make: the status, the rows cleared, per song a new row, its
// status line, its two cells and its fields, then the closing status and the source.
class StoreSongSink final : public FetchListener {
public:
    explicit StoreSongSink(std::shared_ptr<WindowStore> store) : access_(std::move(store)) {}

    // From its return on, nothing heard changes the store.
    void Revoke() { access_.Revoke(); }

    void StatusChanged(const Text& status) override;
    void ListCleared() override;
    void SongRead(const PlaylistSong& song, const Text& qqNumber, const Text& status) override;
    void Listed(const ListSource& source) override;

private:
    StoreAccess access_;
};

}  // namespace kavuro
