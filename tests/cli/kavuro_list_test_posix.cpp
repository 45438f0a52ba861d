// How kavuro-list ends when signals come or its readers go: the POSIX half of its tests.
// Whatever ends it, short of SIGKILL, leaves no temporary file and the old list as it
// was, and an interruption is honoured within a second even while standard output is
// blocked.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "kavuro_list_fixture.h"
#include "support/case_name.h"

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
    ASSERT_TRUE(server.WaitForRequests(2, std::chrono::seconds(30)));
    if (c.output == Reader::Stalls) {
        // Once the last status is out the list goes to standard output, and the pipe fills.
        ASSERT_TRUE(child.WaitForError(c.waitFor, std::chrono::seconds(30)));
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
                   false, 130, "[1/2] QQ:11111" + kDone + "3\n" + kInterrupted},
        EndingCase{"TerminateWhileFetching", std::string(kStalls), true, SIGTERM, Reader::Reads,
                   false, 143, kInterrupted},
        EndingCase{"TerminalClosedWhileFetching", std::string(kStalls), true, SIGHUP, Reader::Reads,
                   false, 129, kInterrupted},
        EndingCase{"QuitWhileFetching", std::string(kStalls), true, SIGQUIT, Reader::Reads, false,
                   131, kInterrupted},
        // A slow build may still be gathering the rows: its "interrupted" ends as well.
        EndingCase{"InterruptWhileOutputIsBlocked", std::string(kLongList), false, SIGINT,
                   Reader::Stalls, false, 130, "", "old", "[2/2] QQ:55555" + kDone + "20000\n"},
        EndingCase{"ErrorReaderGoneTheListIsStillWritten", "22222", true, 0, Reader::Reads, true, 0,
                   "", "稻香-周杰伦\n红豆-王菲乚\n一路向北-\nn-s\n"},
        EndingCase{"OutputReaderGoneEndsQuietly", std::string(kLongList), false, 0, Reader::Gone,
                   false, 141, "[2/2] QQ:55555" + kDone + "20000\n"}),
    test::CaseName());

}  // namespace
}  // namespace kavuro
