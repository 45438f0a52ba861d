// kavuro-list as a script meets it: a child process against the loopback playlist
// service, judged by its output, its standard error and its exit code.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kavuro_list_fixture.h"
#include "support/case_name.h"
#include "text/gbk.h"

namespace kavuro {
namespace {

namespace fs = std::filesystem;

// One title-singer line for each of the fixture's three songs. The third has no singer, so its
// line ends with the dash.
const std::string kThreeSongsTxt = "稻香-周杰伦\n红豆-王菲乚\n一路向北-\n";

// PrintTo prints only the case's name, so gtest shows that instead of dumping the vectors.
struct FormatCase {
    std::string name;
    std::vector<std::string> arguments;
    std::string out;
    friend void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }
};

class FormatTest : public KavuroListTest, public testing::WithParamInterface<FormatCase> {};

// A single number gets no [i/n] prefix, and its one status line ends with the song count: 3 for
// 11111, and 1 for 22222, the only other number these cases use.
TEST_P(FormatTest, WritesTheListInTheFormatAsked) {
    const ChildResult result = Run(GetParam().arguments);
    EXPECT_EQ(result.out, GetParam().out);
    EXPECT_EQ(result.err, "QQ:" + GetParam().arguments.back() + kListed +
                              (GetParam().arguments.back() == "11111" ? "3\n" : "1\n"));
    EXPECT_EQ(result.exitCode, 0);
}

// m3u8 writes "singer - title", or the title alone when there is no singer, and keeps & in
// addresses unescaped. m3u is the same list in GBK with CRLF line ends. CSV starts with a UTF-8
// byte order mark and uses CRLF. json adds a numbers array with each number's status, while jsonl
// writes only the songs, one object a line.
INSTANTIATE_TEST_SUITE_P(
    Formats, FormatTest,
    testing::Values(
        FormatCase{"TxtByDefault", {"11111"}, kThreeSongsTxt},
        FormatCase{"Txt", {"-f", "txt", "11111"}, kThreeSongsTxt},
        FormatCase{"M3u8",
                   {"--format=m3u8", "11111"},
                   "#EXTM3U\n#EXTINF:-1,周杰伦 - 稻香\nhttp://music.example/1.mp3\n"
                   "#EXTINF:-1,王菲乚 - 红豆\nhttp://music.example/2.wma?a=1&b=2\n"
                   "#EXTINF:-1,一路向北\nhttp://music.example/3.mp3\n"},
        // GBK, the list's bytes as they are, for players that read no UTF-8.
        FormatCase{"M3uInGbk",
                   {"-f", "m3u", "11111"},
                   Utf8ToGbk("#EXTM3U\r\n#EXTINF:-1,周杰伦 - 稻香\r\nhttp://music.example/1.mp3\r\n"
                             "#EXTINF:-1,王菲乚 - 红豆\r\nhttp://music.example/2.wma?a=1&b=2\r\n"
                             "#EXTINF:-1,一路向北\r\nhttp://music.example/3.mp3\r\n")},
        FormatCase{"Csv",
                   {"-f", "csv", "11111"},
                   "\xEF\xBB\xBFQQ,歌曲名/歌手,歌曲名,歌手,歌曲地址\r\n"
                   "11111,稻香-周杰伦,稻香,周杰伦,http://music.example/1.mp3\r\n"
                   "11111,红豆-王菲乚,红豆,王菲乚,http://music.example/2.wma?a=1&b=2\r\n"
                   "11111,一路向北-,一路向北,,http://music.example/3.mp3\r\n"},
        FormatCase{"Json",
                   {"-f", "json", "11111"},
                   "{\n  \"songs\": [\n"
                   "    {\"qq\": \"11111\", \"title\": \"稻香-周杰伦\", \"name\": \"稻香\", "
                   "\"singer\": \"周杰伦\", \"address\": \"http://music.example/1.mp3\"},\n"
                   "    {\"qq\": \"11111\", \"title\": \"红豆-王菲乚\", \"name\": \"红豆\", "
                   "\"singer\": \"王菲乚\", \"address\": \"http://music.example/2.wma?a=1&b=2\"},\n"
                   "    {\"qq\": \"11111\", \"title\": \"一路向北-\", \"name\": \"一路向北\", "
                   "\"singer\": \"\", \"address\": \"http://music.example/3.mp3\"}\n"
                   "  ],\n  \"numbers\": [\n"
                   "    {\"qq\": \"11111\", \"status\": \"QQ:11111获取完成!!空间音乐总数:3\", "
                   "\"declared\": 3, \"listed\": true}\n  ]\n}\n"},
        FormatCase{"JsonlOneSongALine",
                   {"-f", "jsonl", "22222"},
                   "{\"qq\": \"22222\", \"title\": \"n-s\", \"name\": \"n\", "
                   "\"singer\": \"s\", \"address\": \"http://x/4\"}\n"}),
    test::CaseName());

TEST_F(KavuroListTest, ABatchGoesOnPastAFailureAndSaysSoInItsExitCode) {
    // One job at a time asks in the order given.
    const ChildResult result = Run({"-j", "1", "11111", "40404", "22222"});
    EXPECT_EQ(result.out, kThreeSongsTxt + "n-s\n");
    EXPECT_EQ(result.err, "[1/3] QQ:11111" + kListed +
                              "3\n[2/3] QQ:40404 failed: the server answered 404\n[3/3] QQ:22222" +
                              kListed + "1\nlisted 2 of 3, 1 failed\n");
    EXPECT_EQ(result.exitCode, 1);
    const std::vector<std::string> requests = server.Requests();
    // Exactly three requests for three numbers, so the 404 was not asked again. The first request
    // is an HTTP/1.0 GET of the playlist path with the uin query.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].rfind("GET /fcg-bin/cgi_playlist_xml.fcg?uin=11111 HTTP/1.0\r\n", 0), 0u);
}

// A whole HTTP answer whose playlist stops inside the list.
TEST_F(KavuroListTest, APlaylistCutShortIsAFailure) {
    // The playlist is cut just before its closing tag but sent as a complete 200 answer, so the
    // failure is in reading the playlist, not in the transfer. --retries 0 keeps it to a single
    // try.
    const Text whole = test::PlaylistAnswer(test::ThreeSongs());
    server.SetAnswer(std::string(kPlaylistTarget) + "33333",
                     test::Status(200, whole.substr(0, whole.find("</playlist>"))));
    const ChildResult result = Run({"--retries", "0", "33333"});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "QQ:33333 failed: the answer is incomplete (incomplete: the playlist has no closing "
              "</playlist>)\n");
    EXPECT_EQ(result.exitCode, 1);
}

TEST_F(KavuroListTest, SaysWhenTheSongsReadAreNotTheSongsDeclared) {
    Text answer = test::PlaylistAnswer(test::ThreeSongs());
    // The 14 characters replaced are the whole "<![CDATA[3 ]]>": 9 for the opening, 2 for "3 " and
    // 3 for "]]>". This makes the declared count 50 while three songs are still read. The mismatch
    // is reported on stderr and as a reason in JSON, yet the number still counts as listed and the
    // exit code is 0.
    answer.replace(answer.find("<![CDATA[3 ]]>"), 14, "50");
    server.SetAnswer(std::string(kPlaylistTarget) + "44444", test::Status(200, answer));
    const ChildResult result = Run({"-f", "json", "44444"});
    EXPECT_EQ(result.err, "QQ:44444" + kListed + "3 (declared 50, read 3)\n");
    EXPECT_NE(result.out.find("\"status\": \"QQ:44444" + kDone +
                              "3\", \"declared\": 50, \"listed\": true, \"reason\": \"declared "
                              "50, read 3\"}"),
              std::string::npos);
    EXPECT_EQ(result.exitCode, 0);
}

TEST_F(KavuroListTest, M3u8LeavesOutSongsWithoutAPlayableAddressAndSaysSo) {
    // The first address is an m3u8 tag line and the second is empty, so only c is written. The
    // listed line still counts 3, and a separate warning counts the 2 left out.
    server.SetAnswer(std::string(kPlaylistTarget) + "55555",
                     test::Status(200, test::PlaylistAnswer({{"s", "a", "#EXT-X-ENDLIST"},
                                                             {"s", "b", ""},
                                                             {"s", "c", "http://x/c"}})));
    const ChildResult result = Run({"-f", "m3u8", "55555"});
    EXPECT_EQ(result.out, "#EXTM3U\n#EXTINF:-1,s - c\nhttp://x/c\n");
    EXPECT_EQ(result.err, "QQ:55555" + kListed +
                              "3\nkavuro-list: 2 song(s) without a playable address left out\n");
    EXPECT_EQ(result.exitCode, 0);
}

TEST_F(KavuroListTest, AnEmptyPlaylistCountsAsListed) {
    // The answer for 00000 lists no songs; an empty list still gets the #EXTM3U header and exit
    // code 0.
    const ChildResult result = Run({"-f", "m3u8", "00000"});
    EXPECT_EQ(result.out, "#EXTM3U\n");
    EXPECT_EQ(result.err, "QQ:00000" + kListed + "0\n");
    EXPECT_EQ(result.exitCode, 0);
}

TEST_F(KavuroListTest, AServiceThatCannotBeReachedFails) {
    // RefusingPort supplies a port that refuses connections. --retries 1 means two tries, which
    // the message's last words report. The system's reason in the middle can vary, so only the
    // start and the end are checked.
    test::RefusingPort refusing;
    test::InProcessRun child(
        {"--host", "127.0.0.1:" + std::to_string(refusing.Port()), "--retries", "1", "11111"});
    const ChildResult result = child.Wait();
    EXPECT_EQ(result.out, "");
    EXPECT_THAT(result.err, testing::StartsWith(
                                "QQ:11111 failed: cannot connect to the server (no answer from the "
                                "server: "));
    EXPECT_THAT(result.err, testing::EndsWith(", 2 tries)\n"));
    EXPECT_EQ(result.exitCode, 1);
}

TEST_F(KavuroListTest, NumbersComeFromStandardInputOneALine) {
    // Standard input gives two numbers: the CR before a newline is dropped, blank lines are
    // skipped, and the spaces around a number are trimmed. That makes a [1/2] and [2/2] batch.
    const ChildResult result = Run({"-f", "json"}, "11111\r\n\n  22222 \n");
    EXPECT_NE(result.out.find("\"qq\": \"22222\", \"status\""), std::string::npos);
    EXPECT_EQ(result.err, "[1/2] QQ:11111" + kListed + "3\n[2/2] QQ:22222" + kListed +
                              "1\nlisted 2 of 2, 0 failed\n");
    EXPECT_EQ(result.exitCode, 0);
}

TEST_F(KavuroListTest, WritesTheFileNamedAndItsExtensionPicksTheFormat) {
    // The file starts out holding "old", which the run replaces entirely. The .m3u8 ending chooses
    // the format without -f, and with -o nothing goes to stdout.
    const fs::path path = folder / "list.m3u8";
    std::ofstream(path) << "old";
    const ChildResult result = Run({"-o", path.string(), "22222"});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(Read(path), "#EXTM3U\n#EXTINF:-1,s - n\nhttp://x/4\n");
    // Names() holding just list.m3u8 shows that no other file was left beside it.
    EXPECT_EQ(Names(), std::vector<std::string>{"list.m3u8"});
}

struct UsageCase {
    std::string name;
    std::vector<std::string> arguments;
    std::string err;
    friend void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }
};

class UsageTest : public KavuroListTest, public testing::WithParamInterface<UsageCase> {};

// Every refusal ends with exit code 2, nothing on stdout and a single line on stderr, before any
// request is made or any file is written.
TEST_P(UsageTest, RefusesWithOneLineAndWritesNothing) {
    // FOLDER stands for the test's own folder.
    const auto inFolder = [&](std::string text) {
        // Only the first FOLDER is replaced, 6 being its length; each argument and each message
        // here holds at most one.
        if (const std::size_t at = text.find("FOLDER"); at != std::string::npos) {
            text.replace(at, 6, folder.string());
        }
        return text;
    };
    std::vector<std::string> arguments;
    for (const std::string& argument : GetParam().arguments) {
        arguments.push_back(inFolder(argument));
    }
    const ChildResult result = Run(arguments);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "kavuro-list: " + inFolder(GetParam().err) + "\n");
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(Names().empty());
}

// The limits checked are a job count of 1 to 64, a retry count of 0 to 10 and a port of 1 to
// 65535. With no numbers given, the numbers are read from standard input, which here holds none.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsageTest,
    testing::Values(
        UsageCase{
            "UnknownFormat",
            {"-f", "xml", "1"},
            "unknown format 'xml' (txt, csv, m3u8, m3u, json or jsonl) (see kavuro-list --help)"},
        // A format Kavuro does not write is no reason to write txt under its name.
        UsageCase{"UnknownExtension",
                  {"-o", "FOLDER/a.xlsx", "11111"},
                  "no format of Kavuro's ends like 'FOLDER/a.xlsx' (.txt, .csv, .m3u8, .m3u, .json "
                  "or .jsonl; or give -f) (see kavuro-list --help)"},
        UsageCase{"JobsOutOfRange",
                  {"-j", "0", "1"},
                  "unusable job count '0' (1 to 64) (see kavuro-list --help)"},
        UsageCase{"RetriesNotANumber",
                  {"--retries=x", "1"},
                  "unusable retry count 'x' (0 to 10) (see kavuro-list --help)"},
        UsageCase{"FailedFileInAMissingFolder",
                  {"--failed", "FOLDER/missing/failed.txt", "11111"},
                  "cannot write FOLDER/missing/failed.txt: No such file or directory"},
        UsageCase{"UnknownOption",
                  {"--colour", "1"},
                  "unknown option '--colour' (see kavuro-list --help)"},
        UsageCase{
            "MissingValue", {"1", "-o"}, "option '-o' needs a value (see kavuro-list --help)"},
        UsageCase{"BadHost",
                  {"--host", "a/b", "1"},
                  "unusable host 'a/b' (HOST or HOST:PORT) (see kavuro-list --help)"},
        UsageCase{"PortOutOfRange",
                  {"--host", "127.0.0.1:99999", "1"},
                  "unusable port in host '127.0.0.1:99999' (PORT is 1 to 65535) (see kavuro-list "
                  "--help)"},
        UsageCase{"OutputTwice",
                  {"-o", "FOLDER/a.txt", "-o", "FOLDER/b.txt", "1"},
                  "-o given twice: one output file a run (see kavuro-list --help)"},
        UsageCase{"NoNumberOnStandardInput", {}, "no QQ number given (see kavuro-list --help)"},
        UsageCase{
            "OutputIsAFolder", {"-o", "FOLDER", "11111"}, "cannot write FOLDER: Is a directory"},
        UsageCase{"MissingFolder",
                  {"-o", "FOLDER/missing/list.txt", "11111"},
                  "cannot write FOLDER/missing/list.txt: No such file or directory"}),
    test::CaseName());

// A regular file sits where the output's folder should be, so writing fails with Not a directory.
// The refusal comes before any request, and the file keeps its contents.
TEST_F(KavuroListTest, AnOutputUnderAFileIsRefusedBeforeAnyFetch) {
    std::ofstream(folder / "file") << "kept";
    const std::string path = (folder / "file" / "list.txt").string();
    const ChildResult result = Run({"-o", path, "11111"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, "kavuro-list: cannot write " + path + ": Not a directory\n");
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(Read(folder / "file"), "kept");
}

TEST_F(KavuroListTest, HelpAndVersion) {
    // -h and --help both write the usage to stdout and leave stderr empty.
    for (const char* help : {"-h", "--help"}) {
        const ChildResult result = Run({help});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(
            result.out.rfind("Usage: kavuro-list [-f txt|csv|m3u8|m3u|json|jsonl] [-o FILE]", 0),
            0u);
        EXPECT_THAT(result.out, testing::HasSubstr("[--check] [--download DIR] [NUMBER...]\n"));
        EXPECT_EQ(result.err, "");
    }
    // What both windows' "关于 Kavuro…" shows: the version, the licence, the libraries
    // inside with their versions and licences, and where the licences' texts are.
    const ChildResult version = Run({"--version"});
    // --version lists the libraries built in with their versions and licences, and like --help it
    // asks the server nothing.
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("kavuro-list 0.", 0), 0u) << version.out;
    EXPECT_THAT(version.out, testing::HasSubstr("\nCopyright 2026 Kavuro developers. All rights "
                                                "reserved"));
    EXPECT_THAT(version.out, testing::HasSubstr("\nLibraries inside:\n  libcurl 7."));
    EXPECT_THAT(version.out, testing::HasSubstr("\n    licence: curl\n  PCRE2 10."));
    EXPECT_THAT(version.out,
                testing::HasSubstr("\n    licence: BSD-3-Clause WITH PCRE2-exception\n"));
    EXPECT_THAT(version.out, testing::HasSubstr("The licences' texts are in "));
    EXPECT_TRUE(server.Requests().empty());
}

// Every fetch failing leaves the list that was there, rather than an empty one.
TEST_F(KavuroListTest, WhenNoNumberIsListedTheOutputFileStaysAsItWas) {
    const fs::path path = folder / "list.m3u8";
    // The file is written in binary so its bytes stay exactly as given, with no CRLF added on
    // Windows.
    std::ofstream(path, std::ios::binary) << "#EXTM3U\nold\n";
    // 40404 is answered 404 and abc is no QQ number, so nothing is listed and the exit code is 1.
    // The existing file is kept as it was rather than emptied.
    const ChildResult result = Run({"-o", path.string(), "40404", "abc"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.err, testing::EndsWith("kavuro-list: no number listed, " + path.string() +
                                              " left as it was\n"));
    EXPECT_EQ(Read(path), "#EXTM3U\nold\n");
    EXPECT_EQ(Names(), std::vector<std::string>{"list.m3u8"});

    // When nothing is listed, a file given with -o that did not exist is not created either.
    const ChildResult none = Run({"-o", (folder / "new.txt").string(), "40404"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(Names(), std::vector<std::string>{"list.m3u8"});
}

struct NumberCase {
    std::string name;
    std::string number;
    // The ESC byte is shown as ?, while invalid UTF-8 bytes are quoted as they came.
    std::string shown;  // as standard error quotes it
    friend void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }
};

class NotAQqNumberTest : public KavuroListTest, public testing::WithParamInterface<NumberCase> {};

// The number fails without a request, and the batch goes on to the next.
TEST_P(NotAQqNumberTest, FailsThatNumberAloneWithoutAskingTheService) {
#ifdef _WIN32
    // This case is skipped on Windows, because such an argument cannot reach the program there.
    if (GetParam().name == "InvalidUtf8") {
        GTEST_SKIP() << "Windows passes arguments as UTF-16, which holds no invalid UTF-8";
    }
#endif
    // The -- makes -12345 a number rather than an option.
    const ChildResult result = Run({"-f", "json", "--", GetParam().number, "22222"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "[1/2] '" + GetParam().shown +
                              "': not a QQ number (5 to 11 digits)\n[2/2] QQ:22222" + kListed +
                              "1\nlisted 1 of 2, 1 failed\n");
    EXPECT_NE(
        result.out.find("\"status\": \"not a QQ number (5 to 11 digits)\", \"listed\": false"),
        std::string::npos);
    // The single request made is the one for 22222, so the bad number never reached the server.
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_NE(server.Requests()[0].find("uin=22222 "), std::string::npos);
}

// Four and twelve digits fall just outside the 5 to 11 allowed, and the empty string is refused
// like any other bad number.
INSTANTIATE_TEST_SUITE_P(Numbers, NotAQqNumberTest,
                         testing::Values(NumberCase{"Letters", "abc", "abc"},
                                         NumberCase{"Prefixed", "QQ:12345", "QQ:12345"},
                                         NumberCase{"TwoInOne", "12345, 67890", "12345, 67890"},
                                         NumberCase{"Empty", "", ""},
                                         NumberCase{"Negative", "-12345", "-12345"},
                                         NumberCase{"FourDigits", "1234", "1234"},
                                         NumberCase{"TwelveDigits", "123456789012", "123456789012"},
                                         NumberCase{"ControlBytes", "123\x1b[2J45", "123?[2J45"},
                                         NumberCase{"InvalidUtf8",
                                                    "\xff\xfe"
                                                    "12345",
                                                    "\xff\xfe"
                                                    "12345"}),
                         test::CaseName());

}  // namespace
}  // namespace kavuro
