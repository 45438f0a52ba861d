/*
 * Renders a song list as txt, m3u8, m3u, csv, json or jsonl text, and maps format names and file
 * extensions to ListFormat. ListStream produces the text in pieces: Begin gives the header, Rows
 * may be called for one batch of rows after another, Number hands over listed numbers, which only
 * json keeps, and End closes the document. WriteList runs that sequence once over a whole
 * ListToWrite. For each format, a helper turns the rows' GBK text into UTF-8, or keeps it as GBK
 * for m3u, so that cells carry no control characters, no line breaks and no spreadsheet formulas.
 * Rows left out of a playlist are counted in the stream's report, which WriteList hands back.
 */
#include "export/list_writer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "text/gbk.h"
#include "text/terminal_text.h"
#include "window/list_columns.h"

namespace kavuro {
namespace {

// Only the csv output starts with this; no other format writes it.
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The second byte of a C1 control character (U+0080-U+009F) in UTF-8, after 0xC2.
bool IsC1SecondByte(char c) {
    // For example, U+0085 is encoded C2 85, and 0x85 lies in 0x80-0x9F.
    return static_cast<unsigned char>(c) >= 0x80 && static_cast<unsigned char>(c) <= 0x9F;
}

// A control character moves the terminal of a reader who shows the file, and a line
// break inside a cell would start a new entry in a line-based file (an injected "#EXT"
// line in m3u8, say), so each one but tab becomes a space.
std::string OneLine(const Text& gbk) {
    // The GBK is decoded first, so the terminal filter works on UTF-8 characters rather than on
    // GBK bytes.
    return TerminalSafeUtf8(GbkToUtf8(gbk), LineEnds::ToSpaces);
}

// The same for a GBK text, its bytes kept: no GBK trail byte is below 0x40, so every
// control byte stands alone.
Text OneGbkLine(const Text& gbk) {
    Text line = gbk;
    for (char& c : line) {
        // Each byte 0x00-0x1F other than tab, and 0x7F, becomes one space, so the length and every
        // other byte stay as they were: "a\r\nb" becomes "a  b".
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) {
            c = ' ';
        }
    }
    return line;
}

// The check's columns and states in a csv: Chinese, as the list's own columns are.
constexpr std::array<std::string_view, 4> kLinkHeaders{"链接", "状态码", "类型", "大小"};
// The three known states get their csv wording, and any other state string passes through
// unchanged.
std::string_view CsvLinkState(std::string_view state) {
    if (state == "alive") {
        return "可用";
    }
    if (state == "dead") {
        return "失效";
    }
    return state == "no answer" ? "无应答" : state;
}

// An address a player can play: an empty line or a '#' line would be no entry or a tag.
bool IsPlayableLine(std::string_view line) {
    // find_first_not_of gives npos on an all-blank line, and min caps it at the size, so the whole
    // line is removed and counts as empty. "  #x" becomes "#x" and is refused.
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    return !line.empty() && line.front() != '#';
}

void AppendCsvCell(std::string& out, std::string_view utf8) {
    // A spreadsheet runs a cell starting with one of these as a formula.
    const bool formula =
        !utf8.empty() && std::string_view("=+-@\t\r").find(utf8.front()) != std::string_view::npos;
    // Quotes are needed for a formula and for a comma, quote or line break, and inside them each
    // '"' is doubled, so a"b is written "a""b".
    const bool quoted = formula || utf8.find_first_of(",\"\r\n") != std::string_view::npos;
    if (quoted) {
        out += '"';
    }
    if (formula) {
        // The apostrophe inside the quotes makes the cell read as text: =1+1 is written "'=1+1".
        out += '\'';
    }
    for (const char c : utf8) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    if (quoted) {
        out += '"';
    }
}

// JSON's escapes, and \u00XX for every control character besides C0: DEL and C1 too,
// so that no control byte reaches a terminal that shows the file.
void AppendJsonString(std::string& out, std::string_view utf8) {
    const auto appendEscaped = [&out](unsigned code) {
        std::array<char, 8> escaped{};
        std::snprintf(escaped.data(), escaped.size(), "\\u%04X", code);
        out += escaped.data();
    };
    out += '"';
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (static_cast<unsigned char>(c) == 0xC2 && i + 1 < utf8.size() &&
            IsC1SecondByte(utf8[i + 1])) {
            appendEscaped(static_cast<unsigned char>(utf8[++i]));
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    appendEscaped(static_cast<unsigned char>(c));
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

// What players show for an entry: "singer - name" is what they split into artist and
// title. line makes a cell one line of the file's encoding.
std::string PlayerTitle(const ListRow& row, std::string (*line)(const Text&)) {
    // With neither name nor singer the combined column is used. With one of them, that one alone
    // is used. With both, singer "A" and name "B" give "A - B".
    if (row.name.empty() && row.singer.empty()) {
        return line(row.nameAndSinger);
    }
    if (row.singer.empty() || row.name.empty()) {
        return line(row.singer.empty() ? row.name : row.singer);
    }
    return line(row.singer) + " - " + line(row.name);
}

// One entry of an m3u8 (UTF-8) or m3u (GBK), or nothing for a row left out.
std::string PlaylistEntry(const ListRow& row, ListFormat format, WriteReport& report) {
    // m3u is written in GBK with CRLF line ends, and m3u8 in UTF-8 with LF.
    const bool gbk = format == ListFormat::M3u;
    std::string path;
    // A row with no saved file points the player at its address, and a row with one points at that
    // file's UTF-8 path.
    if (row.savedFile.empty()) {
        path = gbk ? OneGbkLine(row.address) : OneLine(row.address);
    } else {
        path = TerminalSafeUtf8(row.savedFile, LineEnds::ToSpaces);
        if (gbk) {
            const Text named = Utf8ToGbk(path);
            // A path that does not survive the round trip through GBK holds characters GBK lacks,
            // so the entry is dropped and counted rather than written under a wrong name.
            if (GbkToUtf8(named) != path) {
                ++report.namesNotGbk;
                return {};
            }
            path = named;
        }
    }
    // A path that is blank, or that begins with '#' after leading blanks, would be read as no
    // entry or as a tag, so the row is counted as left out.
    if (!IsPlayableLine(path)) {
        ++report.songsLeftOut;
        return {};
    }
    const std::string_view lineEnd = gbk ? "\r\n" : "\n";
    // A complete entry reads "#EXTINF:-1,A - B", a line end, the path and a line end.
    std::string entry = "#EXTINF:-1,";
    entry += PlayerTitle(row, gbk ? OneGbkLine : OneLine);
    entry += lineEnd;
    entry += path;
    entry += lineEnd;
    return entry;
}

// The first element of cells is the QQ column, and it is skipped when withNumbers is false; the
// separator is set only after the first written cell. Each link cell follows a comma, because at
// least one cell always precedes it. Every row ends in CRLF.
void AppendCsvRow(std::string& out, bool withNumbers, std::initializer_list<std::string_view> cells,
                  std::initializer_list<std::string_view> linkCells = {}) {
    const char* separator = "";
    for (auto cell = cells.begin() + (withNumbers ? 0 : 1); cell != cells.end(); ++cell) {
        out += separator;
        separator = ",";
        AppendCsvCell(out, *cell);
    }
    for (const std::string_view cell : linkCells) {
        out += ',';
        AppendCsvCell(out, cell);
    }
    out += "\r\n";
}

// An empty value gives an empty cell rather than 0.
std::string KnownNumber(auto number) {
    return number ? std::to_string(*number) : std::string();
}

void AppendJsonSong(std::string& out, const ListRow& row) {
    out += '{';
    // The qq key is written only for rows that carry a number.
    if (!row.qqNumber.empty()) {
        out += "\"qq\": ";
        AppendJsonString(out, GbkToUtf8(row.qqNumber));
        out += ", ";
    }
    out += "\"title\": ";
    AppendJsonString(out, GbkToUtf8(row.nameAndSinger));
    out += ", \"name\": ";
    AppendJsonString(out, GbkToUtf8(row.name));
    out += ", \"singer\": ";
    AppendJsonString(out, GbkToUtf8(row.singer));
    out += ", \"address\": ";
    AppendJsonString(out, GbkToUtf8(row.address));
    if (row.link) {
        out += ", \"link\": ";
        AppendJsonString(out, row.link->state);
        // A status of 0 and a size that is not known are left out of the object rather than
        // written as 0.
        if (row.link->status != 0) {
            out += ", \"status\": " + std::to_string(row.link->status);
        }
        out += ", \"type\": ";
        AppendJsonString(out, row.link->contentType);
        if (row.link->size) {
            out += ", \"size\": " + std::to_string(*row.link->size);
        }
    }
    out += '}';
}

void AppendJsonNumber(std::string& out, const ListedNumber& number) {
    out += "{\"qq\": ";
    AppendJsonString(out, GbkToUtf8(number.qqNumber));
    out += ", \"status\": ";
    AppendJsonString(out, GbkToUtf8(number.statusText));
    // declared appears only when it is known, while listed is always a JSON boolean.
    if (number.declaredSongs) {
        out += ", \"declared\": ";
        out += std::to_string(*number.declaredSongs);
    }
    out += ", \"listed\": ";
    out += number.listed ? "true" : "false";
    if (!number.reason.empty()) {
        out += ", \"reason\": ";
        AppendJsonString(out, number.reason);
    }
    out += '}';
}

}  // namespace

std::string WriteList(const ListToWrite& list, ListFormat format, WriteReport* report) {
    // The QQ and link columns are chosen once for the whole list, so every csv row has the same
    // number of cells. QQ is present when any row or listed number carries a number, and the link
    // columns when any row has a checked link.
    const bool withNumbers = !list.numbers.empty() ||
                             std::any_of(list.rows.begin(), list.rows.end(),
                                         [](const ListRow& row) { return !row.qqNumber.empty(); });
    const bool withLinks = std::any_of(list.rows.begin(), list.rows.end(),
                                       [](const ListRow& row) { return row.link.has_value(); });
    ListStream stream(format, withNumbers, withLinks);
    std::string out = stream.Begin();
    out += stream.Rows(list.rows);
    for (const ListedNumber& number : list.numbers) {
        out += stream.Number(number);
    }
    out += stream.End();
    // report may be null when the caller wants no counts.
    if (report != nullptr) {
        *report = stream.Report();
    }
    return out;
}

ListStream::ListStream(ListFormat format, bool withNumbers, bool withLinks)
    : format_(format), withNumbers_(withNumbers), withLinks_(withLinks) {}

std::string ListStream::Begin() const {
    switch (format_) {
        case ListFormat::M3u8:
            return "#EXTM3U\n";
        case ListFormat::M3u:
            return "#EXTM3U\r\n";
        case ListFormat::Csv: {
            std::string out(kUtf8ByteOrderMark);
            // AppendCsvRow drops the header's QQ cell when withNumbers_ is false, just as it drops
            // each row's.
            AppendCsvRow(
                out, withNumbers_,
                {"QQ", GbkToUtf8(kColumnHeaders[kNameAndSingerColumn]), GbkToUtf8(kSongNameHeader),
                 GbkToUtf8(kSingerHeader), GbkToUtf8(kColumnHeaders[kAddressColumn])},
                withLinks_
                    ? std::initializer_list<std::string_view>{kLinkHeaders[0], kLinkHeaders[1],
                                                              kLinkHeaders[2], kLinkHeaders[3]}
                    : std::initializer_list<std::string_view>{});
            return out;
        }
        case ListFormat::Json:
            return "{\n  \"songs\": [";
        case ListFormat::Txt:
        case ListFormat::Jsonl:
            // Txt and Jsonl have no header, so they fall through to the empty result.
            break;
    }
    return {};
}

std::string ListStream::Rows(const std::vector<ListRow>& rows) {
    std::string out;
    for (const ListRow& row : rows) {
        switch (format_) {
            case ListFormat::Txt:
                out += OneLine(row.nameAndSinger);
                out += '\n';
                break;
            case ListFormat::M3u8:
            case ListFormat::M3u:
                out += PlaylistEntry(row, format_, report_);
                break;
            case ListFormat::Csv: {
                // A row with no checked link is written from a default CheckedLink, so its four
                // link cells still appear whenever other rows have links. A status of 0 gives an
                // empty cell.
                const CheckedLink link = row.link.value_or(CheckedLink{});
                const std::string status = link.status != 0 ? std::to_string(link.status) : "";
                const std::string size = KnownNumber(link.size);
                AppendCsvRow(
                    out, withNumbers_,
                    {OneLine(row.qqNumber), OneLine(row.nameAndSinger), OneLine(row.name),
                     OneLine(row.singer), OneLine(row.address)},
                    withLinks_
                        ? std::initializer_list<std::string_view>{CsvLinkState(link.state), status,
                                                                  link.contentType, size}
                        : std::initializer_list<std::string_view>{});
                break;
            }
            case ListFormat::Json:
                // anySong_ lasts across calls to Rows, so a comma goes before every song but the
                // first even when rows arrive in several batches.
                out += anySong_ ? ",\n    " : "\n    ";
                AppendJsonSong(out, row);
                break;
            case ListFormat::Jsonl:
                AppendJsonSong(out, row);
                out += '\n';
                break;
        }
        // This is set for every format, but only the json separators read it.
        anySong_ = true;
    }
    return out;
}

std::string ListStream::Number(const ListedNumber& number) {
    // json alone has a place for numbers, and they must follow all songs, so they are kept until
    // End; other formats drop them. The text returned here is always empty.
    if (format_ == ListFormat::Json) {
        numbers_.push_back(number);
    }
    return {};
}

std::string ListStream::End() {
    if (format_ != ListFormat::Json) {
        return {};
    }
    // With no songs and no numbers the whole json is {\n  "songs": [],\n  "numbers": []\n}\n,
    // while after songs the closing bracket goes on a line of its own.
    std::string out = anySong_ ? "\n  ],\n" : "],\n";
    out += "  \"numbers\": [";
    const char* separator = "\n    ";
    for (const ListedNumber& number : numbers_) {
        out += separator;
        separator = ",\n    ";
        AppendJsonNumber(out, number);
    }
    out += numbers_.empty() ? "]\n}\n" : "\n  ]\n}\n";
    // Clearing the numbers keeps a later End from writing the same numbers again.
    numbers_.clear();
    return out;
}

std::string_view FormatName(ListFormat format) {
    switch (format) {
        case ListFormat::Txt:
            return "txt";
        case ListFormat::M3u8:
            return "m3u8";
        case ListFormat::M3u:
            return "m3u";
        case ListFormat::Csv:
            return "csv";
        case ListFormat::Json:
            return "json";
        case ListFormat::Jsonl:
            return "jsonl";
    }
    return {};
}

std::optional<ListFormat> FormatFromName(std::string_view name) {
    // The comparison ignores case, so "M3U8" and "m3u8" both give M3u8, and an unknown name gives
    // nullopt.
    const std::string lower = AsciiLowerCase(name);
    for (const ListFormat format : {ListFormat::Txt, ListFormat::M3u8, ListFormat::M3u,
                                    ListFormat::Csv, ListFormat::Json, ListFormat::Jsonl}) {
        if (lower == FormatName(format)) {
            return format;
        }
    }
    return std::nullopt;
}

std::optional<ListFormat> FormatFromFileName(const std::filesystem::path& fileName) {
    // Every extension a format has is ASCII, whatever the platform's path encoding.
    const std::u8string extension = fileName.extension().u8string();
    // extension() includes the dot, so a size under 2 means no extension or a bare dot.
    // "List.M3U8" gives ".M3U8", then "M3U8", and so M3u8.
    if (extension.size() < 2) {
        return std::nullopt;
    }
    return FormatFromName(std::string(extension.begin() + 1, extension.end()));
}

}  // namespace kavuro
