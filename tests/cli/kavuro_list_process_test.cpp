// kavuro-list as a process of its own, where that is what matters: its exit status, its
// words in the locale it is started in, and a terminal for its standard streams. (The
// endings by signal are kavuro_list_test_posix.cpp's; every other test runs it in the
// test's process.)
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kavuro_list_songs_fixture.h"
#include "support/case_name.h"
#include "text/terminal_text.h"

namespace kavuro {
namespace {

using testing::HasSubstr;

struct StatusCase {
    const char* name;
    std::vector<std::string> arguments;
    int exitCode;
    std::string out;
};

class ExitStatusTest : public KavuroListTest, public testing::WithParamInterface<StatusCase> {};

TEST_P(ExitStatusTest, TheProgramEndsWithItsStatus) {
    const ChildResult result = RunProgram(GetParam().arguments);
    EXPECT_EQ(result.exitCode, GetParam().exitCode) << result.err;
    EXPECT_EQ(result.out, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Endings, ExitStatusTest,
                         testing::Values(StatusCase{"Listed", {"22222"}, 0, "n-s\n"},
                                         StatusCase{"OneFailed", {"22222", "40404"}, 1, "n-s\n"},
                                         StatusCase{"Usage", {"--colour", "22222"}, 2, ""}),
                         test::CaseName());

// script(1) gives the program a terminal for standard output and error: neither a
// number given (refused, in its line) nor a song's name reaches it with its escape bytes.
TEST_F(KavuroListTest, OnATerminalNoControlByteIsWritten) {
#ifdef _WIN32
    GTEST_SKIP() << "script(1) is a POSIX tool, and Wine gives a test no console it can read";
#endif
    server.SetAnswer(
        std::string(kPlaylistTarget) + "66666",
        test::Status(200, test::PlaylistAnswer({{"s", "\x1B]0;owned\x07", "http://x/1"}})));
    ChildProcess child(
        "/usr/bin/script",
        {"-qec", std::string(KAVURO_LIST) + " --host " + Host() + " 66666 \"$(printf '\\033[2J')\"",
         "/dev/null"});
    const ChildResult result = child.Wait();
    EXPECT_EQ(result.exitCode, 1);  // the second is no QQ number
    EXPECT_EQ(result.out.find_first_of("\x1B\x07"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(" ]0;owned -s"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("[2J"), std::string::npos) << result.out;
}

// Its own words in the user's language, as Linux tools speak; the window's status texts
// are Chinese anyway.
TEST_F(KavuroListTest, OnAChineseLocaleItSpeaksChinese) {
    if (!SpeakChinese()) {
        GTEST_SKIP() << "the system has no zh_CN.UTF-8 locale (locale-gen zh_CN.UTF-8)";
    }
    const ChildResult help = RunProgram({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("用法: kavuro-list [-f txt|csv|m3u8|m3u|json|jsonl] [-o 文件]", 0), 0u)
        << help.out;
    EXPECT_THAT(help.out, testing::HasSubstr("\n歌曲本身：\n"));
    const ChildResult usage = RunProgram({"--colour", "11111"});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_EQ(usage.err, "kavuro-list: 未知选项“--colour”（参见 kavuro-list --help）\n");
    const ChildResult batch = RunProgram({"-q", "11111", "1"});
    EXPECT_THAT(batch.err, testing::HasSubstr("'1': 不是 QQ 号码（5 到 11 位数字）\n"));
    EXPECT_THAT(batch.err, testing::HasSubstr("已列出 1 个（共 2 个），1 个失败"));
    // The system's reason too is words, not the question marks of an untranslated charset.
    const ChildResult unwritable =
        RunProgram({"-o", (folder / "missing" / "list.txt").string(), "11111"});
    EXPECT_EQ(unwritable.exitCode, 2);
    EXPECT_THAT(unwritable.err, testing::HasSubstr("无法写入 "));
    EXPECT_EQ(unwritable.err.find("??"), std::string::npos) << unwritable.err;
}

using KavuroListSongsProcessTest = KavuroListSongsTest;

TEST_F(KavuroListSongsProcessTest, OnAChineseLocaleTheSongsAreReportedInChinese) {
    if (!SpeakChinese()) {
        GTEST_SKIP() << "the system has no zh_CN.UTF-8 locale (locale-gen zh_CN.UTF-8)";
    }
    const ChildResult download = RunProgram({"--download", songs.string(), "33333"});
    EXPECT_THAT(download.err, HasSubstr("2 gone-s2：失效（HTTP 404）\n"));
    EXPECT_THAT(download.err, HasSubstr("3 login-s3：不是歌曲（网页或文本）\n"));
    EXPECT_THAT(download.err, HasSubstr("已保存 2 首，已跳过 0 首，失效 2 首，失败 0 首\n"));
    const ChildResult check = RunProgram({"--check", "33333"});
    EXPECT_THAT(check.err, HasSubstr("已检查：可用 2 首，失效 2 首，无应答 0 首\n"));
}

// On a terminal narrower than the progress line, the bar gives way and the line is cut:
// nothing wraps.
TEST_F(KavuroListSongsProcessTest, ANarrowTerminalGetsALineThatFits) {
#ifdef _WIN32
    GTEST_SKIP() << "script(1) is a POSIX tool";
#endif
    test::ScriptedAnswer slow = Song(test::Mp3Bytes(8'000));
    slow.chunkBytes = 1'000;
    slow.chunkDelay = std::chrono::milliseconds(150);
    server.SetAnswer("/s/a.mp3", slow);
    ChildProcess child("/usr/bin/script",
                       {"-qec",
                        "stty cols 30; " + std::string(KAVURO_LIST) + " --host " + Host() +
                            " --download " + songs.string() + " 33333",
                        "/dev/null"});
    const ChildResult result = child.Wait();
    EXPECT_EQ(result.exitCode, 1) << result.out;
    bool drawn = false;
    std::size_t start = 0;
    for (std::size_t end = 0; end != std::string::npos; start = end + 1) {
        end = result.out.find_first_of("\r\n", start);
        const std::string piece = result.out.substr(start, end - start);
        drawn |= piece.find(" songs") != std::string::npos || piece.starts_with("[");
        // The song lines are the list's own: only the progress has to fit.
        if (piece.find(": dead") == std::string::npos && piece.find("QQ:") == std::string::npos &&
            piece.find("not a song") == std::string::npos &&
            piece.find("saved ") == std::string::npos) {
            EXPECT_LE(TerminalColumnsOf(piece), 29u) << piece;
        }
    }
    EXPECT_TRUE(drawn) << result.out;
}

}  // namespace
}  // namespace kavuro
