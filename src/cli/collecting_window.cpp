/*
 * Keeps a fetch's output in memory. Each InsertRow appends a row of two text cells plus the song's
 * fields. Every cell or song access first goes through IsCell, so a row or column out of range is
 * ignored on write and reads back as an empty Text or SongFields.
 */
#include "cli/collecting_window.h"

namespace kavuro {

void CollectingWindow::SetStatusText(std::int32_t part, const Text& text) {
    // Only status part 0 is kept; text for any other part is dropped.
    if (part == 0) {
        statusText_ = text;
    }
}

std::int32_t CollectingWindow::InsertRow() {
    rows_.emplace_back();
    // The new row's index: the first call returns 0.
    return static_cast<std::int32_t>(rows_.size()) - 1;
}

void CollectingWindow::SetCellText(std::int32_t row, std::int32_t column, const Text& text) {
    if (IsCell(row, column)) {
        rows_[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)] = text;
    }
}

Text CollectingWindow::CellText(std::int32_t row, std::int32_t column) {
    return IsCell(row, column)
               ? rows_[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)]
               : Text();
}

void CollectingWindow::SetSongFields(std::int32_t row, const SongFields& fields) {
    if (IsCell(row, 0)) {
        rows_[static_cast<std::size_t>(row)].song = fields;
    }
}

SongFields CollectingWindow::SongFieldsOf(std::int32_t row) {
    return IsCell(row, 0) ? rows_[static_cast<std::size_t>(row)].song : SongFields();
}

bool CollectingWindow::IsCell(std::int32_t row, std::int32_t column) const {
    // Song fields are checked with column 0, so only the row decides whether they are reached.
    return row >= 0 && static_cast<std::size_t>(row) < rows_.size() && column >= 0 && column < 2;
}

}  // namespace kavuro
