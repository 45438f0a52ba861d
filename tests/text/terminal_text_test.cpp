/*
 * Tests that text bound for a terminal loses every control byte and every malformed sequence while
 * printable characters stay, and that column counts and cuts follow how a terminal draws each
 * character. A table of UTF-8 cases runs through TerminalSafeUtf8, each case named by
 * test::CaseName from its name field. Separate tests cover the line-end option, GBK text, and
 * counting and cutting columns.
 */
#include "text/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

#include "support/case_name.h"

namespace kavuro {
namespace {

struct TerminalCase {
    const char* name;
    std::string utf8;
    std::string shown;
    // Printing gives only the case name, so a failure names its case instead of dumping raw bytes.
    friend void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.name; }
};

class TerminalTextTest : public testing::TestWithParam<TerminalCase> {};

TEST_P(TerminalTextTest, NoControlByteReachesTheTerminal) {
    EXPECT_EQ(TerminalSafeUtf8(GetParam().utf8), GetParam().shown);
}

// The replacement character encoded in UTF-8, three bytes long, which stands in for each bad byte
// below.
const std::string kReplacement = "\xEF\xBF\xBD";

// Per these expectations, C0 controls other than tab and line feed, DEL and C1 controls each
// become one space, CR LF stays, and a CR alone becomes a space. Each byte of an invalid sequence
// becomes its own replacement: the two overlong sequences give five, the surrogate three, and the
// cut character two.
INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalTextTest,
    testing::Values(
        TerminalCase{"Plain", "稻香-周杰伦 http://x/1.mp3\n", "稻香-周杰伦 http://x/1.mp3\n"},
        TerminalCase{"TitleSequence", "\x1B]0;owned\x07name", " ]0;owned name"},
        TerminalCase{"ClearScreen", "\x1B[2J\x1B[H", " [2J [H"},
        TerminalCase{"ClipboardWrite", "\x1B]52;c;aGk=\x1B\\", " ]52;c;aGk= \\"},
        TerminalCase{"EveryC0ButTabAndLineFeed", std::string("\0\x01\x08\x0B\x0C\x0E\x1F", 7),
                     "       "},
        TerminalCase{"TabAndLineEndsStay", "a\tb\r\nc\n", "a\tb\r\nc\n"},
        TerminalCase{"CarriageReturnAloneOverwrites", "safe\rrm", "safe rm"},
        TerminalCase{"Delete", "a\x7F", "a "},
        TerminalCase{"C1Controls",
                     "\xC2\x80\xC2\x9B"
                     "2J\xC2\x9D\xC2\x9F",
                     "  2J  "},
        TerminalCase{"BesideC1", "\xC2\xA0\xC2\xA9", "\xC2\xA0\xC2\xA9"},
        TerminalCase{"StrayBytes",
                     "a\x9B"
                     "b\xFF",
                     "a" + kReplacement + "b" + kReplacement},
        TerminalCase{"OverlongEscape", "\xC0\x9B\xE0\x80\x9B",
                     kReplacement + kReplacement + kReplacement + kReplacement + kReplacement},
        TerminalCase{"Surrogate", "\xED\xA0\x80", kReplacement + kReplacement + kReplacement},
        TerminalCase{"CutAtTheEnd", "ok\xE7\xA8", "ok" + kReplacement + kReplacement},
        TerminalCase{"FourBytes", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        TerminalCase{"Empty", "", ""}),
    test::CaseName());

TEST(TerminalText, LineEndsCanBecomeSpacesToo) {
    // With LineEnds::ToSpaces, CR and LF each become a space, so CR LF gives two spaces; the tab
    // still stays.
    EXPECT_EQ(TerminalSafeUtf8("a\r\nb\nc\td", LineEnds::ToSpaces), "a  b c\td");
}

// 周 (D6 DC) and 乚 (81 5D) stay; the controls become spaces, a stray lead byte '?'.
TEST(TerminalText, GbkKeepsItsCharacters) {
    // A lone lead byte at the very end has no trail, so it becomes '?' rather than a space.
    EXPECT_EQ(TerminalSafeGbk("\xD6\xDC\x1B[2J\x81\x5D\x07\x81"), "\xD6\xDC [2J\x81\x5D ?");
}

// A progress line fitted to a narrow terminal: Chinese takes two columns, a cut never
// splits a character.
TEST(TerminalText, CountsAndCutsColumnsAsATerminalDrawsThem) {
    struct Case {
        std::string text;
        std::size_t columns;
        std::size_t cutTo;
        std::string cut;
    };
    const Case cases[] = {
        {"abc", 3, 2, "ab"},
        {"歌曲 1/2", 8, 3, "歌"},
        {"歌曲 1/2", 8, 4, "歌曲"},
        {"e\xCC\x81x", 2, 1, "e\xCC\x81"},  // a combining accent takes no column
        {"\xFF"
         "ab",
         3, 2,
         "\xFF"
         "a"},                 // a stray byte is drawn as one replacement
        {"ａｂ", 4, 3, "ａ"},  // fullwidth forms
    };
    // Besides the cut to cutTo, each text must come back whole when cut to its own full column
    // count.
    for (const Case& c : cases) {
        EXPECT_EQ(TerminalColumnsOf(c.text), c.columns) << c.text;
        EXPECT_EQ(CutToTerminalColumns(c.text, c.cutTo), c.cut) << c.text;
        EXPECT_EQ(CutToTerminalColumns(c.text, c.columns), c.text) << c.text;
    }
}

}  // namespace
}  // namespace kavuro
