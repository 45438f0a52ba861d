// The list writer: a playlist as a file in txt, m3u8, csv or json. The window and
// kavuro-list both write through it, so the two never disagree. Rows come in as the list
// shows them, in GBK; every file is UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace kavuro {

enum class ListFormat { Txt, M3u8, Csv, Json };

// One row of the list: its two cells as the window shows them.
struct ListRow {
    Text nameAndSinger;
    Text address;
    Text qqNumber;  // the number it was fetched for; empty when not known
};

// How the fetch of one QQ number closed.
struct ListedNumber {
    Text qqNumber;
    Text statusText;  // the closing status text, as the window would show it
    bool listed = false;
    std::optional<std::int64_t> declaredSongs;  // the count the answer declared, if any
    std::string reason;  // in plain English (UTF-8): what the status text does not say
};

struct ListToWrite {
    std::vector<ListRow> rows;
    std::vector<ListedNumber> numbers;  // in fetch order; empty when not known
};

// What writing left out of the file.
struct WriteReport {
    std::size_t songsLeftOut = 0;  // m3u8: songs without a playable address
};

// The whole file's bytes. No control character of a cell reaches a file as it came.
// - txt: the name-singer cell, one line each.
// - m3u8: "#EXTM3U", then per row "#EXTINF:-1," with the cell and the address on the next;
//   a row whose address is empty or starts with '#' (after blanks) is left out, and
//   counted in report.
// - csv: a byte-order mark, a header row, RFC 4180 quoting, CRLF line ends; a QQ column
//   leads when any row or number knows its QQ number. A cell a spreadsheet would run as a
//   formula gets a leading apostrophe so that it stays text.
//   In these three, every control character but tab (line breaks included) becomes a
//   space, so that one row stays its line(s) and no file moves a terminal that shows it.
// - json: {"songs":[{"qq","title","address"}],
//   "numbers":[{"qq","status","declared","listed","reason"}]}, "qq", "declared" and
//   "reason" only where known; control characters (DEL and C1 too) escaped as \u00XX.
std::string WriteList(const ListToWrite& list, ListFormat format, WriteReport* report = nullptr);

// "txt", "m3u8", "csv", "json".
std::string_view FormatName(ListFormat format);
// The format of a name as FormatName gives it, case-insensitive; "m3u" counts as m3u8.
std::optional<ListFormat> FormatFromName(std::string_view name);
// The format a file name's extension names, if any.
std::optional<ListFormat> FormatFromFileName(const std::filesystem::path& fileName);

}  // namespace kavuro
