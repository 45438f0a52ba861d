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

// One language a run: the same failing number and songs on an English and on a Chinese
// locale, side by side. Only the list's own texts (the songs' names) are the same in both;
// libcurl's English stays out of the Chinese run.
TEST_F(KavuroListSongsProcessTest, EveryWordIsTheRunsLanguage) {
    const test::RefusingPort refusing;
    server.SetAnswer(
        std::string(kPlaylistTarget) + "77777",
        test::Status(200,
                     test::PlaylistAnswer({
                         {"s1", "gone", server.Address("/s/gone.mp3")},
                         {"s2", "login", server.Address("/s/login.mp3")},
                         {"s3", "away",
                          "http://127.0.0.1:" + std::to_string(refusing.Port()) + "/s/away.mp3"},
                     })));
    const auto run = [&](const std::string& into) {
        return RunProgram({"-q", "-j", "1", "--retries", "0", "--download", (songs / into).string(),
                           "40404", "77777"});
    };
    const ChildResult english = run("en");
    const ChildResult englishCheck = RunProgram({"--retries", "0", "--check", "77777"});
    if (!SpeakChinese()) {
        GTEST_SKIP() << "the system has no zh_CN.UTF-8 locale (locale-gen zh_CN.UTF-8)";
    }
    const ChildResult chinese = run("zh");
    const ChildResult chineseCheck = RunProgram({"--retries", "0", "--check", "77777"});
    EXPECT_EQ(english.exitCode, 1);
    EXPECT_EQ(chinese.exitCode, 1);
    EXPECT_THAT(english.err,
                testing::MatchesRegex("\\[1/2\\] QQ:40404 failed: the server answered 404\n"
                                      "\\[2/2\\] QQ:77777 listed, songs in all: 3\n"
                                      "1 gone-s1: dead \\(HTTP 404\\)\n"
                                      "2 login-s2: not a song \\(a web page or text\\)\n"
                                      "3 away-s3: failed \\(cannot connect: .*connect.*\\)\n"
                                      "saved 0, skipped 0, dead 2, failed 1\n"
                                      "listed 1 of 2, 1 failed\n"));
    EXPECT_EQ(chinese.err,
              "[1/2] QQ:40404获取失败!!服务器返回:404\n"
              "[2/2] QQ:77777获取完成!!空间音乐总数:3\n"
              "1 gone-s1：失效（服务器返回 404）\n"
              "2 login-s2：不是歌曲（网页或文本）\n"
              "3 away-s3：失败（无法连接）\n"
              "已保存 0 首，已跳过 0 首，失效 2 首，失败 1 首\n"
              "已列出 1 个（共 2 个），1 个失败\n");
    EXPECT_EQ(englishCheck.err,
              "QQ:77777 listed, songs in all: 3\nchecked: alive 0, dead 2, no answer 1\n");
    EXPECT_EQ(chineseCheck.err,
              "QQ:77777获取完成!!空间音乐总数:3\n已检查：可用 0 首，失效 2 首，无应答 1 首\n");
    // The file's columns are the same in both.
    EXPECT_EQ(englishCheck.out, chineseCheck.out);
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
