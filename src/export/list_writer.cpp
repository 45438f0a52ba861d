#include "export/list_writer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "text/gbk.h"
#include "text/terminal_text.h"
#include "window/list_columns.h"

namespace kavuro {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The second byte of a C1 control character (U+0080-U+009F) in UTF-8, after 0xC2.
bool IsC1SecondByte(char c) {
    return static_cast<unsigned char>(c) >= 0x80 && static_cast<unsigned char>(c) <= 0x9F;
}

// A control character moves the terminal of a reader who shows the file, and a line
// break inside a cell would start a new entry in a line-based file (an injected "#EXT"
// line in m3u8, say), so each one but tab becomes a space.
std::string OneLine(const Text& gbk) {
    return TerminalSafeUtf8(GbkToUtf8(gbk), LineEnds::ToSpaces);
}

// An address a player can play: an empty line or a '#' line would be no entry or a tag.
bool IsPlayableLine(std::string_view line) {
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    return !line.empty() && line.front() != '#';
}

void AppendCsvCell(std::string& out, std::string_view utf8) {
    // A spreadsheet runs a cell starting with one of these as a formula.
    const bool formula =
        !utf8.empty() && std::string_view("=+-@\t\r").find(utf8.front()) != std::string_view::npos;
    const bool quoted = formula || utf8.find_first_of(",\"\r\n") != std::string_view::npos;
    if (quoted) {
        out += '"';
    }
    if (formula) {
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

std::string WriteTxt(const ListToWrite& list) {
    std::string out;
    for (const ListRow& row : list.rows) {
        out += OneLine(row.nameAndSinger);
        out += '\n';
    }
    return out;
}

std::string WriteM3u8(const ListToWrite& list, WriteReport& report) {
    std::string out = "#EXTM3U\n";
    for (const ListRow& row : list.rows) {
        const std::string address = OneLine(row.address);
        if (!IsPlayableLine(address)) {
            ++report.songsLeftOut;
            continue;
        }
        out += "#EXTINF:-1,";
        out += OneLine(row.nameAndSinger);
        out += '\n';
        out += address;
        out += '\n';
    }
    return out;
}

std::string WriteCsv(const ListToWrite& list) {
    const bool withNumbers = !list.numbers.empty() ||
                             std::any_of(list.rows.begin(), list.rows.end(),
                                         [](const ListRow& row) { return !row.qqNumber.empty(); });
    std::string out(kUtf8ByteOrderMark);
    const auto appendRow = [&](std::string_view qq, std::string_view name,
                               std::string_view address) {
        if (withNumbers) {
            AppendCsvCell(out, qq);
            out += ',';
        }
        AppendCsvCell(out, name);
        out += ',';
        AppendCsvCell(out, address);
        out += "\r\n";
    };
    appendRow("QQ", GbkToUtf8(kColumnHeaders[kNameAndSingerColumn]),
              GbkToUtf8(kColumnHeaders[kAddressColumn]));
    for (const ListRow& row : list.rows) {
        appendRow(OneLine(row.qqNumber), OneLine(row.nameAndSinger), OneLine(row.address));
    }
    return out;
}

std::string WriteJson(const ListToWrite& list) {
    std::string out = "{\n  \"songs\": [";
    const char* separator = "\n    ";
    for (const ListRow& row : list.rows) {
        out += separator;
        separator = ",\n    ";
        out += '{';
        if (!row.qqNumber.empty()) {
            out += "\"qq\": ";
            AppendJsonString(out, GbkToUtf8(row.qqNumber));
            out += ", ";
        }
        out += "\"title\": ";
        AppendJsonString(out, GbkToUtf8(row.nameAndSinger));
        out += ", \"address\": ";
        AppendJsonString(out, GbkToUtf8(row.address));
        out += '}';
    }
    out += list.rows.empty() ? "],\n" : "\n  ],\n";
    out += "  \"numbers\": [";
    separator = "\n    ";
    for (const ListedNumber& number : list.numbers) {
        out += separator;
        separator = ",\n    ";
        out += "{\"qq\": ";
        AppendJsonString(out, GbkToUtf8(number.qqNumber));
        out += ", \"status\": ";
        AppendJsonString(out, GbkToUtf8(number.statusText));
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
    out += list.numbers.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string WriteList(const ListToWrite& list, ListFormat format, WriteReport* report) {
    WriteReport unread;
    WriteReport& written = report != nullptr ? *report : unread;
    written = {};
    switch (format) {
        case ListFormat::Txt:
            return WriteTxt(list);
        case ListFormat::M3u8:
            return WriteM3u8(list, written);
        case ListFormat::Csv:
            return WriteCsv(list);
        case ListFormat::Json:
            return WriteJson(list);
    }
    return {};
}

std::string_view FormatName(ListFormat format) {
    switch (format) {
        case ListFormat::Txt:
            return "txt";
        case ListFormat::M3u8:
            return "m3u8";
        case ListFormat::Csv:
            return "csv";
        case ListFormat::Json:
            return "json";
    }
    return {};
}

std::optional<ListFormat> FormatFromName(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), AsciiLower);
    for (const ListFormat format :
         {ListFormat::Txt, ListFormat::M3u8, ListFormat::Csv, ListFormat::Json}) {
        if (lower == FormatName(format)) {
            return format;
        }
    }
    if (lower == "m3u") {
        return ListFormat::M3u8;
    }
    return std::nullopt;
}

std::optional<ListFormat> FormatFromFileName(const std::filesystem::path& fileName) {
    // Every extension a format has is ASCII, whatever the platform's path encoding.
    const std::u8string extension = fileName.extension().u8string();
    if (extension.size() < 2) {
        return std::nullopt;
    }
    return FormatFromName(std::string(extension.begin() + 1, extension.end()));
}

}  // namespace kavuro
