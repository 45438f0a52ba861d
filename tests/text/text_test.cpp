/*
 * Tests the byte-string helpers: length, joining, comparison, trimming, ASCII lowering, UTF-8
 * character length, byte-count and integer formatting, and substring search. Many cases mix ASCII
 * with double-byte GBK, where a high lead byte takes the byte after it as its trail, so trimming
 * and searching must treat the pair as one character and never match or cut at its second byte.
 * Parameterised cases print by their name, or as the two compared strings, so a failure says which
 * case broke.
 */
#include "text/text.h"

#include <gtest/gtest.h>

#include "support/case_name.h"

#include <climits>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace kavuro {
namespace {

// Counts bytes, so each double-byte character adds two.
TEST(TextLength, CountsBytesNotCharacters) {
    EXPECT_EQ(TextLength(""), 0);
    EXPECT_EQ(TextLength("abc"), 3);
    EXPECT_EQ(TextLength("\xB8\xE8\xC7\xFA"), 4);  // two GBK characters
}

// Parts may mix literals and Text values; empty parts add nothing, and the parts appear in the
// result in argument order.
TEST(ConcatTexts, JoinsTwoToFivePartsInOrder) {
    EXPECT_EQ(ConcatTexts(Text(), Text()), "");
    EXPECT_EQ(ConcatTexts("QQ:", Text("123")), "QQ:123");
    EXPECT_EQ(ConcatTexts("a", "", "b", Text("c"), "de"), "abcde");
}

struct CompareCase {
    std::string a;
    std::string b;
    int expected;
    // Prints both strings escaped, because many cases hold high bytes that would not read as text.
    friend void PrintTo(const CompareCase& c, std::ostream* os) {
        *os << testing::PrintToString(c.a) << " vs " << testing::PrintToString(c.b);
    }
};

class CompareTextsTest : public testing::TestWithParam<CompareCase> {};

// Per these cases the result is -1, 0 or 1; a high byte sorts after any ASCII byte because bytes
// compare as unsigned, and a string that is a prefix of the other sorts first.
TEST_P(CompareTextsTest, OrdersBytesAsUnsigned) {
    EXPECT_EQ(CompareTexts(GetParam().a, GetParam().b), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CompareTextsTest,
                         testing::Values(CompareCase{"", "", 0}, CompareCase{"a", "", 1},
                                         CompareCase{"", "a", -1}, CompareCase{"ab", "abc", -1},
                                         CompareCase{"abc", "ab", 1}, CompareCase{"abc", "abc", 0},
                                         CompareCase{"\xB0\xA1", "a", 1},
                                         CompareCase{"a", "\xB0\xA1", -1},
                                         CompareCase{"\xB0\xA1", "\xB0\xA2", -1}));

struct TrimCase {
    const char* name;
    std::string input;
    std::string expected;
    friend void PrintTo(const TrimCase& c, std::ostream* os) { *os << c.name; }
};

class TrimBothEndsTest : public testing::TestWithParam<TrimCase> {};

TEST_P(TrimBothEndsTest, CutsOnlySpacesAtCharacterBoundaries) {
    const std::string input = GetParam().input;
    EXPECT_EQ(TrimBothEnds(input), GetParam().expected);
    // The input is a local copy checked again afterwards, which shows that TrimBothEnds leaves its
    // argument as it was.
    EXPECT_EQ(input, GetParam().input);
}

// Spaces and the two-byte full-width space go from both ends, with the text read character by
// character from its start: a lead byte always takes the next byte as its trail, even a space or
// A1, so such a pair is never a space. A lone lead byte at the very end is dropped, but the space
// before it then stays (ab, space and a lone lead give "ab "). Tab and line feed stay.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrimBothEndsTest,
    testing::Values(TrimCase{"AsciiSpaces", "  12345 ", "12345"},
                    TrimCase{"FullWidthSpaces",
                             "\xA1\xA1"
                             "12345\xA1\xA1",
                             "12345"},
                    TrimCase{"MixedSpaces", " \xA1\xA1 1 2\xA1\xA1  \xA1\xA1", "1 2"},
                    TrimCase{"OnlySpaces", "  \xA1\xA1 ", ""}, TrimCase{"Empty", "", ""},
                    TrimCase{"TabAndLineFeedStay", "\t12345\n", "\t12345\n"},
                    TrimCase{"LoneLeadByteCutSpaceStays", "ab \xB0", "ab "},
                    TrimCase{"LeadByteWithSpaceTrailIsOneCharacter", "\xB0 ", "\xB0 "},
                    TrimCase{"TrailByteA1IsNoSpace", "\xB0\xA1\xA1", "\xB0\xA1"},
                    TrimCase{"SecondByteA1ThenSpace", "x\xC4\xA1 ", "x\xC4\xA1"},
                    TrimCase{"InnerSpacesStay", " a  b ", "a  b"},
                    TrimCase{"LoneA1AtEndIsCut", "12\xA1", "12"},
                    TrimCase{"OnlyLoneLeadByte", "  \xB0", ""}),
    test::CaseName());

TEST(AsciiLowerCase, LowersOnlyAToZ) {
    EXPECT_EQ(AsciiLowerCase("Audio/MPEG; X"), "audio/mpeg; x");
    EXPECT_EQ(AsciiLowerCase("MP3 歌曲.ÄB"), "mp3 歌曲.Äb");  // UTF-8 bytes are never A-Z
    EXPECT_EQ(AsciiLowerCase(""), "");
}

// Gives the byte count of the well-formed UTF-8 character at the start of the text, 0 when the
// text is empty or that character is ill-formed; only the first character counts, so "\xc3\xa4x"
// gives 2.
TEST(Utf8CharacterBytes, TakesOnlyWellFormedCharacters) {
    const std::pair<std::string_view, std::size_t> cases[] = {
        {"a", 1},
        {"\x7f", 1},
        {"\xc3\xa4x", 2},         // ä
        {"\xe4\xb8\xad", 3},      // 中
        {"\xf0\x9f\x98\x80", 4},  // 😀
        {"\xf4\x8f\xbf\xbf", 4},  // U+10FFFF
        {"", 0},
        {"\x80", 0},              // a continuation byte alone
        {"\xe4\xb8", 0},          // cut short
        {"\xe4\x41\xad", 0},      // not a continuation
        {"\xc0\xaf", 0},          // overlong '/'
        {"\xe0\x80\xaf", 0},      // overlong '/'
        {"\xed\xa0\x80", 0},      // a surrogate
        {"\xf4\x90\x80\x80", 0},  // past U+10FFFF
        {"\xf8\x88\x80\x80\x80", 0},
    };
    for (const auto& [text, bytes] : cases) {
        // PrintToString shows the bytes escaped in the failure message.
        EXPECT_EQ(Utf8CharacterBytes(text), bytes) << ::testing::PrintToString(std::string(text));
    }
}

// Units step by 1024, TB being the largest. Below 10 of a unit one decimal shows, and from 10 on
// only whole numbers, judged after rounding: 9.97 KB rounds to 10 and shows as 10 KB. Likewise a
// value that would round to 1024 of a unit shows as 1.0 of the next, so 1024 KB never appears.
// Below 1024 whole bytes show, and a negative count shows 0 B.
TEST(ByteCountText, ReadsAsPeopleCountBytes) {
    const std::pair<double, const char*> cases[] = {
        {0, "0 B"},
        {-5, "0 B"},  // a rate from a clock that stepped back
        {512, "512 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {10.2 * 1024, "10 KB"},
        {9.97 * 1024, "10 KB"},          // rounded up, never "10.0 KB"
        {1024.0 * 1024 - 10, "1.0 MB"},  // never "1024 KB"
        {3.0 * 1024 * 1024, "3.0 MB"},
        {200.0 * 1024 * 1024, "200 MB"},
        {1.25 * 1024 * 1024 * 1024, "1.2 GB"},
        {5000.0 * 1024 * 1024 * 1024 * 1024, "5000 TB"},
    };
    for (const auto& [bytes, shown] : cases) {
        EXPECT_EQ(ByteCountText(bytes), shown) << bytes;
    }
}

TEST(IntegerToText, WritesSignedDecimal) {
    EXPECT_EQ(IntegerToText(0), "0");
    EXPECT_EQ(IntegerToText(3), "3");
    EXPECT_EQ(IntegerToText(-15), "-15");
    EXPECT_EQ(IntegerToText(10000), "10000");
    // INT32_MIN has no positive int32 counterpart, so both extremes are checked on their own.
    EXPECT_EQ(IntegerToText(INT32_MAX), "2147483647");
    EXPECT_EQ(IntegerToText(INT32_MIN), "-2147483648");
}

// The bytes read as a C string: the text ends before the first zero byte, so a leading zero byte
// gives an empty text.
TEST(BytesToText, StopsAtTheFirstZeroByte) {
    EXPECT_EQ(BytesToText(std::string("ab\0c", 4)), "ab");
    EXPECT_EQ(BytesToText(std::string("\0abc", 4)), "");
    EXPECT_EQ(BytesToText(""), "");
    EXPECT_EQ(BytesToText("\xB8\xE8\xC7\xFA"), "\xB8\xE8\xC7\xFA");
}

struct FindCase {
    const char* name;
    std::string haystack;
    std::string needle;
    // An optional 1-based position to search from; nullopt searches from the first byte.
    std::optional<std::int32_t> start;
    bool ignoreCase;
    // The 1-based position of the match, or -1 when there is none.
    std::int32_t expected;
    friend void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }
};

class FindTextTest : public testing::TestWithParam<FindCase> {};

TEST_P(FindTextTest, FindsAtCharacterBoundaries) {
    const FindCase& c = GetParam();
    EXPECT_EQ(FindText(c.haystack, c.needle, c.start, c.ignoreCase), c.expected);
}

// Per these cases, a start of 0 or below counts as 1, and a start past the end finds nothing. An
// empty needle is found at 1 whenever the start lies within the text, and never in empty text.
// Matches begin only at character starts, so a byte that trails a lead byte is skipped, while the
// same byte standing alone is found. Ignoring case folds only A to Z.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindTextTest,
    testing::Values(FindCase{"First", "abcabc", "c", std::nullopt, false, 3},
                    FindCase{"FromFour", "abcabc", "c", 4, false, 6},
                    FindCase{"StartZero", "abcabc", "c", 0, false, 3},
                    FindCase{"StartNegative", "abcabc", "c", -5, false, 3},
                    FindCase{"StartSmallest", "abcabc", "c", INT32_MIN, false, 3},
                    FindCase{"StartPastEnd", "abcabc", "c", 7, false, -1},
                    FindCase{"EmptyNeedle", "abc", "", std::nullopt, false, 1},
                    FindCase{"EmptyNeedleStartThree", "abc", "", 3, false, 1},
                    FindCase{"EmptyNeedleStartFour", "abc", "", 4, false, -1},
                    FindCase{"EmptyHaystack", "", "", std::nullopt, false, -1},
                    FindCase{"CaseMatters", "ABC", "b", std::nullopt, false, -1},
                    FindCase{"IgnoreCase", "ABC", "b", std::nullopt, true, 2},
                    FindCase{"NeverAtSecondByte", "\xB0\xA1", "\xA1", std::nullopt, false, -1},
                    FindCase{"AfterDoubleByte", "\xB0\xA1\xA1", "\xA1", std::nullopt, false, 3},
                    FindCase{"DoubleByteNeedle", "a\xB0\xA1", "\xB0\xA1", std::nullopt, false, 2},
                    FindCase{"LoneLeadAtEnd", "ab\xB0", "\xB0", std::nullopt, false, 3},
                    FindCase{"NeedleLongerThanRest", "abc", "bcd", std::nullopt, false, -1},
                    FindCase{"IgnoreCaseFoldsOnlyAscii", "\xB0\xC1", "\xB0\xE1", std::nullopt, true,
                             -1}),
    test::CaseName());

}  // namespace
}  // namespace kavuro
