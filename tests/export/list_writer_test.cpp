/*
 * Tests the list writer: WriteList turns a ListToWrite, made of song rows and looked-up numbers,
 * into the exact bytes of each ListFormat, and ListStream must build the same bytes piece by
 * piece. Row text is GBK; every format but M3u comes out as UTF-8, while M3u keeps the GBK bytes.
 * Table-driven suites cover whole files per format, how a single cell is quoted in CSV and escaped
 * in JSON, and cells holding escape sequences, line breaks and playlist tags that must stay one
 * cell. Format lookup by name or file extension comes last.
 */
#include "export/list_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "text/terminal_text.h"

namespace kavuro {
namespace {

// 稻香-周杰伦, and 红豆-王菲 whose last character has ']' (0x5D) as its trail byte.
const Text kDaoXiang = "\xB5\xBE\xCF\xE3-\xD6\xDC\xBD\xDC\xC2\xD7";
const Text kHongDou = "\xBA\xEC\xB6\xB9-\xCD\xF5\xB7\xC6\x81\x5D";
// The expected UTF-8 of kHongDou, used wherever a format converts the GBK text.
const std::string kHongDouUtf8 = "红豆-王菲乚";

// One whole-file case: the list, the format and the exact bytes WriteList must return.
struct WriteCase {
    std::string name;
    ListToWrite list;
    ListFormat format;
    // The exact output; in CsvWithTheChecksColumns a status code of 0 and an unset size both give
    // empty cells, and a row with no check gets four empty cells in the added columns.
    std::string expected;
    friend void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }
};

// In CsvNumbersLeadWhenKnown a row carrying a QQ number adds a leading QQ column while the numbers
// themselves stay out of CSV; in JsonNumbersWithStatus a number's declared count appears only when
// set, its reason only when non-empty, and a song with a number gains a qq key.
class WriteListTest : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteListTest, WritesTheExactBytes) {
    // The whole string is compared, so any difference in line ending, byte-order mark or spacing
    // fails.
    EXPECT_EQ(WriteList(GetParam().list, GetParam().format), GetParam().expected);
}

// 稻香 and 周杰伦 apart, and the second row as one from elsewhere: its cell alone.
const Text kDaoXiangName = "\xB5\xBE\xCF\xE3";
const Text kJay = "\xD6\xDC\xBD\xDC\xC2\xD7";
// The third field of a row is its QQ number, empty in both rows here; the second row has only a
// title cell and an address, so its name and singer columns come out empty.
const ListToWrite kTwoRows{{{kDaoXiang, "http://music.example/1.mp3", "", kDaoXiangName, kJay},
                            {kHongDou, "http://music.example/2.wma?a=1&b=2", "", "", ""}},
                           {}};
const std::string kCsvHeader = "歌曲名/歌手,歌曲名,歌手,歌曲地址\r\n";
// The UTF-8 byte-order mark that every CSV output starts with.
const std::string kBom = "\xEF\xBB\xBF";

// Empty lists show each format's fixed frame: nothing for Txt and Jsonl, the #EXTM3U line for the
// playlists, the header for CSV and two empty arrays for JSON; M3u ends lines with CRLF and M3u8
// with LF.
INSTANTIATE_TEST_SUITE_P(
    Formats, WriteListTest,
    testing::Values(
        WriteCase{"TxtOneCellALine", kTwoRows, ListFormat::Txt,
                  "稻香-周杰伦\n" + kHongDouUtf8 + "\n"},
        WriteCase{"M3u8", kTwoRows, ListFormat::M3u8,
                  "#EXTM3U\n#EXTINF:-1,周杰伦 - 稻香\nhttp://music.example/1.mp3\n#EXTINF:-1," +
                      kHongDouUtf8 + "\nhttp://music.example/2.wma?a=1&b=2\n"},
        // Players read "singer - name"; without a singer the name alone.
        WriteCase{"M3u8NameWithoutSinger",
                  {{{"n-", "http://x/1", "", "n", ""}}, {}},
                  ListFormat::M3u8,
                  "#EXTM3U\n#EXTINF:-1,n\nhttp://x/1\n"},
        // GBK as the list holds it, the odd trail byte ']' included, for players that read
        // nothing else; CRLF and no byte-order mark.
        WriteCase{"M3uInGbk", kTwoRows, ListFormat::M3u,
                  "#EXTM3U\r\n#EXTINF:-1," + kJay + " - " + kDaoXiangName +
                      "\r\nhttp://music.example/1.mp3\r\n#EXTINF:-1," + kHongDou +
                      "\r\nhttp://music.example/2.wma?a=1&b=2\r\n"},
        WriteCase{"EmptyM3u", {}, ListFormat::M3u, "#EXTM3U\r\n"},
        // Control bytes become spaces; a stray lead byte stays, and the space after it is
        // no trail byte, so it cannot swallow what follows.
        WriteCase{"M3uControlBytes",
                  {{{"a\x81\r\n#EXTINF:-1,b\x1B[2J", "http://x/\n#EXT", "", "", ""}}, {}},
                  ListFormat::M3u,
                  "#EXTM3U\r\n#EXTINF:-1,a\x81  #EXTINF:-1,b [2J\r\nhttp://x/ #EXT\r\n"},
        WriteCase{"CsvWithBomHeaderAndCrlf", kTwoRows, ListFormat::Csv,
                  kBom + kCsvHeader + "稻香-周杰伦,稻香,周杰伦,http://music.example/1.mp3\r\n" +
                      kHongDouUtf8 + ",,,http://music.example/2.wma?a=1&b=2\r\n"},
        WriteCase{"Json", kTwoRows, ListFormat::Json,
                  "{\n  \"songs\": [\n"
                  "    {\"title\": \"稻香-周杰伦\", \"name\": \"稻香\", \"singer\": \"周杰伦\", "
                  "\"address\": \"http://music.example/1.mp3\"},\n"
                  "    {\"title\": \"" +
                      kHongDouUtf8 +
                      "\", \"name\": \"\", \"singer\": \"\", \"address\": "
                      "\"http://music.example/2.wma?a=1&b=2\"}\n"
                      "  ],\n  \"numbers\": []\n}\n"},
        WriteCase{"JsonlOneSongALine", kTwoRows, ListFormat::Jsonl,
                  "{\"title\": \"稻香-周杰伦\", \"name\": \"稻香\", \"singer\": \"周杰伦\", "
                  "\"address\": \"http://music.example/1.mp3\"}\n"
                  "{\"title\": \"" +
                      kHongDouUtf8 +
                      "\", \"name\": \"\", \"singer\": \"\", \"address\": "
                      "\"http://music.example/2.wma?a=1&b=2\"}\n"},
        WriteCase{"EmptyJsonl", {}, ListFormat::Jsonl, ""},
        WriteCase{"EmptyTxt", {}, ListFormat::Txt, ""},
        WriteCase{"EmptyM3u8", {}, ListFormat::M3u8, "#EXTM3U\n"},
        WriteCase{"EmptyCsvKeepsItsHeader", {}, ListFormat::Csv, kBom + kCsvHeader},
        WriteCase{"EmptyJson", {}, ListFormat::Json, "{\n  \"songs\": [],\n  \"numbers\": []\n}\n"},
        // A cell with a line break must not add an entry (or an #EXT line) of its own.
        WriteCase{"LineBreaksInCellsStayOnTheirLine",
                  {{{"a\r#EXTINF:-1,b", "http://x/\n#EXT", "", "", ""}}, {}},
                  ListFormat::M3u8,
                  "#EXTM3U\n#EXTINF:-1,a #EXTINF:-1,b\nhttp://x/ #EXT\n"},
        WriteCase{"CsvNumbersLeadWhenKnown",
                  {{{kDaoXiang, "http://music.example/1.mp3", "12345", "", ""}},
                   {{"12345", "QQ:12345\xBB\xF1\xC8\xA1\xCD\xEA\xB3\xC9!!", true, std::nullopt, ""},
                    {"999", "QQ:999", false, std::nullopt, ""}}},
                  ListFormat::Csv,
                  kBom + "QQ," + kCsvHeader + "12345,稻香-周杰伦,,,http://music.example/1.mp3\r\n"},
        // The check's columns and states are Chinese in every locale.
        WriteCase{"CsvWithTheChecksColumns",
                  {{{"a", "http://x/1", "", "", "", CheckedLink{"alive", 200, "audio/mpeg", 844}},
                    {"b", "http://x/2", "", "", "", CheckedLink{"dead", 404, "", std::nullopt}},
                    {"c", "http://x/3", "", "", "", CheckedLink{"no answer", 0, "", std::nullopt}},
                    {"d", "", "", "", ""}},
                   {}},
                  ListFormat::Csv,
                  kBom + "歌曲名/歌手,歌曲名,歌手,歌曲地址,链接,状态码,类型,大小\r\n"
                         "a,,,http://x/1,可用,200,audio/mpeg,844\r\n"
                         "b,,,http://x/2,失效,404,,\r\nc,,,http://x/3,无应答,,,\r\nd,,,,,,,\r\n"},
        WriteCase{"JsonNumbersWithStatus",
                  {{{kDaoXiang, "http://music.example/1.mp3", "12345", "", ""}},
                   {{"12345", "QQ:12345\xBB\xF1\xC8\xA1\xCD\xEA\xB3\xC9!!", true, 50,
                     "declared 50, read 1"},
                    {"999", "QQ:999", false, std::nullopt, ""}}},
                  ListFormat::Json,
                  "{\n  \"songs\": [\n"
                  "    {\"qq\": \"12345\", \"title\": \"稻香-周杰伦\", \"name\": \"\", "
                  "\"singer\": \"\", \"address\": \"http://music.example/1.mp3\"}\n"
                  "  ],\n  \"numbers\": [\n"
                  "    {\"qq\": \"12345\", \"status\": \"QQ:12345获取完成!!\", \"declared\": 50, "
                  "\"listed\": true, \"reason\": \"declared 50, read 1\"},\n"
                  "    {\"qq\": \"999\", \"status\": \"QQ:999\", \"listed\": false}\n"
                  "  ]\n}\n"}),
    test::CaseName());

// Pairs one raw cell with how CSV and JSON must each render it.
struct CellCase {
    std::string name;
    Text cell;
    std::string csv;   // the cell as the csv row has it
    std::string json;  // the cell as the json string has it, quotes included
    friend void PrintTo(const CellCase& c, std::ostream* os) { *os << c.name; }
};

class CellTest : public testing::TestWithParam<CellCase> {};

// The cell goes in as the name-singer cell, the name and the singer of a one-row list.
TEST_P(CellTest, CsvQuotingAndJsonEscaping) {
    const Text& cell = GetParam().cell;
    // The address is the fixed "a", so only the cell's own rendering varies from case to case.
    const ListToWrite list{{{cell, "a", "", cell, cell}}, {}};
    const std::string& csv = GetParam().csv;
    const std::string& json = GetParam().json;
    EXPECT_EQ(WriteList(list, ListFormat::Csv),
              kBom + kCsvHeader + csv + "," + csv + "," + csv + ",a\r\n");
    EXPECT_EQ(WriteList(list, ListFormat::Json),
              "{\n  \"songs\": [\n    {\"title\": " + json + ", \"name\": " + json +
                  ", \"singer\": " + json + ", \"address\": \"a\"}\n  ],\n  \"numbers\": []\n}\n");
}

// CSV quotes a field holding a comma or quote and doubles the quotes, turns line breaks and
// control bytes into spaces, and puts an apostrophe inside quotes before a leading = + - @ or tab;
// JSON keeps the text and escapes quotes, backslashes and controls, and a lead byte with no valid
// trail byte becomes U+FFFD in both.
INSTANTIATE_TEST_SUITE_P(
    Cells, CellTest,
    testing::Values(
        CellCase{"Plain", "abc", "abc", "\"abc\""}, CellCase{"Empty", "", "", "\"\""},
        CellCase{"Comma", "a,b", "\"a,b\"", "\"a,b\""},
        CellCase{"Quotes", "say \"hi\"", "\"say \"\"hi\"\"\"", "\"say \\\"hi\\\"\""},
        CellCase{"LineFeed", "a\nb", "a b", "\"a\\nb\""},
        CellCase{"Backslash", "a\\b", "a\\b", "\"a\\\\b\""},
        CellCase{"ControlCharacters", "\x01\x1F\b\f", "    ", "\"\\u0001\\u001F\\b\\f\""},
        CellCase{"FormulaEquals", "=1+1", "\"'=1+1\"", "\"=1+1\""},
        CellCase{"FormulaPlus", "+1", "\"'+1\"", "\"+1\""},
        CellCase{"FormulaMinusFromAnEmptyName", "-\xD6\xDC\xBD\xDC\xC2\xD7", "\"'-周杰伦\"",
                 "\"-周杰伦\""},
        CellCase{"FormulaAt", "@SUM(A1)", "\"'@SUM(A1)\"", "\"@SUM(A1)\""},
        CellCase{"FormulaTab", "\t=1", "\"'\t=1\"", "\"\\t=1\""},
        // A carriage return is a space before the formula check.
        CellCase{"CarriageReturnWithQuote", "\r\"", "\" \"\"\"", "\"\\r\\\"\""},
        CellCase{"MinusInsideIsNoFormula", "a-b", "a-b", "\"a-b\""},
        // 0x5B '[' and 0x5D ']' as trail bytes belong to their character, and
        // a quote after them is still escaped.
        CellCase{"GbkTrailBytes", "\x81\x5B\x81\x5D\"", "\"乕乚\"\"\"", "\"乕乚\\\"\""},
        // 0x5C '\\' as a trail byte is no escape character.
        CellCase{"GbkBackslashTrailByte", "\x81\x5C", "乗", "\"乗\""},
        // A lead byte before a quote stands alone; the quote is still one.
        CellCase{"LeadByteBeforeAQuote", "\x81\"", "\"\xEF\xBF\xBD\"\"\"", "\"\xEF\xBF\xBD\\\"\""},
        CellCase{"StrayLeadByteAtTheEnd", "a\x81", "a\xEF\xBF\xBD", "\"a\xEF\xBF\xBD\""}),
    test::CaseName());

// Names and addresses an attacker chose, each written as a name and as an address in
// every format: no control byte reaches the file as it came, no row becomes two, and
// every file can be shown on a terminal as it is.
struct HostileCase {
    const char* name;
    Text cell;
    std::string line;  // the cell in txt and m3u8
    std::string csv;   // the cell in csv
    std::string json;  // the cell as a json string, quotes included
    bool playable;     // as an address, an m3u8 entry
    friend void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }
};

class HostileCellTest : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileCellTest, StaysOneHarmlessCellInEveryFormat) {
    const HostileCase& c = GetParam();
    // The cell is used twice: as title, name and singer of the first row, and as the address of a
    // second row titled n, so both roles are checked in one list.
    const ListToWrite list{{{c.cell, "http://x/1", "", c.cell, c.cell}, {"n", c.cell, "", "", ""}},
                           {}};
    // Only the Txt and M3u8 calls pass report; songsLeftOut counts the rows a format dropped.
    WriteReport report;

    const std::string txt = WriteList(list, ListFormat::Txt, &report);
    // Txt writes only each row's title cell, so the second row gives just n.
    EXPECT_EQ(txt, c.line + "\nn\n");
    EXPECT_EQ(report.songsLeftOut, 0u);
    const std::string m3u8 = WriteList(list, ListFormat::M3u8, &report);
    // The M3u8 title is singer - name; when the cell is empty both parts are empty and the title
    // is left blank instead of " - ".
    const std::string title = c.cell.empty() ? "" : c.line + " - " + c.line;
    EXPECT_EQ(m3u8, "#EXTM3U\n#EXTINF:-1," + title + "\nhttp://x/1\n" +
                        (c.playable ? "#EXTINF:-1,n\n" + c.line + "\n" : ""));
    EXPECT_EQ(report.songsLeftOut, c.playable ? 0u : 1u);
    const std::string csv = WriteList(list, ListFormat::Csv);
    EXPECT_EQ(csv, kBom + kCsvHeader + c.csv + "," + c.csv + "," + c.csv + ",http://x/1\r\nn,,," +
                       c.csv + "\r\n");
    const std::string json = WriteList(list, ListFormat::Json);
    EXPECT_EQ(json, "{\n  \"songs\": [\n    {\"title\": " + c.json + ", \"name\": " + c.json +
                        ", \"singer\": " + c.json +
                        ", \"address\": \"http://x/1\"},\n    {\"title\": \"n\", \"name\": \"\", "
                        "\"singer\": \"\", \"address\": " +
                        c.json + "}\n  ],\n  \"numbers\": []\n}\n");
    const std::string jsonl = WriteList(list, ListFormat::Jsonl);
    // Jsonl is not compared byte for byte here; the check is only that the two songs stay on two
    // lines.
    EXPECT_EQ(std::count(jsonl.begin(), jsonl.end(), '\n'), 2) << "one line a song";
    for (const std::string& file : {txt, m3u8, csv, json, jsonl}) {
        EXPECT_EQ(TerminalSafeUtf8(file), file);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cells, HostileCellTest,
    testing::Values(HostileCase{"TitleSequence", "\x1B]0;owned\x07", " ]0;owned ", " ]0;owned ",
                                "\"\\u001B]0;owned\\u0007\"", true},
                    HostileCase{"ClearScreen", "\x1B[2J", " [2J", " [2J", "\"\\u001B[2J\"", true},
                    HostileCase{"ClipboardWrite", "\x1B]52;c;aGk=\x1B\\", " ]52;c;aGk= \\",
                                " ]52;c;aGk= \\", "\"\\u001B]52;c;aGk=\\u001B\\\\\"", true},
                    HostileCase{"OtherControls", "\x01\x08\x0B\x0C\x0E\x1F\x7F", "       ",
                                "       ", "\"\\u0001\\b\\u000B\\f\\u000E\\u001F\\u007F\"", false},
                    HostileCase{"TabStays", "a\tb", "a\tb", "a\tb", "\"a\\tb\"", true},
                    HostileCase{"LineBreaksBeforeATag", "a\r\n#EXT-X-ENDLIST", "a  #EXT-X-ENDLIST",
                                "a  #EXT-X-ENDLIST", "\"a\\r\\n#EXT-X-ENDLIST\"", true},
                    HostileCase{"QuoteEscapeAndBackslash", "\"\x1B\\", "\" \\", "\"\"\" \\\"",
                                "\"\\\"\\u001B\\\\\"", true},
                    HostileCase{"Tag", "#EXT-X-ENDLIST", "#EXT-X-ENDLIST", "#EXT-X-ENDLIST",
                                "\"#EXT-X-ENDLIST\"", false},
                    HostileCase{"TagAfterBlanks", " \t#x", " \t#x", " \t#x", "\" \\t#x\"", false},
                    HostileCase{"TagAfterAnEscape", "\x1B#x", " #x", " #x", "\"\\u001B#x\"", false},
                    HostileCase{"Empty", "", "", "", "\"\"", false},
                    HostileCase{"BlanksOnly", "  ", "  ", "  ", "\"  \"", false}),
    test::CaseName());

TEST(WriteList, JsonEscapesEveryC0ControlAndDelete) {
    const std::map<char, std::string> kShort = {
        {'\b', "\\b"}, {'\t', "\\t"}, {'\n', "\\n"}, {'\f', "\\f"}, {'\r', "\\r"}};
    // Runs from 1 to 0x1F and then jumps to 0x7F, so every C0 control except NUL is covered,
    // followed by DEL.
    for (int code = 1; code <= 0x7F; code = code == 0x1F ? 0x7F : code + 1) {
        SCOPED_TRACE(code);
        const char c = static_cast<char>(code);
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(code));
        const std::string expected = kShort.contains(c) ? kShort.at(c) : escaped;
        const ListToWrite list{{{Text(1, c), "a", "", "", ""}}, {}};
        EXPECT_EQ(WriteList(list, ListFormat::Json),
                  "{\n  \"songs\": [\n    {\"title\": \"" + expected +
                      "\", \"name\": \"\", \"singer\": \"\", \"address\": \"a\"}\n  ],\n  "
                      "\"numbers\": []\n}\n");
    }
}

// The reason is UTF-8 from the program itself, yet may quote what a server sent.
TEST(WriteList, JsonEscapesC1ControlsInAReason) {
    // A list with no songs and one number; in its reason only the C1 control U+009B must be
    // escaped, while U+00A0, outside both control ranges, passes through as its two UTF-8 bytes.
    const ListToWrite list{{},
                           {{"1", "QQ:1", false, std::nullopt,
                             "a\xC2\x9B"
                             "2J\xC2\xA0"}}};
    EXPECT_EQ(WriteList(list, ListFormat::Json),
              "{\n  \"songs\": [],\n  \"numbers\": [\n    {\"qq\": \"1\", \"status\": \"QQ:1\", "
              "\"listed\": false, \"reason\": \"a\\u009B2J\xC2\xA0\"}\n  ]\n}\n");
}

// kavuro-list writes number by number what the window's save writes at once.
TEST(ListStream, ItsPiecesMakeTheWholeFile) {
    const ListedNumber listed{"12345", "QQ:12345", true, 2, ""};
    const ListedNumber failed{"999", "QQ:999", false, std::nullopt, "the server answered 404"};
    // Both rows get number 12345, so the qq column and key appear in the output being compared.
    std::vector<ListRow> first = kTwoRows.rows;
    for (ListRow& row : first) {
        row.qqNumber = "12345";
    }
    const ListToWrite whole{first, {listed, failed}};
    for (const ListFormat format : {ListFormat::Txt, ListFormat::M3u8, ListFormat::M3u,
                                    ListFormat::Csv, ListFormat::Json, ListFormat::Jsonl}) {
        SCOPED_TRACE(FormatName(format));
        ListStream stream(format, true);
        std::string pieces = stream.Begin();
        pieces += stream.Rows({first[0]});
        pieces += stream.Rows({first[1]});
        pieces += stream.Number(listed);
        // Numbers arrive between rows, yet in JSON they belong after all the songs, so their text
        // cannot come out where Number is called; an empty Rows call must add nothing.
        pieces += stream.Rows({});
        pieces += stream.Number(failed);
        pieces += stream.End();
        EXPECT_EQ(pieces, WriteList(whole, format));
    }
}

TEST(FormatNames, FromAFormatNameOrAFileName) {
    for (const ListFormat format : {ListFormat::Txt, ListFormat::M3u8, ListFormat::M3u,
                                    ListFormat::Csv, ListFormat::Json, ListFormat::Jsonl}) {
        // Round trip: each format's own name maps back to that format.
        EXPECT_EQ(FormatFromName(FormatName(format)), format);
    }
    // Name lookup ignores case, as JSON and M3U show.
    EXPECT_EQ(FormatFromName("JSON"), ListFormat::Json);
    EXPECT_EQ(FormatFromName("M3U"), ListFormat::M3u);
    EXPECT_EQ(FormatFromFileName("/tmp/list.m3u"), ListFormat::M3u);
    EXPECT_EQ(FormatFromName("xml"), std::nullopt);
    // Only the extension of the last component counts, in any case; a dot in a folder name, a name
    // with no extension, or a bare .json name yields no format.
    EXPECT_EQ(FormatFromFileName("/tmp/a.b/list.CSV"), ListFormat::Csv);
    EXPECT_EQ(FormatFromFileName("list.m3u8"), ListFormat::M3u8);
    EXPECT_EQ(FormatFromFileName("/tmp/a.csv/list"), std::nullopt);
    EXPECT_EQ(FormatFromFileName(".json"), std::nullopt);
    // An unknown extension gives nullopt rather than a default format.
    EXPECT_EQ(FormatFromFileName("list.dat"), std::nullopt);
}

}  // namespace
}  // namespace kavuro
