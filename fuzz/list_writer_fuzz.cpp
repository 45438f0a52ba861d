// The list writer over any rows: every format is valid UTF-8 that a terminal can show as
// it is, txt and m3u8 keep one row to its lines (m3u8 only the playable ones), and what
// csv and json hold parses back (RFC 4180, JSON) to the very rows and numbers that were
// written, the formula guard's apostrophe and the control characters made spaces apart.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "export/list_writer.h"
#include "fuzz_check.h"
#include "text/gbk.h"
#include "text/terminal_text.h"

namespace {

using namespace kavuro;

// Takes each sequence's length from its lead byte (below 0x80 one, 0xC2–0xDF two, 0xE0–0xEF three,
// 0xF0–0xF4 four) and then requires every following byte to be 10xxxxxx. Stray continuation bytes,
// leads 0xC0–0xC1 and above 0xF4, and sequences cut off by the end all fail. For example, E5 A4 9C
// passes, while E5 A4 alone fails the bound check.
bool IsValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if ((lead >= 0x80 && lead < 0xC2) || lead > 0xF4 || i + length > bytes.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// Every control character but tab a space. (GBK holds no C1 control.)
std::string OneLine(const Text& gbk) {
    // Replacing bytes one at a time is sound because every byte inside a multi-byte UTF-8
    // character is at least 0x80, so only ASCII controls and DEL are touched.
    std::string utf8 = GbkToUtf8(gbk);
    for (char& c : utf8) {
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) {
            c = ' ';
        }
    }
    return utf8;
}

// "singer - name", one of them alone, or the cell when neither is known.
std::string PlayerTitle(const ListRow& row) {
    // Both parts empty falls back to the combined cell.
    if (row.name.empty() && row.singer.empty()) {
        return OneLine(row.nameAndSinger);
    }
    // Exactly one part is empty, so the concatenation is just the other one: name "A" and singer
    // "" give "A".
    if (row.name.empty() || row.singer.empty()) {
        return OneLine(row.name + row.singer);
    }
    return OneLine(row.singer) + " - " + OneLine(row.name);
}

// An empty or all-blank line is not playable, and neither is one whose first non-blank character
// is '#', which a player would read as a directive. For example, "  #x" gives false.
bool IsPlayable(const std::string& line) {
    const std::size_t first = line.find_first_not_of(" \t");
    return first != std::string::npos && line[first] != '#';
}

std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Splits on LF only, so a CR before it stays in the line. Empty text gives no lines.
    for (std::size_t end; (end = text.find('\n', start)) != std::string_view::npos;
         start = end + 1) {
        lines.emplace_back(text.substr(start, end - start));
    }
    FUZZ_CHECK(start == text.size());  // every line ends in a line feed
    return lines;
}

// RFC 4180 with CRLF records; fails the input on anything else.
std::vector<std::vector<std::string>> ParseCsv(std::string_view text) {
    // Starts with one record holding one empty cell; each CRLF opens another such record.
    std::vector<std::vector<std::string>> records(1, std::vector<std::string>(1));
    std::size_t i = 0;
    while (i < text.size()) {
        // Taken afresh on each pass, because emplace_back on records or cells may reallocate and
        // leave an older reference dangling.
        std::string& cell = records.back().back();
        if (text[i] == '"') {
            // A quote may only open a cell, never appear inside an unquoted one.
            FUZZ_CHECK(cell.empty());
            for (++i;; ++i) {
                FUZZ_CHECK(i < text.size());
                if (text[i] == '"') {
                    // A doubled quote inside a quoted cell stands for one quote; a single quote
                    // closes the cell.
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        cell += '"';
                        ++i;
                    } else {
                        ++i;
                        break;
                    }
                } else {
                    cell += text[i];
                }
            }
            // After the closing quote only a comma, a CR or the end may follow.
            FUZZ_CHECK(i == text.size() || text[i] == ',' || text[i] == '\r');
        } else if (text[i] == ',') {
            records.back().emplace_back();
            ++i;
        } else if (text[i] == '\r') {
            // A record ends only in CRLF; a bare CR fails.
            FUZZ_CHECK(i + 1 < text.size() && text[i + 1] == '\n');
            i += 2;
            records.emplace_back(1);
        } else {
            // A bare LF or a quote in an unquoted cell fails, so such cells must have been quoted
            // by the writer.
            FUZZ_CHECK(text[i] != '\n' && text[i] != '"');
            cell += text[i++];
        }
    }
    FUZZ_CHECK(records.back() == std::vector<std::string>(1));  // the last record's CRLF
    // For "a,b\r\n", the records are [["a","b"],[""]] before the pop and [["a","b"]] after it.
    // Text not ending in CRLF fails just above, and empty text gives no records.
    records.pop_back();
    return records;
}

// Declared ahead so the variant can hold arrays and objects of further Json values through
// shared_ptr.
struct Json;
using JsonObject = std::map<std::string, std::shared_ptr<Json>>;
using JsonArray = std::vector<std::shared_ptr<Json>>;
// Only the kinds the writer is checked to produce: null, negative numbers and fractions have no
// branch in Value and fail the input.
struct Json {
    std::variant<bool, std::int64_t, std::string, JsonArray, JsonObject> value;
};

// Recursive descent over text_, with at_ as the cursor; any departure from the accepted grammar
// fails the input through FUZZ_CHECK. The parser does not own the text, which must outlive it.
class JsonParser {
public:
    explicit JsonParser(std::string_view text) : text_(text) {}

    // Exactly one value, then only whitespace up to the end.
    std::shared_ptr<Json> Document() {
        auto value = Value();
        SkipSpace();
        FUZZ_CHECK(at_ == text_.size());
        return value;
    }

private:
    void SkipSpace() {
        while (at_ < text_.size() &&
               std::string_view(" \n\r\t").find(text_[at_]) != std::string_view::npos) {
            ++at_;
        }
    }
    // Skips whitespace first, so every token may have whitespace before it.
    bool Take(char c) {
        SkipSpace();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    void Expect(char c) { FUZZ_CHECK(Take(c)); }
    bool TakeWord(std::string_view word) {
        SkipSpace();
        // substr clamps at the end, so a tail shorter than the word simply does not match.
        if (text_.substr(at_, word.size()) == word) {
            at_ += word.size();
            return true;
        }
        return false;
    }

    std::string String() {
        Expect('"');
        std::string out;
        while (true) {
            FUZZ_CHECK(at_ < text_.size());
            const char c = text_[at_++];
            // Raw bytes below 0x20 must have been escaped.
            FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20);
            if (c == '"') {
                return out;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            FUZZ_CHECK(at_ < text_.size());
            const char escape = text_[at_++];
            const std::string_view simple = "\"\\/bfnrt";
            const std::string_view meaning = "\"\\/\b\f\n\r\t";
            // The two strings pair up by position: 'n' is at index 5 in simple, and index 5 of
            // meaning is the line feed.
            if (const std::size_t k = simple.find(escape); k != std::string_view::npos) {
                out += meaning[k];
                continue;
            }
            FUZZ_CHECK(escape == 'u' && at_ + 4 <= text_.size());
            const unsigned long code = std::stoul(std::string(text_.substr(at_, 4)), nullptr, 16);
            at_ += 4;
            // The writer escapes control characters this way, and nothing else.
            FUZZ_CHECK(code < 0x20 || (code >= 0x7F && code <= 0x9F));
            if (code >= 0x80) {
                out += '\xC2';
            }
            out += static_cast<char>(code);
        }
    }

    std::shared_ptr<Json> Value() {
        auto json = std::make_shared<Json>();
        SkipSpace();
        FUZZ_CHECK(at_ < text_.size());
        // Peeks at the quote rather than taking it, since String expects to consume it itself.
        if (text_[at_] == '"') {
            json->value = String();
        } else if (Take('[')) {
            JsonArray array;
            if (!Take(']')) {
                do {
                    array.push_back(Value());
                } while (Take(','));
                Expect(']');
            }
            json->value = std::move(array);
        } else if (Take('{')) {
            JsonObject object;
            if (!Take('}')) {
                do {
                    SkipSpace();
                    std::string key = String();
                    Expect(':');
                    // A duplicate key fails, because emplace then returns false.
                    FUZZ_CHECK(object.emplace(std::move(key), Value()).second);
                } while (Take(','));
                Expect('}');
            }
            json->value = std::move(object);
        } else if (text_[at_] >= '0' && text_[at_] <= '9') {
            std::int64_t number = 0;
            for (; at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9'; ++at_) {
                // Checked before multiplying, so the value stays below 10^13 and cannot overflow.
                // A number of 14 or more digits fails, while the fuzzer's largest count,
                // 9,999,999,999, fits.
                FUZZ_CHECK(number < 1'000'000'000'000);
                number = number * 10 + (text_[at_] - '0');
            }
            json->value = number;
        } else if (TakeWord("true")) {
            json->value = true;
        } else {
            // Anything that is neither a string, array, object, number nor true must be false.
            FUZZ_CHECK(TakeWord("false"));
            json->value = false;
        }
        return json;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

const JsonObject& Object(const std::shared_ptr<Json>& json) {
    // Each accessor fails the input unless the value holds the expected kind.
    FUZZ_CHECK(std::holds_alternative<JsonObject>(json->value));
    return std::get<JsonObject>(json->value);
}
const JsonArray& Array(const std::shared_ptr<Json>& json) {
    FUZZ_CHECK(std::holds_alternative<JsonArray>(json->value));
    return std::get<JsonArray>(json->value);
}
const std::string& StringAt(const JsonObject& object, const std::string& key) {
    const auto found = object.find(key);
    // The key must exist and name a string.
    FUZZ_CHECK(found != object.end() && std::holds_alternative<std::string>(found->second->value));
    return std::get<std::string>(found->second->value);
}

std::string CsvCellAsWritten(const Text& gbk) {
    // The same transformation that OneLine applies, plus the formula guard: a cell starting with
    // =, +, -, @, tab or CR gets a leading apostrophe. For example, "-5" is read back as "'-5".
    std::string utf8 = OneLine(gbk);
    if (!utf8.empty() &&
        std::string_view("=+-@\t\r").find(utf8.front()) != std::string_view::npos) {
        utf8.insert(0, 1, '\'');
    }
    return utf8;
}

void CheckCsv(const ListToWrite& list, std::string_view csv) {
    // Skips the 3-byte UTF-8 byte order mark before parsing.
    FUZZ_CHECK(csv.starts_with("\xEF\xBB\xBF"));
    const auto records = ParseCsv(csv.substr(3));
    // One header record and one record per row; the header's width sets the width expected of
    // every row.
    FUZZ_CHECK(records.size() == list.rows.size() + 1);
    const std::size_t columns = records.front().size();
    FUZZ_CHECK(columns == 4 || columns == 5);
    for (std::size_t row = 0; row < list.rows.size(); ++row) {
        const std::vector<std::string>& record = records[row + 1];
        FUZZ_CHECK(record.size() == columns);
        const ListRow& written = list.rows[row];
        // Five columns means a leading qq column. With four, every row's qq must be empty.
        if (columns == 5) {
            FUZZ_CHECK(record[0] == CsvCellAsWritten(written.qqNumber));
        } else {
            FUZZ_CHECK(written.qqNumber.empty());
        }
        // Counting from the end lets the same indices serve both widths: address is column 4 of
        // five or column 3 of four.
        FUZZ_CHECK(record[columns - 4] == CsvCellAsWritten(written.nameAndSinger));
        FUZZ_CHECK(record[columns - 3] == CsvCellAsWritten(written.name));
        FUZZ_CHECK(record[columns - 2] == CsvCellAsWritten(written.singer));
        FUZZ_CHECK(record[columns - 1] == CsvCellAsWritten(written.address));
    }
}

// The top-level object must hold exactly two keys; document.at throws if either songs or numbers
// is missing. Strings are compared without OneLine, since JSON carries control characters escaped
// and the parser restores them.
void CheckJson(const ListToWrite& list, std::string_view json) {
    const std::shared_ptr<Json> parsed = JsonParser(json).Document();
    const JsonObject& document = Object(parsed);
    FUZZ_CHECK(document.size() == 2);
    const JsonArray& songs = Array(document.at("songs"));
    FUZZ_CHECK(songs.size() == list.rows.size());
    for (std::size_t row = 0; row < songs.size(); ++row) {
        const JsonObject& song = Object(songs[row]);
        const ListRow& written = list.rows[row];
        FUZZ_CHECK(StringAt(song, "title") == GbkToUtf8(written.nameAndSinger));
        FUZZ_CHECK(StringAt(song, "name") == GbkToUtf8(written.name));
        FUZZ_CHECK(StringAt(song, "singer") == GbkToUtf8(written.singer));
        FUZZ_CHECK(StringAt(song, "address") == GbkToUtf8(written.address));
        // The qq key is present exactly when the row's qq number is non-empty.
        FUZZ_CHECK(song.contains("qq") == !written.qqNumber.empty());
        FUZZ_CHECK(!song.contains("qq") || StringAt(song, "qq") == GbkToUtf8(written.qqNumber));
    }
    const JsonArray& numbers = Array(document.at("numbers"));
    FUZZ_CHECK(numbers.size() == list.numbers.size());
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const JsonObject& number = Object(numbers[i]);
        FUZZ_CHECK(StringAt(number, "qq") == GbkToUtf8(list.numbers[i].qqNumber));
        FUZZ_CHECK(StringAt(number, "status") == GbkToUtf8(list.numbers[i].statusText));
        const auto listed = number.find("listed");
        FUZZ_CHECK(listed != number.end() && std::holds_alternative<bool>(listed->second->value));
        FUZZ_CHECK(std::get<bool>(listed->second->value) == list.numbers[i].listed);
        const auto declared = number.find("declared");
        // declared is present exactly when declaredSongs has a value, and it must then be an
        // integer equal to it.
        FUZZ_CHECK((declared != number.end()) == list.numbers[i].declaredSongs.has_value());
        FUZZ_CHECK(
            declared == number.end() ||
            (std::holds_alternative<std::int64_t>(declared->second->value) &&
             std::get<std::int64_t>(declared->second->value) == *list.numbers[i].declaredSongs));
        FUZZ_CHECK(number.contains("reason") == !list.numbers[i].reason.empty());
        // reason is compared without conversion, since it is already UTF-8.
        FUZZ_CHECK(!number.contains("reason") ||
                   StringAt(number, "reason") == list.numbers[i].reason);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    ListToWrite list;
    // The row and number fields are raw fuzz bytes taken as GBK text.
    const std::size_t rows = input.ConsumeIntegralInRange<std::size_t>(0, 8);
    for (std::size_t i = 0; i < rows; ++i) {
        ListRow row;
        row.nameAndSinger = input.ConsumeRandomLengthString(64);
        row.address = input.ConsumeRandomLengthString(64);
        row.qqNumber = input.ConsumeRandomLengthString(16);
        row.name = input.ConsumeRandomLengthString(32);
        row.singer = input.ConsumeRandomLengthString(32);
        list.rows.push_back(std::move(row));
    }
    const std::size_t numbers = input.ConsumeIntegralInRange<std::size_t>(0, 4);
    for (std::size_t i = 0; i < numbers; ++i) {
        ListedNumber number;
        number.qqNumber = input.ConsumeRandomLengthString(16);
        number.statusText = input.ConsumeRandomLengthString(64);
        number.listed = input.ConsumeBool();
        if (input.ConsumeBool()) {
            // Up to 9,999,999,999, which stays within the parser's digit bound.
            number.declaredSongs = input.ConsumeIntegralInRange<std::int64_t>(0, 9'999'999'999);
        }
        number.reason = GbkToUtf8(input.ConsumeRandomLengthString(32));  // UTF-8, as given
        list.numbers.push_back(std::move(number));
    }

    WriteReport report;
    const std::string txt = WriteList(list, ListFormat::Txt);
    // Only the m3u8 write takes a report, whose left-out count is checked below.
    const std::string m3u8 = WriteList(list, ListFormat::M3u8, &report);
    const std::string csv = WriteList(list, ListFormat::Csv);
    const std::string json = WriteList(list, ListFormat::Json);
    const std::string jsonl = WriteList(list, ListFormat::Jsonl);
    // Each format must be valid UTF-8 and already unchanged by the terminal filter.
    for (const std::string* file : {&txt, &m3u8, &csv, &json, &jsonl}) {
        FUZZ_CHECK(IsValidUtf8(*file));
        FUZZ_CHECK(TerminalSafeUtf8(*file) == *file);
    }

    const std::vector<std::string> txtLines = Lines(txt);
    FUZZ_CHECK(txtLines.size() == list.rows.size());
    const std::vector<std::string> m3u8Lines = Lines(m3u8);
    FUZZ_CHECK(!m3u8Lines.empty() && m3u8Lines[0] == "#EXTM3U");
    std::size_t entry = 0;
    for (std::size_t row = 0; row < list.rows.size(); ++row) {
        // The txt file has one line per row: its combined cell on one line.
        FUZZ_CHECK(txtLines[row] == OneLine(list.rows[row].nameAndSinger));
        const std::string address = OneLine(list.rows[row].address);
        if (IsPlayable(address)) {
            FUZZ_CHECK(m3u8Lines.size() >= 3 + 2 * entry);
            FUZZ_CHECK(m3u8Lines[1 + 2 * entry] == "#EXTINF:-1," + PlayerTitle(list.rows[row]));
            FUZZ_CHECK(m3u8Lines[2 + 2 * entry] == address);
            ++entry;
        }
    }
    FUZZ_CHECK(m3u8Lines.size() == 1 + 2 * entry);
    // Every unplayable row is counted as left out; with 3 rows and 2 entries, that count is 1.
    FUZZ_CHECK(report.songsLeftOut == list.rows.size() - entry);
    CheckCsv(list, csv);
    CheckJson(list, json);
    const std::vector<std::string> jsonlLines = Lines(jsonl);
    FUZZ_CHECK(jsonlLines.size() == list.rows.size());
    for (std::size_t row = 0; row < jsonlLines.size(); ++row) {
        // Each JSONL line must be one complete object; only its title and singer are compared.
        const std::shared_ptr<Json> song = JsonParser(jsonlLines[row]).Document();
        FUZZ_CHECK(StringAt(Object(song), "title") == GbkToUtf8(list.rows[row].nameAndSinger));
        FUZZ_CHECK(StringAt(Object(song), "singer") == GbkToUtf8(list.rows[row].singer));
    }
    return 0;
}
