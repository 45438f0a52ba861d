// kavuro-list's command line as the parser reads it: every accepted spelling of an
// option, and the one-line reason for each refusal.
#include "cli/command_line.h"
#include "cli/cli_translation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/case_name.h"

namespace kavuro::cli {
namespace {

// One command line and what parsing it must give. Format is what -f gave and is nullopt in the
// cases without -f; output is empty when no -o was given; numbers keeps the remaining arguments in
// their order.
struct ParseCase {
    std::string name;
    std::vector<std::string> arguments;
    std::optional<ListFormat> format;
    std::string output;
    std::vector<std::string> numbers;
    std::string error;  // the expected refusal; empty when the line is usable
    friend void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }
};

// The cases below cover the spellings the parser accepts. Short values may stand apart or be
// joined; long values may stand apart or follow '='; a long name may be shortened to a unique
// start ("--form", "--out"). Short flags may be bundled, with the last one taking the rest of the
// bundle or the next argument as its value. "--" ends options, and a lone "-" is read as a number.
// "--h" fits both --help and --host and is refused as unknown.
class ParseTest : public testing::TestWithParam<ParseCase> {};

// A refused line is checked by its message alone; the options are compared only when no error is
// expected.
TEST_P(ParseTest, ReadsTheLineAsGiven) {
    const ParseCase& c = GetParam();
    const ParsedCommandLine parsed = ParseCommandLine(c.arguments);
    EXPECT_EQ(parsed.error, c.error);
    if (c.error.empty()) {
        EXPECT_EQ(parsed.options.format, c.format);
        // An absent -o leaves an empty path, which equals std::filesystem::path of the empty
        // string.
        EXPECT_EQ(parsed.options.outputPath, std::filesystem::path(c.output));
        EXPECT_EQ(parsed.options.numbers, c.numbers);
    }
}

constexpr auto kCsv = ListFormat::Csv;
constexpr auto kJson = ListFormat::Json;

// Refusals name the allowed range or list in brackets: jobs 1 to 64, retries 0 to 10 and ports 1
// to 65535, including after a bracketed IPv6 address. A value right after -o is taken as it
// stands, even "-f". A missing value in a bundle quotes the whole bundle "-hf", while an unknown
// letter quotes only its own "-x". Format names match without regard to case, and m3u and m3u8 are
// separate formats.
INSTANTIATE_TEST_SUITE_P(
    Spellings, ParseTest,
    testing::Values(
        ParseCase{"NumbersAlone", {"111", "222"}, {}, "", {"111", "222"}, ""},
        ParseCase{"ValueApart", {"-f", "csv", "-o", "a.txt", "1"}, kCsv, "a.txt", {"1"}, ""},
        ParseCase{"ValueJoined", {"-fcsv", "-oa.txt", "1"}, kCsv, "a.txt", {"1"}, ""},
        ParseCase{
            "LongValueApart", {"--format", "json", "--output", "o", "1"}, kJson, "o", {"1"}, ""},
        ParseCase{
            "LongValueAfterEquals", {"--format=json", "--output=o", "1"}, kJson, "o", {"1"}, ""},
        ParseCase{"LongNameBegun", {"--form", "csv", "--out=o", "1"}, kCsv, "o", {"1"}, ""},
        ParseCase{"OptionsAfterNumbers", {"1", "-f", "csv", "2"}, kCsv, "", {"1", "2"}, ""},
        ParseCase{"Bundled", {"-hfcsv", "1"}, kCsv, "", {"1"}, ""},
        ParseCase{"BundledValueNext", {"-hf", "json", "1"}, kJson, "", {"1"}, ""},
        ParseCase{"DoubleDashEndsOptions",
                  {"-f", "csv", "--", "-5", "--host"},
                  kCsv,
                  "",
                  {"-5", "--host"},
                  ""},
        ParseCase{"LoneDashIsANumber", {"-"}, {}, "", {"-"}, ""},
        ParseCase{"M3uIsItsOwnFormat", {"-f", "M3U", "1"}, ListFormat::M3u, "", {"1"}, ""},
        ParseCase{"ValueMayLookLikeAnOption", {"-o", "-f", "1"}, {}, "-f", {"1"}, ""},
        ParseCase{"UnknownFormat",
                  {"-f", "xml"},
                  {},
                  "",
                  {},
                  "unknown format 'xml' (txt, csv, m3u8, m3u, json or jsonl)"},
        ParseCase{"ExtensionOfNoFormat",
                  {"-o", "a.xlsx", "1"},
                  {},
                  "",
                  {},
                  "no format of Kavuro's ends like 'a.xlsx' (.txt, .csv, .m3u8, .m3u, .json or "
                  ".jsonl; or give -f)"},
        ParseCase{"FormatGivenDecidesOverTheExtension",
                  {"-o", "a.xlsx", "-f", "csv", "1"},
                  kCsv,
                  "a.xlsx",
                  {"1"},
                  ""},
        ParseCase{"NoJobs", {"-j0", "1"}, {}, "", {}, "unusable job count '0' (1 to 64)"},
        ParseCase{
            "TooManyJobs", {"--jobs=65", "1"}, {}, "", {}, "unusable job count '65' (1 to 64)"},
        ParseCase{"RetriesNegative",
                  {"--retries", "-1"},
                  {},
                  "",
                  {},
                  "unusable retry count '-1' (0 to 10)"},
        ParseCase{"EmptyOutput", {"--output="}, {}, "", {}, "-o needs a file name"},
        ParseCase{"UnknownLong", {"--colour", "1"}, {}, "", {}, "unknown option '--colour'"},
        ParseCase{"AmbiguousLong", {"--h", "1"}, {}, "", {}, "unknown option '--h'"},
        ParseCase{"ValueForAFlag", {"--help=yes"}, {}, "", {}, "unknown option '--help=yes'"},
        ParseCase{"UnknownShortInABundle", {"-hx", "1"}, {}, "", {}, "unknown option '-x'"},
        ParseCase{"MissingShortValue", {"1", "-o"}, {}, "", {}, "option '-o' needs a value"},
        ParseCase{"MissingValueInABundle", {"-hf"}, {}, "", {}, "option '-hf' needs a value"},
        ParseCase{"MissingLongValue", {"--format"}, {}, "", {}, "option '--format' needs a value"},
        ParseCase{
            "BadHost", {"--host", "a/b"}, {}, "", {}, "unusable host 'a/b' (HOST or HOST:PORT)"},
        ParseCase{"PortTooHigh",
                  {"--host=h:65536"},
                  {},
                  "",
                  {},
                  "unusable port in host 'h:65536' (PORT is 1 to 65535)"},
        ParseCase{"PortZero",
                  {"--host=h:0"},
                  {},
                  "",
                  {},
                  "unusable port in host 'h:0' (PORT is 1 to 65535)"},
        ParseCase{"PortNotANumber",
                  {"--host=h:http"},
                  {},
                  "",
                  {},
                  "unusable port in host 'h:http' (PORT is 1 to 65535)"},
        ParseCase{"BracketedAddressPort",
                  {"--host=[::1]:99999"},
                  {},
                  "",
                  {},
                  "unusable port in host '[::1]:99999' (PORT is 1 to 65535)"},
        ParseCase{"OutputTwice",
                  {"-o", "a", "--output=b"},
                  {},
                  "",
                  {},
                  "-o given twice: one output file a run"}),
    test::CaseName());

// -f decides; else the output's extension; else txt.
TEST(ChosenFormat, FromTheOptionTheExtensionOrTxt) {
    struct Case {
        std::vector<std::string> arguments;
        ListFormat format;
    };
    // -f wins even when the extension of -o names another format, and extensions match without
    // regard to case, as in list.M3U8. With neither, Txt is chosen.
    const Case cases[] = {
        {{"-o", "list.m3u", "1"}, ListFormat::M3u},
        {{"-o", "list.M3U8", "1"}, ListFormat::M3u8},
        {{"-o", "list.m3u", "-f", "csv", "1"}, ListFormat::Csv},
        {{"1"}, ListFormat::Txt},
    };
    for (const Case& c : cases) {
        const ParsedCommandLine parsed = ParseCommandLine(c.arguments);
        // ASSERT ends the test before ChosenFormat reads options from a refused parse.
        ASSERT_EQ(parsed.error, "") << c.arguments[1];
        EXPECT_EQ(ChosenFormat(parsed.options), c.format) << c.arguments[1];
    }
}

// Only 5 to 11 ASCII digits count, and leading zeros are allowed. A sign, a space, a newline, a
// letter, or a length of 4 or 12 is refused.
TEST(IsQqNumber, FiveToElevenDigits) {
    for (const char* number : {"10000", "12345678901", "00000"}) {
        EXPECT_TRUE(IsQqNumber(number)) << number;
    }
    for (const char* text : {"", "1234", "123456789012", "12a45", " 12345", "12345\n", "+12345"}) {
        EXPECT_FALSE(IsQqNumber(text)) << text;
    }
}

TEST(ParseCommandLine, FlagsAndTheDefaultHost) {
    // With no arguments, help and version stay off and a default host is filled in.
    const ParsedCommandLine plain = ParseCommandLine({});
    EXPECT_FALSE(plain.options.help);
    EXPECT_FALSE(plain.options.version);
    EXPECT_FALSE(plain.options.host.empty());
    // "--vers" is an unambiguous start of --version, and -h sets help.
    const ParsedCommandLine flags = ParseCommandLine({"--vers", "-h", "--host=127.0.0.1:8080"});
    EXPECT_TRUE(flags.options.help);
    EXPECT_TRUE(flags.options.version);
    EXPECT_EQ(flags.options.host, "127.0.0.1:8080");
    // The defaults are 4 jobs, 2 retries and not quiet.
    EXPECT_EQ(plain.options.jobs, 4u);
    EXPECT_EQ(plain.options.retries, 2);
    EXPECT_FALSE(plain.options.quiet);
    // "-qj16" bundles the -q flag with -j, whose value is the rest of the bundle, 16. --retries=0
    // is accepted as the bottom of its range.
    const ParsedCommandLine batch =
        ParseCommandLine({"-qj16", "--retries=0", "--failed", "f.txt", "1"});
    EXPECT_EQ(batch.error, "");
    EXPECT_TRUE(batch.options.quiet);
    EXPECT_EQ(batch.options.jobs, 16u);
    EXPECT_EQ(batch.options.retries, 0);
    EXPECT_EQ(batch.options.failedPath, std::filesystem::path("f.txt"));
    // A host may be a bracketed IPv6 address or a name, each with or without a port; 65535 is the
    // highest port taken.
    for (const char* host : {"[::1]:65535", "[::1]", "example.org", "example.org:1"}) {
        EXPECT_EQ(ParseCommandLine({"--host", host}).error, "") << host;
    }
}

}  // namespace
}  // namespace kavuro::cli

namespace kavuro::cli {
namespace {

// A translation may move the values around; a value is never read as a pattern.
TEST(Fill, PutsEachValueInItsPlaceOnce) {
    // Each %N is replaced by the Nth value, counting from 1.
    EXPECT_EQ(Fill("listed %1 of %2, %3 failed", {"1", "2", "1"}), "listed 1 of 2, 1 failed");
    // Here %2 comes before %1, and the full-width colon between them is copied unchanged.
    EXPECT_EQ(Fill("%2：%1", {"a", "b"}), "b：a");
    // The value "%2" lands in the text as written and is not replaced again with "x".
    EXPECT_EQ(Fill("'%1' %2", {"%2", "x"}), "'%2' x");
    // A % with no digit after it stays, and %3 stays as written when only one value is given.
    EXPECT_EQ(Fill("100% of %3 %", {"a"}), "100% of %3 %");
}

}  // namespace
}  // namespace kavuro::cli
