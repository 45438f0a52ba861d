// RecordingWindow: a window for the list commands, with the list view and the controls
// they are given, that keeps the window state in memory and records every call, for tests
// of the code that drives the window. Thread-safe, so a command's work may run on a
// worker while the test reads it.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/call_recorder.h"
#include "window/list_view.h"
#include "window/window_controls.h"

namespace kavuro::test {

// Rows, song fields, marks and links are all indexed by row number. marks_ and links_ are sparse
// maps, and songs_ is kept as long as rows_.
class RecordingWindow final : public ListView, public WindowControls, public CallRecorder {
public:
    using Row = std::array<Text, 2>;

    // The edit box starts with this text unless a test passes its own, and EditBoxText returns it
    // until SetEditBoxText changes it.
    explicit RecordingWindow(Text editText = "1234567890") : editText_(std::move(editText)) {}

    // A row or column out of range gives an empty Text. Only columns 0 and 1 exist, matching Row's
    // two cells.
    Text CellText(std::int32_t row, std::int32_t column) override {
        Text text;
        Record("CellText", [&] {
            if (row >= 0 && row < static_cast<std::int32_t>(rows_.size()) && column >= 0 &&
                column < 2) {
                text = rows_[row][column];
            }
        });
        return text;
    }
    // An out-of-range row gives default-constructed SongFields.
    SongFields SongFieldsOf(std::int32_t row) override {
        SongFields fields;
        Record("SongFieldsOf", [&] {
            if (row >= 0 && row < static_cast<std::int32_t>(songs_.size())) {
                fields = songs_[row];
            }
        });
        return fields;
    }
    // Marks for rows outside rows_ are dropped, so RowMarkOf later reports None for them.
    void SetRowMark(std::int32_t row, RowMark mark) override {
        Record("SetRowMark", [&] {
            if (row >= 0 && row < static_cast<std::int32_t>(rows_.size())) {
                marks_[row] = mark;
            }
        });
    }
    // A row with no mark, in range or not, reads as RowMark::None.
    RowMark RowMarkOf(std::int32_t row) override {
        RowMark mark = RowMark::None;
        Record("RowMarkOf", [&] {
            if (const auto found = marks_.find(row); found != marks_.end()) {
                mark = found->second;
            }
        });
        return mark;
    }
    // As with marks, a link on a row outside rows_ is ignored.
    void SetRowLink(std::int32_t row, const CheckedLink& link) override {
        Record("SetRowLink", [&] {
            if (row >= 0 && row < static_cast<std::int32_t>(rows_.size())) {
                links_[row] = link;
            }
        });
    }
    std::optional<CheckedLink> RowLinkOf(std::int32_t row) override {
        std::optional<CheckedLink> link;
        Record("RowLinkOf", [&] {
            if (const auto found = links_.find(row); found != links_.end()) {
                link = found->second;
            }
        });
        return link;
    }
    // Surviving rows are renumbered in order, and a link moves with its row to the row's new
    // index. For example, with rows 0 to 3 and row 1 marked Dead, row 2's link moves to index 1,
    // three rows stay and 1 is returned.
    std::int32_t DeleteDeadRows() override {
        std::int32_t deleted = 0;
        Record("DeleteDeadRows", [&] {
            std::vector<Row> rows;
            std::vector<SongFields> songs;
            std::map<std::int32_t, CheckedLink> links;
            for (std::int32_t row = 0; row < static_cast<std::int32_t>(rows_.size()); ++row) {
                // marks_[row] inserts None for unmarked rows, which is harmless because marks_ is
                // cleared below.
                if (marks_[row] == RowMark::Dead) {
                    ++deleted;
                    continue;
                }
                if (const auto link = links_.find(row); link != links_.end()) {
                    links[static_cast<std::int32_t>(rows.size())] = link->second;
                }
                rows.push_back(rows_[row]);
                // songs_[row] relies on songs_ being as long as rows_, which SetRows ensures.
                songs.push_back(songs_[row]);
            }
            rows_ = std::move(rows);
            songs_ = std::move(songs);
            links_ = std::move(links);
            // After deletion no marks survive and nothing is selected, as indices have shifted.
            marks_.clear();
            selectedRow_ = -1;
        });
        return deleted;
    }
    // The list source is forgotten along with the rows, so ListSourceOf then gives nullopt.
    void DeleteAllRows() override {
        Record("DeleteAllRows", [&] {
            marks_.clear();
            links_.clear();
            rows_.clear();
            songs_.clear();
            listSource_.reset();
            selectedRow_ = -1;
        });
    }
    std::optional<ListSource> ListSourceOf() override {
        std::optional<ListSource> source;
        Record("ListSourceOf", [&] { source = listSource_; });
        return source;
    }
    std::int32_t RowCount() override {
        std::int32_t count = 0;
        Record("RowCount", [&] { count = static_cast<std::int32_t>(rows_.size()); });
        return count;
    }
    std::int32_t SelectedRow() override {
        std::int32_t row = -1;
        Record("SelectedRow", [&] { row = selectedRow_; });
        return row;
    }
    void SetMenuItemEnabled(MenuItem item, bool enabled) override {
        Record("SetMenuItemEnabled", [&] { menuEnabled_[item] = enabled; });
    }
    // A copy of the current enabled states is kept, so later SetMenuItemEnabled calls do not
    // change what the last pop-up showed.
    void PopupMenu() override {
        Record("PopupMenu", [&] { poppedUpWith_ = menuEnabled_; });
    }
    Text EditBoxText() override {
        Text text;
        Record("EditBoxText", [&] { text = editText_; });
        return text;
    }
    void SetEditBoxText(const Text& text) override {
        Record("SetEditBoxText", [&] { editText_ = text; });
    }

    Text StatusText() const { return Locked(statusText_); }
    std::vector<Row> Rows() const { return Locked(rows_); }
    // The song fields kept beside each row.
    std::vector<SongFields> Songs() const { return Locked(songs_); }
    // songs is padded with default SongFields or cut to the number of rows, so each row has fields
    // and DeleteDeadRows can index songs_ by row. Marks, links and the selection are left as they
    // were.
    void SetRows(std::vector<Row> rows, std::vector<SongFields> songs = {},
                 std::optional<ListSource> source = std::nullopt) {
        // The state is changed under mutex_ directly rather than through Record, so the setup
        // itself is not among the recorded calls.
        const std::lock_guard lock(mutex_);
        rows_ = std::move(rows);
        songs_ = std::move(songs);
        songs_.resize(rows_.size());
        listSource_ = std::move(source);
    }
    // The row is not checked against rows_, so a test can select a row that does not exist.
    void SelectRow(std::int32_t row) {
        const std::lock_guard lock(mutex_);
        selectedRow_ = row;
    }
    // Sets the status text as a user would see it, without recording a call.
    void ShowStatus(Text text) {
        const std::lock_guard lock(mutex_);
        statusText_ = std::move(text);
    }
    // The enabled state of each item that was set, as the menu last popped up; empty
    // before any pop-up. An item never set is missing.
    std::map<MenuItem, bool> MenuAtLastPopup() const { return Locked(poppedUpWith_); }

private:
    // This is changed only through ShowStatus in the code shown here.
    Text statusText_;
    std::vector<Row> rows_;
    std::vector<SongFields> songs_;
    std::optional<ListSource> listSource_;
    // Keyed by row index and cleared whenever rows are deleted, because the indices shift.
    std::map<std::int32_t, RowMark> marks_;
    std::map<std::int32_t, CheckedLink> links_;
    // -1 means no row is selected. It is reset to -1 by both deletion commands.
    std::int32_t selectedRow_ = -1;
    // The enabled state set so far for each item, copied into poppedUpWith_ on each PopupMenu.
    std::map<MenuItem, bool> menuEnabled_;
    std::map<MenuItem, bool> poppedUpWith_;
    Text editText_;
};

}  // namespace kavuro::test
