// kavuro-list on a batch: numbers fetched side by side and written in the order given,
// answers that may come right asked again, and what failed handed back.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "kavuro_list_fixture.h"
#include "support/case_name.h"

namespace kavuro {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string Target(std::string_view number) {
    return std::string(kPlaylistTarget) + std::string(number);
}

test::ScriptedAnswer Slow(std::vector<test::Song> songs, std::chrono::milliseconds delay) {
    test::ScriptedAnswer answer = test::Status(200, test::PlaylistAnswer(songs));
    answer.replyDelay = delay;
    return answer;
}

// Every request is in before the first answer goes out, and the slowest number, asked
// first, is still written first.
TEST_F(KavuroListTest, JobsAskSideBySideAndWriteInTheOrderGiven) {
    server.SetAnswer(Target("70001"), Slow({{"s", "a", "http://x/a"}}, 1500ms));
    server.SetAnswer(Target("70002"), Slow({{"s", "b", "http://x/b"}}, 600ms));
    server.SetAnswer(Target("70003"), Slow({{"s", "c", "http://x/c"}}, 600ms));
    server.SetAnswer(Target("70004"), Slow({{"s", "d", "http://x/d"}}, 600ms));
    test::InProcessRun child({"--host", Host(), "-j", "4", "70001", "70002", "70003", "70004"});
    ASSERT_TRUE(server.WaitForRequests(4, 10s));
    EXPECT_FALSE(server.WaitForRepliedHeads(1, 0ms));
    const ChildResult result = child.Wait();
    EXPECT_EQ(result.out, "a-s\nb-s\nc-s\nd-s\n");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.err.starts_with("[1/4] QQ:70001")) << result.err;
    EXPECT_TRUE(result.err.ends_with("[4/4] QQ:70004" + kListed + "1\nlisted 4 of 4, 0 failed\n"))
        << result.err;
}

struct RetryCase {
    std::string name;
    test::ScriptedAnswer first;
    std::size_t requests;                  // how many the number gets
    std::chrono::milliseconds leastTaken;  // the back-off the run waits at least
    std::string err;
    int exitCode;
    friend void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }
};

test::ScriptedAnswer WithRetryAfter(int status, std::string seconds) {
    test::ScriptedAnswer answer = test::Status(status, "busy");
    answer.fields.push_back("Retry-After: " + seconds);
    return answer;
}

test::ScriptedAnswer CutShort() {
    test::ScriptedAnswer answer = test::Status(200, test::PlaylistAnswer(test::ThreeSongs()));
    answer.closeAfter = answer.HeadSize() + 20;
    return answer;
}

class RetryTest : public KavuroListTest, public testing::WithParamInterface<RetryCase> {};

// The first answer is played once; a second request, if any, is answered with the songs.
TEST_P(RetryTest, AsksAgainOnlyWhatMayComeRight) {
    const RetryCase& c = GetParam();
    server.SetAnswer(Target("80001"), c.first);
    const Clock::time_point start = Clock::now();
    test::InProcessRun child({"--host", Host(), "80001"});
    ASSERT_TRUE(server.WaitForRepliedHeads(1, 10s));
    server.SetAnswer(Target("80001"), test::Status(200, test::PlaylistAnswer(test::ThreeSongs())));
    const ChildResult result = child.Wait();
    EXPECT_EQ(server.Requests().size(), c.requests);
    EXPECT_GE(Clock::now() - start, c.leastTaken);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.exitCode, c.exitCode);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RetryTest,
    testing::Values(RetryCase{"ServiceUnavailableThenSongs", test::Status(503), 2, 1s,
                              "QQ:80001" + kListed + "3 (2 tries)\n", 0},
                    RetryCase{"TooManyRequestsWaitsAsAsked", WithRetryAfter(429, "2"), 2, 2s,
                              "QQ:80001" + kListed + "3 (2 tries)\n", 0},
                    RetryCase{"CutShortThenWhole", CutShort(), 2, 1s,
                              "QQ:80001" + kListed + "3 (2 tries)\n", 0},
                    RetryCase{"NotFoundIsFinal", test::Status(404), 1, 0s,
                              "QQ:80001 failed: the server answered 404\n", 1}),
    test::CaseName());

TEST_F(KavuroListTest, GivesUpAfterTheRetriesAndSaysHowManyTries) {
    server.SetAnswer(Target("50300"), test::Status(503));
    const Clock::time_point start = Clock::now();
    const ChildResult result = Run({"--retries", "2", "50300"});
    EXPECT_GE(Clock::now() - start, 3s);  // 1 s, then 2 s
    EXPECT_EQ(server.Requests().size(), 3u);
    EXPECT_EQ(result.err, "QQ:50300 failed: the server answered 503 (3 tries)\n");
    EXPECT_EQ(result.exitCode, 1);
}

// What failed is ready to be fed back; what is no QQ number would fail again, so it is
// not in it.
TEST_F(KavuroListTest, TheFailedFileListsTheNumbersThatFailed) {
    const std::filesystem::path failed = folder / "failed.txt";
    const ChildResult result = Run(
        {"--retries", "0", "--failed", failed.string(), "11111", "40404", "abc", "22222", "40404"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(Read(failed), "40404\n40404\n");
    EXPECT_TRUE(result.err.ends_with("\nlisted 2 of 5, 3 failed\n")) << result.err;
    EXPECT_EQ(result.out, "稻香-周杰伦\n红豆-王菲乚\n一路向北-\nn-s\n");

    const ChildResult clean = Run({"--failed", failed.string(), "11111"});
    EXPECT_EQ(clean.exitCode, 0);
    EXPECT_EQ(Read(failed), "");
}

// csv keeps one header and m3u8 one #EXTM3U however many numbers stream.
TEST_F(KavuroListTest, AStreamedBatchIsOneFile) {
    const ChildResult csv = Run({"-f", "csv", "22222", "40404", "22222"});
    EXPECT_EQ(csv.out,
              "\xEF\xBB\xBFQQ,歌曲名/歌手,歌曲名,歌手,歌曲地址\r\n22222,n-s,n,s,http://x/4\r\n"
              "22222,n-s,n,s,http://x/4\r\n");
    const ChildResult m3u8 = Run({"-f", "m3u8", "22222", "22222"});
    EXPECT_EQ(m3u8.out, "#EXTM3U\n#EXTINF:-1,s - n\nhttp://x/4\n#EXTINF:-1,s - n\nhttp://x/4\n");
}

}  // namespace
}  // namespace kavuro
