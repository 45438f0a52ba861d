// ListView: the song list as the list commands see it, whatever toolkit shows it. Toolkit-
// free, so that the commands can be driven by a test double; the window store gives it
// for the program.
//
// The contract, for every implementation:
// - Callable from any thread. A call has taken effect, and given its result, when it
//   returns: a read sees every write made before it. Other callers' calls and user
//   actions may come between two calls.
// - Texts are GBK. An empty Text is also "no text".
// - Once the window has gone (or the caller has been revoked), calls change nothing and
//   give their empty value at once: "", -1 for an index, 0 for a count.
#pragma once

#include <cstdint>
#include <optional>

#include "export/list_writer.h"
#include "playlist/playlist_fetch.h"
#include "text/text.h"

namespace kavuro {

// What the last link check found of a row's song. The list draws a dead row apart; its
// cells' texts stay as they are.
enum class RowMark { None, Dead };

// What a listed song was made of, kept beside its row for the exports (title and artist
// apart, whose list it is); the list shows none of it. Texts are GBK.
struct SongFields {
    Text name;
    Text singer;
    Text qqNumber;  // as it was asked for
};

class ListView {
public:
    virtual ~ListView() = default;

    virtual std::int32_t RowCount() = 0;
    // The whole text of one cell (column 0 or 1), however long; "" for an empty cell or a
    // missing row (row -1 included).
    virtual Text CellText(std::int32_t row, std::int32_t column) = 0;
    // A row's song fields; empty ones for a row without them or a missing row.
    virtual SongFields SongFieldsOf(std::int32_t row) = 0;
    // Marks a row. A row that does not exist is ignored; a new row has no mark.
    virtual void SetRowMark(std::int32_t row, RowMark mark) = 0;
    // RowMark::None for an unmarked or missing row.
    virtual RowMark RowMarkOf(std::int32_t row) = 0;
    // Keeps what the last link check found of a row's song, for the exports; nothing shown
    // changes. A missing row is ignored.
    virtual void SetRowLink(std::int32_t row, const CheckedLink& link) = 0;
    // nullopt for a row not checked, or a missing row.
    virtual std::optional<CheckedLink> RowLinkOf(std::int32_t row) = 0;
    // Removes every row, and the list's source with them; afterwards no row is selected.
    virtual void DeleteAllRows() = 0;
    // Removes the rows marked dead, keeping the others in their order and the list's
    // source; afterwards no row is selected. How many went.
    virtual std::int32_t DeleteDeadRows() = 0;
    // The fetch that filled the list, kept until the rows go; none when not known.
    virtual std::optional<ListSource> ListSourceOf() = 0;
    // Index of the selected row, -1 when none is.
    virtual std::int32_t SelectedRow() = 0;
};

}  // namespace kavuro
