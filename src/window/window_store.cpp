/*
 * Holds the window's state under one mutex, so that a worker's read or write is finished when it
 * returns and never waits for the UI thread. Each caller-facing method first checks the Caller's
 * revocation and the closed flag, and gives its empty value if either is set. Writes record what
 * the UI has yet to show: a cleared flag, a range of changed rows and the status. They wake the UI
 * at most once until TakeChanges hands those changes over. Operations that need the widgets go
 * through CallUi, which runs them directly on the UI thread or queues them for RunUiCalls while
 * the worker waits. StoreAccess binds one Caller to the store, and StoreSongSink turns a fetch's
 * events into its writes.
 */
#include "window/window_store.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>
#include <utility>

#include "window/list_columns.h"

namespace kavuro {
namespace {

// The whole text must be the number: "200" gives 200, while "" or "12a" give nullopt because
// from_chars fails or stops short of the end.
template <typename Number>
std::optional<Number> DecimalOf(std::string_view text) {
    Number number{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return number;
}

}  // namespace

// Each row gets kRowFields fields: the two shown columns, then the song fields, the mark and the
// four link fields.
WindowStore::WindowStore(Text editText) : rows_(kRowFields), editText_(std::move(editText)) {}

// The caller must hold mutex_, because revoked_ and closed_ are both guarded by it.
bool WindowStore::Usable(const Caller& caller) const {
    return !caller.revoked_ && !closed_;
}

// Only the shown columns count as cells; callers pass column 0 to ask only whether the row exists.
bool WindowStore::IsCell(std::int32_t row, std::int32_t column) const {
    return row >= 0 && row < rows_.Count() && column >= 0 && column < kListColumns;
}

void WindowStore::Revoke(Caller& caller) {
    const std::lock_guard lock(mutex_);
    caller.revoked_ = true;
}

void WindowStore::SetStatus(const Caller& caller, Text text) {
    {
        const std::lock_guard lock(mutex_);
        if (!Usable(caller)) {
            return;
        }
        std::swap(status_, text);
        // The status is copied in TakeChanges only when this flag is set.
        statusChanged_ = true;
        Changed();
    }
    // The old text is freed here, after the lock.
}

std::int32_t WindowStore::AppendRow(const Caller& caller) {
    const std::lock_guard lock(mutex_);
    // The count limit keeps Count() - 1 a valid int32 index. A new row is not passed to
    // RowChanged: rows at or past shownRows_ reach the UI through Changes::rows.
    if (!Usable(caller) || rows_.Count() == std::numeric_limits<std::int32_t>::max()) {
        return -1;
    }
    rows_.Append();
    Changed();
    return rows_.Count() - 1;
}

void WindowStore::SetCell(const Caller& caller, std::int32_t row, std::int32_t column,
                          std::string_view text) {
    const std::lock_guard lock(mutex_);
    if (!Usable(caller) || !IsCell(row, column)) {
        return;
    }
    rows_.Set(row, column, text);
    RowChanged(row);
}

void WindowStore::SetRowMark(const Caller& caller, std::int32_t row, RowMark mark) {
    const std::lock_guard lock(mutex_);
    if (!Usable(caller) || !IsCell(row, 0)) {
        return;
    }
    // The mark is kept as text, kDeadRowMark or empty, and read back by comparing with
    // kDeadRowMark.
    rows_.Set(row, kRowMarkField, mark == RowMark::Dead ? kDeadRowMark : std::string_view());
    RowChanged(row);
}

RowMark WindowStore::RowMarkOf(const Caller& caller, std::int32_t row) const {
    const std::lock_guard lock(mutex_);
    return Usable(caller) && IsCell(row, 0) && rows_.Get(row, kRowMarkField) == kDeadRowMark
               ? RowMark::Dead
               : RowMark::None;
}

void WindowStore::SetRowLink(const Caller& caller, std::int32_t row, const CheckedLink& link) {
    const std::lock_guard lock(mutex_);
    if (!Usable(caller) || !IsCell(row, 0)) {
        return;
    }
    // Nothing shown changes, so Changed is not called. A link with an empty state reads back as
    // not checked.
    rows_.Set(row, kLinkStateField, link.state);
    rows_.Set(row, kLinkStatusField, std::to_string(link.status));
    rows_.Set(row, kLinkTypeField, link.contentType);
    rows_.Set(row, kLinkSizeField, link.size ? std::to_string(*link.size) : std::string());
}

std::optional<CheckedLink> WindowStore::RowLinkOf(const Caller& caller, std::int32_t row) const {
    const std::lock_guard lock(mutex_);
    if (!Usable(caller) || !IsCell(row, 0) || rows_.Get(row, kLinkStateField).empty()) {
        return std::nullopt;
    }
    // An unparsable status reads as 0; an empty size field gives nullopt, meaning the size is not
    // known.
    return CheckedLink{.state = std::string(rows_.Get(row, kLinkStateField)),
                       .status = DecimalOf<long>(rows_.Get(row, kLinkStatusField)).value_or(0),
                       .contentType = std::string(rows_.Get(row, kLinkTypeField)),
                       .size = DecimalOf<std::uint64_t>(rows_.Get(row, kLinkSizeField))};
}

Text WindowStore::Cell(const Caller& caller, std::int32_t row, std::int32_t column) const {
    const std::lock_guard lock(mutex_);
    if (!Usable(caller) || !IsCell(row, column)) {
        return {};
    }
    return Text(rows_.Get(row, column));
}

void WindowStore::SetSongFields(const Caller& caller, std::int32_t row, const SongFields& fields) {
    const std::lock_guard lock(mutex_);
    // Only the row is checked, since these fields lie beyond the shown columns; nothing is
    // redrawn.
    if (!Usable(caller) || row < 0 || row >= rows_.Count()) {
        return;
    }
    rows_.Set(row, kSongNameField, fields.name);
    rows_.Set(row, kSingerField, fields.singer);
    rows_.Set(row, kQqNumberField, fields.qqNumber);
}

SongFields WindowStore::SongFieldsOf(const Caller& caller, std::int32_t row) const {
    const std::lock_guard lock(mutex_);
    if (!Usable(caller) || row < 0 || row >= rows_.Count()) {
        return {};
    }
    return {Text(rows_.Get(row, kSongNameField)), Text(rows_.Get(row, kSingerField)),
            Text(rows_.Get(row, kQqNumberField))};
}

void WindowStore::ClearRows(const Caller& caller) {
    // Declared before the lock so that it is destroyed after the lock is released; TakeAll moves
    // the rows into it.
    CompactRows gone(kRowFields);
    const std::lock_guard lock(mutex_);
    if (!Usable(caller)) {
        return;
    }
    // Freed after the lock: a few hundred buffers even for a long list, quick enough
    // for the UI thread's own clear.
    rows_.TakeAll(gone);
    listSource_.reset();
    ShowAnew();
}

std::int32_t WindowStore::DeleteDeadRows(const Caller& caller) {
    CompactRows gone(kRowFields);
    const std::lock_guard lock(mutex_);
    if (!Usable(caller)) {
        return 0;
    }
    // Unmarked rows are copied field by field in order: rows [A, dead B, C] become [A, C], with 1
    // deleted.
    CompactRows kept(kRowFields);
    for (std::int32_t row = 0; row < rows_.Count(); ++row) {
        if (rows_.Get(row, kRowMarkField) == kDeadRowMark) {
            continue;
        }
        kept.Append();
        for (std::int32_t field = 0; field < kRowFields; ++field) {
            kept.Set(kept.Count() - 1, field, rows_.Get(row, field));
        }
    }
    const std::int32_t deleted = rows_.Count() - kept.Count();
    // With nothing deleted, the rows, the selection and the UI stay exactly as they were.
    if (deleted == 0) {
        return 0;
    }
    // The old rows go into gone, to be freed after the lock, and the kept rows take their place.
    rows_.TakeAll(gone);
    kept.TakeAll(rows_);
    // Rows moved up: the UI shows the list anew, as after a clear.
    ShowAnew();
    return deleted;
}

void WindowStore::SetListSource(const Caller& caller, ListSource source) {
    const std::lock_guard lock(mutex_);
    if (Usable(caller)) {
        listSource_ = std::move(source);
    }
}

std::optional<ListSource> WindowStore::ListSourceOf(const Caller& caller) const {
    const std::lock_guard lock(mutex_);
    return Usable(caller) ? listSource_ : std::nullopt;
}

std::int32_t WindowStore::RowCount(const Caller& caller) const {
    const std::lock_guard lock(mutex_);
    return Usable(caller) ? rows_.Count() : 0;
}

std::int32_t WindowStore::SelectedRow(const Caller& caller) const {
    const std::lock_guard lock(mutex_);
    return Usable(caller) ? selectedRow_ : -1;
}

Text WindowStore::EditText(const Caller& caller) const {
    const std::lock_guard lock(mutex_);
    return Usable(caller) ? editText_ : Text();
}

void WindowStore::SetEditText(const Caller& caller, const Text& text) {
    {
        const std::lock_guard lock(mutex_);
        if (!Usable(caller)) {
            return;
        }
        // Before Attach the text is stored directly. With a UI it goes through the widget, which
        // mirrors it back through EditTextChanged.
        if (ui_ == nullptr) {
            editText_ = text;
            return;
        }
    }
    // The lock is released first because CallUi takes it again and repeats the checks.
    CallUi(caller, [&text](Ui& ui) { ui.SetEditBoxText(text); });
}

void WindowStore::CallUi(const Caller& caller, const std::function<void(Ui&)>& call) {
    std::unique_lock lock(mutex_);
    if (!Usable(caller) || ui_ == nullptr) {
        return;
    }
    // On the UI thread the call runs without the lock; Ui::SetEditBoxText calls EditTextChanged,
    // which locks the non-recursive mutex_.
    if (std::this_thread::get_id() == uiThread_) {
        Ui& ui = *ui_;
        lock.unlock();
        call(ui);
        return;
    }
    // The check above and the hand-over are one step under the lock: the UI detaches
    // under it too, so the call never reaches a UI that has gone.
    UiCall uiCall{&caller, &call};
    uiCalls_.push_back(&uiCall);
    Changed();
    // The wait releases the lock, and Changed has woken the UI so that it can take the queued
    // call.
    uiCallDone_.wait(lock, [&] { return uiCall.done; });
}

void WindowStore::Attach(Ui& ui) {
    const std::lock_guard lock(mutex_);
    ui_ = &ui;
    // CallUi compares against this thread to decide whether to run a call directly or queue it.
    uiThread_ = std::this_thread::get_id();
    // The wake lets the UI show whatever was written before it attached.
    Changed();
}

void WindowStore::Close() {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    ui_ = nullptr;
    // Waiting calls are marked done without running, so every waiting worker returns.
    for (UiCall* call : uiCalls_) {
        FinishUiCall(*call);
    }
    uiCalls_.clear();
}

WindowStore::Changes WindowStore::TakeChanges() {
    const std::lock_guard lock(mutex_);
    Changes changes;
    // Each flag is reset as it is taken, so the next TakeChanges reports only later changes.
    changes.cleared = std::exchange(cleared_, false);
    changes.rows = rows_.Count();
    changes.firstChanged = std::exchange(firstChanged_, 0);
    changes.lastChanged = std::exchange(lastChanged_, -1);
    changes.statusChanged = std::exchange(statusChanged_, false);
    if (changes.statusChanged) {
        changes.status = status_;
    }
    // The UI now shows every row, so later edits to these rows fall within the changed range.
    // Resetting woken_ lets Wake be called again.
    shownRows_ = changes.rows;
    woken_ = false;
    return changes;
}

void WindowStore::RunUiCalls() {
    std::unique_lock lock(mutex_);
    // Close clears the queue and nulls ui_, which ends this loop if it runs while a call is out.
    while (!uiCalls_.empty() && ui_ != nullptr) {
        UiCall& call = *uiCalls_.front();
        // The call leaves the queue before the lock is dropped, so no later pass over the queue
        // runs it again.
        uiCalls_.erase(uiCalls_.begin());
        if (!Usable(*call.caller)) {
            FinishUiCall(call);
            continue;
        }
        Ui& ui = *ui_;
        // Without the lock: the call may open a pop-up, whose event loop shows changes.
        lock.unlock();
        try {
            (*call.run)(ui);
        } catch (...) {
            // The call is still marked done so that its worker stops waiting, and then the
            // exception goes on.
            lock.lock();
            FinishUiCall(call);
            throw;
        }
        lock.lock();
        FinishUiCall(call);
    }
}

// There is no Caller check: the UI draws the cells whoever is revoked.
Text WindowStore::CellTextForUi(std::int32_t row, std::int32_t column) const {
    const std::lock_guard lock(mutex_);
    return IsCell(row, column) ? Text(rows_.Get(row, column)) : Text();
}

RowMark WindowStore::RowMarkForUi(std::int32_t row) const {
    const std::lock_guard lock(mutex_);
    return IsCell(row, 0) && rows_.Get(row, kRowMarkField) == kDeadRowMark ? RowMark::Dead
                                                                           : RowMark::None;
}

void WindowStore::EditTextChanged(Text text) {
    const std::lock_guard lock(mutex_);
    editText_ = std::move(text);
}

void WindowStore::SelectionChanged(std::int32_t row) {
    const std::lock_guard lock(mutex_);
    // Rows deleted but still shown: the UI's row numbers no longer name store rows.
    const bool current = !cleared_ && row >= 0 && row < shownRows_;
    selectedRow_ = current ? row : -1;
}

void WindowStore::RowChanged(std::int32_t row) {
    // Rows at or past shownRows_ are new to the UI and are left out of the range. With 10 shown,
    // changes to rows 7 and then 3 give [3, 7].
    if (row < shownRows_) {
        // firstChanged_ > lastChanged_ marks an empty range, so the first changed row starts it.
        if (firstChanged_ > lastChanged_) {
            firstChanged_ = row;
            lastChanged_ = row;
        } else {
            firstChanged_ = std::min(firstChanged_, row);
            lastChanged_ = std::max(lastChanged_, row);
        }
    }
    Changed();
}

void WindowStore::ShowAnew() {
    selectedRow_ = -1;
    // A clear not yet taken stays set; it is set anew only when the UI had shown rows.
    cleared_ = cleared_ || shownRows_ > 0;
    shownRows_ = 0;
    firstChanged_ = 0;
    lastChanged_ = -1;
    Changed();
}

void WindowStore::Changed() {
    // woken_ limits Wake to one call per TakeChanges. Without a UI nothing is woken and woken_
    // stays false.
    if (!woken_ && ui_ != nullptr) {
        woken_ = true;
        ui_->Wake();
    }
}

void WindowStore::FinishUiCall(UiCall& call) {
    call.done = true;
    // notify_all is used because several workers may wait on this one variable, each for its own
    // done.
    uiCallDone_.notify_all();
}

StoreAccess::StoreAccess(std::shared_ptr<WindowStore> store) : store_(std::move(store)) {}

void StoreAccess::Revoke() {
    store_->Revoke(caller_);
}

void StoreAccess::SetStatusText(std::int32_t part, const Text& text) {
    // Parts other than 0 are dropped here, before the store is reached.
    if (part == 0) {
        store_->SetStatus(caller_, text);  // copied before the lock
    }
}

std::int32_t StoreAccess::InsertRow() {
    return store_->AppendRow(caller_);
}

void StoreAccess::SetCellText(std::int32_t row, std::int32_t column, const Text& text) {
    store_->SetCell(caller_, row, column, text);
}

Text StoreAccess::CellText(std::int32_t row, std::int32_t column) {
    return store_->Cell(caller_, row, column);
}

void StoreAccess::SetSongFields(std::int32_t row, const SongFields& fields) {
    store_->SetSongFields(caller_, row, fields);
}

SongFields StoreAccess::SongFieldsOf(std::int32_t row) {
    return store_->SongFieldsOf(caller_, row);
}

void StoreAccess::SetRowMark(std::int32_t row, RowMark mark) {
    store_->SetRowMark(caller_, row, mark);
}

RowMark StoreAccess::RowMarkOf(std::int32_t row) {
    return store_->RowMarkOf(caller_, row);
}

void StoreAccess::SetRowLink(std::int32_t row, const CheckedLink& link) {
    store_->SetRowLink(caller_, row, link);
}

std::optional<CheckedLink> StoreAccess::RowLinkOf(std::int32_t row) {
    return store_->RowLinkOf(caller_, row);
}

void StoreAccess::DeleteAllRows() {
    store_->ClearRows(caller_);
}

std::int32_t StoreAccess::DeleteDeadRows() {
    return store_->DeleteDeadRows(caller_);
}

void StoreAccess::SetListSource(const ListSource& source) {
    store_->SetListSource(caller_, source);
}

std::optional<ListSource> StoreAccess::ListSourceOf() {
    return store_->ListSourceOf(caller_);
}

std::int32_t StoreAccess::RowCount() {
    return store_->RowCount(caller_);
}

std::int32_t StoreAccess::SelectedRow() {
    return store_->SelectedRow(caller_);
}

void StoreAccess::SetMenuItemEnabled(MenuItem item, bool enabled) {
    // Capturing by reference holds up because CallUi returns only after the call has run or been
    // finished.
    store_->CallUi(caller_, [&](WindowStore::Ui& ui) { ui.SetMenuItemEnabled(item, enabled); });
}

void StoreAccess::PopupMenu() {
    store_->CallUi(caller_, [](WindowStore::Ui& ui) { ui.PopupMenu(); });
}

Text StoreAccess::EditBoxText() {
    return store_->EditText(caller_);
}

void StoreAccess::SetEditBoxText(const Text& text) {
    store_->SetEditText(caller_, text);
}

void StoreSongSink::StatusChanged(const Text& status) {
    access_.SetStatusText(0, status);
}

void StoreSongSink::ListCleared() {
    access_.DeleteAllRows();
}

// If InsertRow gave -1, the three setters below ignore that row, but the status is still set.
void StoreSongSink::SongRead(const PlaylistSong& song, const Text& qqNumber, const Text& status) {
    const std::int32_t row = access_.InsertRow();
    access_.SetStatusText(0, status);
    access_.SetCellText(row, kNameAndSingerColumn, NameAndSinger(song));
    access_.SetCellText(row, kAddressColumn, song.address);
    access_.SetSongFields(row, {song.name, song.singer, qqNumber});
}

void StoreSongSink::Listed(const ListSource& source) {
    access_.SetListSource(source);
}

}  // namespace kavuro
