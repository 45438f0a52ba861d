// The list writer: a playlist as a file in txt, m3u8, m3u, csv or json. The window and
// kavuro-list both write through it, so the two never disagree. Rows come in as the list
// shows them, in GBK; every file is UTF-8 but the m3u, which is GBK for the car stereos and
// old players that read nothing else.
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

enum class ListFormat { Txt, M3u8, M3u, Csv, Json, Jsonl };

// What a check of a song's address found.
struct CheckedLink {
    std::string state;                  // "alive", "dead" or "no answer"
    long status = 0;                    // HTTP status; 0 with no answer
    std::string contentType;            // empty when not given
    std::optional<std::uint64_t> size;  // when alive and known
};

// One row of the list: its two cells as the window shows them.
struct ListRow {
    Text nameAndSinger;
    Text address;
    Text qqNumber;  // the number it was fetched for; empty when not known
    // The song's name and singer apart, as the playlist gave them; empty when not known.
    Text name;
    Text singer;
    std::optional<CheckedLink> link = std::nullopt;  // when the addresses were checked
    // A saved song's file name (UTF-8), relative to the list: where m3u8 and m3u point
    // instead of the address; empty in a list of addresses.
    std::string savedFile = {};
};

// How the fetch of one QQ number closed.
struct ListedNumber {
    Text qqNumber;
    Text statusText;  // the closing status text, as the window would show it
    bool listed = false;
    std::optional<std::int64_t> declaredSongs;  // the count the answer declared, if any
    std::string reason;  // in the run's words (UTF-8): what the status text does not say
};

struct ListToWrite {
    std::vector<ListRow> rows;
    std::vector<ListedNumber> numbers;  // in fetch order; empty when not known
};

// What writing left out of the file.
struct WriteReport {
    std::size_t songsLeftOut = 0;  // m3u8, m3u: songs without a playable address
    std::size_t namesNotGbk = 0;   // m3u: saved files whose names GBK cannot hold
};

// The whole file's bytes. No control character of a cell reaches a file as it came.
// - txt: the name-singer cell, one line each.
// - m3u8: "#EXTM3U", then per row "#EXTINF:-1," with "singer - name" (the name alone
//   without a singer; the name-singer cell when neither is known) and the address on
//   the next; a row whose address is empty or starts with '#' (after blanks) is left
//   out, and counted in report. A row with a saved file points at it instead.
// - m3u: the same entries in GBK, the texts' bytes as they are, CRLF line ends and no
//   byte-order mark, as old players read them; a saved file whose name GBK cannot hold is
//   left out (a path written with '?' would name no file), and counted in report.
// - csv: a byte-order mark, a header row, RFC 4180 quoting, CRLF line ends; columns
//   歌曲名/歌手, 歌曲名, 歌手, 歌曲地址, and a QQ column leads when any row or number knows
//   its QQ number; columns 链接 (可用, 失效 or 无应答), 状态码, 类型 and 大小 follow when any
//   row was checked (状态码 and 大小 empty where unknown). Headers and states are the same
//   in every locale, so that scripts can rely on them. A cell a spreadsheet would run as a
//   formula gets a leading apostrophe so that it stays text.
// - In txt, m3u8 and csv every control character but tab (line breaks included) becomes a
//   space, so that one row stays its line(s) and no file moves a terminal that shows it; in
//   m3u each control byte does.
// - json: {"songs":[{"qq","title","name","singer","address","link","status","type",
//   "size"}], the last four only for a checked row, status and size only where known;
//   "numbers":[{"qq","status","declared","listed","reason"}]}, "qq", "declared" and
//   "reason" only where known; control characters (DEL and C1 too) escaped as \u00XX.
// - jsonl: one song a line, each as json's "songs" hold it; no numbers.
std::string WriteList(const ListToWrite& list, ListFormat format, WriteReport* report = nullptr);

// The same file in pieces, for a writer that has the rows number by number: Begin, then
// Rows and Number as they come, then End give, joined, what WriteList gives. json keeps
// the numbers until End, where they belong.
class ListStream {
public:
    // withNumbers: csv leads with a QQ column; withLinks: csv ends with the check's.
    ListStream(ListFormat format, bool withNumbers, bool withLinks = false);

    std::string Begin() const;
    std::string Rows(const std::vector<ListRow>& rows);
    std::string Number(const ListedNumber& number);
    std::string End();
    // What the pieces so far left out.
    const WriteReport& Report() const { return report_; }

private:
    ListFormat format_;
    bool withNumbers_;
    bool withLinks_;
    bool anySong_ = false;
    std::vector<ListedNumber> numbers_;  // json's, until End
    WriteReport report_;
};

// "txt", "m3u8", "m3u", "csv", "json", "jsonl".
std::string_view FormatName(ListFormat format);
// The format of a name as FormatName gives it, case-insensitive.
std::optional<ListFormat> FormatFromName(std::string_view name);
// The format a file name's extension names, if any.
std::optional<ListFormat> FormatFromFileName(const std::filesystem::path& fileName);

}  // namespace kavuro
