// How kavuro-list ends when signals come or its readers go: the POSIX half of its tests.
// Whatever ends it, short of SIGKILL, leaves no temporary file and the old list as it
// was, and an interruption is honoured within a second even while standard output is
// blocked.
#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "kavuro_list_fixture.h"
#include "support/case_name.h"
#include "support/song_bytes.h"

namespace kavuro {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kStalls = "99999";    // the answer stops after a few bytes
constexpr std::string_view kLongList = "55555";  // more than a pipe holds

enum class Reader { Reads, Stalls, Gone };

struct EndingCase {
    std::string name;
    std::string number;  // fetched after 11111
    bool toFile;         // -o list.txt, which holds "old"
    int signal;          // sent once the run is where the case wants it; 0 for none
    Reader output;
    bool errorReaderGone;
    int exitCode;
    std::string errorEnd;  // how standard error ends
    std::string fileAfter = "old";
    std::string waitFor = {};  // on standard error, before the signal
    friend void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }
};

class EndingTest : public KavuroListTest, public testing::WithParamInterface<EndingCase> {
protected:
    void SetUp() override {
        KavuroListTest::SetUp();
        test::ScriptedAnswer stalling = test::Status(200, test::PlaylistAnswer(test::ThreeSongs()));
        stalling.stallAfter = 10;
        server.SetAnswer(std::string(kPlaylistTarget) + std::string(kStalls), stalling);
        std::vector<test::Song> songs(20000, {"singer", "name", "http://music.example/long.mp3"});
        server.SetAnswer(std::string(kPlaylistTarget) + std::string(kLongList),
                         test::Status(200, test::PlaylistAnswer(songs)));
    }
};

TEST_P(EndingTest, EndsAsPromisedAndLeavesNoTemporaryFile) {
    const EndingCase& c = GetParam();
    const fs::path path = folder / "list.txt";
    std::vector<std::string> arguments{"--host", Host()};
    if (c.toFile) {
        std::ofstream(path) << "old";
        arguments.insert(arguments.end(), {"-o", path.string()});
    }
    arguments.insert(arguments.end(), {"11111", c.number});
    ChildProcess child(KAVURO_LIST, arguments);
    if (c.output == Reader::Gone) {
        child.CloseOutput();
    } else if (c.output == Reader::Stalls) {
        child.LeaveOutputUnread();
    }
    if (c.errorReaderGone) {
        child.CloseError();
    }
    // A batch whose first songs find no reader may end before the second number is sent.
    ASSERT_TRUE(server.WaitForRequests(c.output == Reader::Gone ? 1 : 2, std::chrono::seconds(30)));
    if (!c.waitFor.empty()) {
        ASSERT_TRUE(child.WaitForError(c.waitFor, std::chrono::seconds(30)));
    }
    if (c.output == Reader::Stalls) {
        // Once the last status is out its songs go to standard output, and the pipe fills.
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    const Clock::time_point signalled = Clock::now();
    if (c.signal != 0) {
        child.Signal(c.signal);
    }
    const ChildResult result = child.Wait();
    if (c.signal != 0) {
        EXPECT_LT(Clock::now() - signalled, std::chrono::milliseconds(1500));
    }
    EXPECT_EQ(result.exitCode, c.exitCode) << "signal " << result.signal;
    EXPECT_TRUE(result.err.ends_with(c.errorEnd)) << result.err;
    if (c.toFile) {
        EXPECT_EQ(Read(path), c.fileAfter);
        EXPECT_EQ(Names(), std::vector<std::string>{"list.txt"});
    } else {
        EXPECT_TRUE(Names().empty());
    }
}

const std::string kInterrupted = "kavuro-list: interrupted, nothing written\n";

INSTANTIATE_TEST_SUITE_P(
    Endings, EndingTest,
    testing::Values(
        EndingCase{"InterruptWhileFetching", std::string(kStalls), true, SIGINT, Reader::Reads,
                   false, 130, "[1/2] QQ:11111" + kListed + "3\n" + kInterrupted, "old",
                   "[1/2] QQ:11111" + kListed + "3\n"},
        EndingCase{"TerminateWhileFetching", std::string(kStalls), true, SIGTERM, Reader::Reads,
                   false, 143, kInterrupted},
        EndingCase{"TerminalClosedWhileFetching", std::string(kStalls), true, SIGHUP, Reader::Reads,
                   false, 129, kInterrupted},
        EndingCase{"QuitWhileFetching", std::string(kStalls), true, SIGQUIT, Reader::Reads, false,
                   131, kInterrupted},
        // A slow build may still be gathering the rows: its "interrupted" ends as well.
        EndingCase{"InterruptWhileOutputIsBlocked", std::string(kLongList), false, SIGINT,
                   Reader::Stalls, false, 130, "", "old", "[2/2] QQ:55555" + kListed + "20000\n"},
        EndingCase{"ErrorReaderGoneTheListIsStillWritten", "22222", true, 0, Reader::Reads, true, 0,
                   "", "稻香-周杰伦\n红豆-王菲乚\n一路向北-\nn-s\n"},
        // The first number's songs already find no reader: the batch ends there.
        EndingCase{"OutputReaderGoneEndsQuietly", std::string(kLongList), false, 0, Reader::Gone,
                   false, 141, "[1/2] QQ:11111" + kListed + "3\n"}),
    test::CaseName());

// A reader on the pipe tells on standard error when the first line arrives: the first
// number's songs must come while a later number's answer is still held back.
TEST_F(KavuroListTest, StandardOutputHasEachNumberAsSoonAsItIsListed) {
    test::ScriptedAnswer slow = test::Status(200, test::PlaylistAnswer({{"s", "n", "http://x/4"}}));
    slow.replyDelay = std::chrono::seconds(4);
    server.SetAnswer(std::string(kPlaylistTarget) + "77777", slow);
    ChildProcess child("/bin/sh", {"-c", std::string(KAVURO_LIST) + " --host " + Host() +
                                             " 11111 77777 | { IFS= read -r first; echo "
                                             "\"first: $first\" >&2; cat; }"});
    ASSERT_TRUE(child.WaitForError("first: 稻香-周杰伦\n", std::chrono::seconds(3)));
    EXPECT_FALSE(server.WaitForRepliedHeads(2, std::chrono::milliseconds(0)));
    const ChildResult result = child.Wait();
    EXPECT_EQ(result.out, "红豆-王菲乚\n一路向北-\nn-s\n");
    EXPECT_EQ(result.exitCode, 0);
}

// Ctrl+C while a number waits to be asked again ends the run at once; standard output
// keeps what was written and says so.
TEST_F(KavuroListTest, AnInterruptEndsABackOffAtOnce) {
    server.SetAnswer(std::string(kPlaylistTarget) + "50300", test::Status(503));
    const fs::path failed = folder / "failed.txt";
    ChildProcess child(KAVURO_LIST, {"--host", Host(), "-j", "1", "--retries", "5", "--failed",
                                     failed.string(), "11111", "50300"});
    ASSERT_TRUE(server.WaitForRepliedHeads(2, std::chrono::seconds(10)));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const Clock::time_point signalled = Clock::now();
    child.Signal(SIGINT);
    const ChildResult result = child.Wait();
    EXPECT_LT(Clock::now() - signalled, std::chrono::milliseconds(500));
    EXPECT_EQ(result.exitCode, 130);
    EXPECT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(result.out, "稻香-周杰伦\n红豆-王菲乚\n一路向北-\n");
    EXPECT_TRUE(result.err.ends_with(
        "kavuro-list: interrupted, standard output holds the numbers listed before\n"))
        << result.err;
    EXPECT_FALSE(fs::exists(failed));
    EXPECT_TRUE(Names().empty());
}

// Ctrl+C in the middle of a song leaves its .part, which the next run resumes with a
// range.
TEST_F(KavuroListTest, AnInterruptedDownloadResumesWhereItStopped) {
    const std::string body = test::Mp3Bytes(40'000);
    server.SetAnswer(
        std::string(kPlaylistTarget) + "55555",
        test::Status(200, test::PlaylistAnswer({{"s", "n", server.Address("/a.mp3")}})));
    // With its ETag: the run after resumes only this very song.
    test::ScriptedAnswer slow = test::Status(200, body);
    slow.fields = {"ETag: \"a1\""};
    slow.chunkBytes = 10'000;
    slow.chunkDelay = std::chrono::milliseconds(2'000);
    server.SetAnswer("/a.mp3", slow);
    const fs::path songs = folder / "songs";
    const fs::path part = songs / "001 n-s.part";
    ChildProcess child(KAVURO_LIST, {"--host", Host(), "--download", songs.string(), "55555"});
    for (int i = 0; i < 100 && (!fs::exists(part) || fs::file_size(part) == 0); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const Clock::time_point signalled = Clock::now();
    child.Signal(SIGINT);
    const ChildResult interrupted = child.Wait();
    EXPECT_LT(Clock::now() - signalled, std::chrono::milliseconds(500));
    EXPECT_EQ(interrupted.exitCode, 130);
    EXPECT_THAT(interrupted.err, testing::HasSubstr("run the same command again to resume"));
    ASSERT_TRUE(fs::exists(part));
    const std::uintmax_t kept = fs::file_size(part);
    ASSERT_GT(kept, 0u);

    test::ScriptedAnswer rest = test::Status(206, body.substr(kept));
    rest.statusLine = "HTTP/1.0 206 Partial Content";
    rest.fields = {"ETag: \"a1\"", "Content-Range: bytes " + std::to_string(kept) + "-39999/40000"};
    server.SetAnswer("/a.mp3", rest);
    const ChildResult resumed = Run({"--download", songs.string(), "55555"});
    EXPECT_EQ(resumed.exitCode, 0) << resumed.err;
    EXPECT_THAT(server.Requests().back(),
                testing::HasSubstr("Range: bytes=" + std::to_string(kept) + "-\r\n"));
    EXPECT_THAT(server.Requests().back(), testing::HasSubstr("If-Range: \"a1\"\r\n"));
    EXPECT_EQ(test::AudioOf(test::ReadWholeFile(songs / "001 n-s.mp3")), test::AudioOf(body));
    EXPECT_FALSE(fs::exists(part));
}

}  // namespace
}  // namespace kavuro
