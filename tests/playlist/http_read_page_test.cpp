#include "playlist/http_read_page.h"

#include <gtest/gtest.h>

#include "support/case_name.h"
#include "support/loopback_http_server.h"

#include <barrier>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace kavuro {
namespace {

using namespace std::chrono_literals;
using test::LoopbackHttpServer;
using test::ScriptedAnswer;

constexpr char kUserAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
// Only catches a hang; the limits under test are far shorter.
constexpr auto kHang = 10s;

struct RequestHead {
    std::string line;
    std::multimap<std::string, std::string> fields;  // names lower-cased
};

RequestHead ParseHead(const std::string& head) {
    RequestHead parsed;
    std::size_t start = 0;
    for (std::size_t end; (end = head.find("\r\n", start)) != std::string::npos && end > start;
         start = end + 2) {
        const std::string line = head.substr(start, end - start);
        if (parsed.line.empty()) {
            parsed.line = line;
            continue;
        }
        const std::size_t colon = line.find(':');
        std::string name = line.substr(0, colon);
        for (char& c : name) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        parsed.fields.emplace(name, line.substr(line.find_first_not_of(' ', colon + 1)));
    }
    return parsed;
}

std::string Port(const LoopbackHttpServer& server) {
    return std::to_string(server.Port());
}

// The request as it reaches the server, for addresses of several shapes.
struct RequestCase {
    const char* name;
    std::string target;  // appended to http://127.0.0.1:PORT
    std::string requestLine;
    friend void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }
};

class RequestTest : public testing::TestWithParam<RequestCase> {};

TEST_P(RequestTest, SendsTheBareHttp10Get) {
    LoopbackHttpServer server(test::Status(200, "ok"));
    const PageAnswer answer = HttpReadPage("http://127.0.0.1:" + Port(server) + GetParam().target);
    EXPECT_EQ(answer.body, "ok");

    ASSERT_EQ(server.Requests().size(), 1u);
    const RequestHead head = ParseHead(server.Requests()[0]);
    EXPECT_EQ(head.line, GetParam().requestLine);
    EXPECT_EQ(head.fields.count("user-agent"), 1u);
    EXPECT_EQ(head.fields.find("user-agent")->second, kUserAgent);
    EXPECT_EQ(head.fields.count("accept"), 1u);
    EXPECT_EQ(head.fields.find("accept")->second, "*/*");
    for (const char* absent : {"referer", "cookie", "authorization", "accept-encoding", "te",
                               "connection", "keep-alive", "proxy-connection"}) {
        EXPECT_EQ(head.fields.count(absent), 0u) << absent;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RequestTest,
    testing::Values(RequestCase{"DotSegmentsResolvedFragmentCut", "/a/./b/../c?uin=1#top",
                                "GET /a/c?uin=1 HTTP/1.0"},
                    RequestCase{"NoPathIsRoot", "", "GET / HTTP/1.0"},
                    RequestCase{"DotsAboveRootStayAtRoot", "/a/../../c", "GET /c HTTP/1.0"},
                    RequestCase{"QueryKeptAsWritten", "/p?x=/../y&z=%41",
                                "GET /p?x=/../y&z=%41 HTTP/1.0"},
                    RequestCase{"EscapesStay", "/x%20y", "GET /x%20y HTTP/1.0"},
                    RequestCase{"EmptyFragment", "/q?uin=7#", "GET /q?uin=7 HTTP/1.0"}),
    test::CaseName());

TEST(HttpReadPage, SendsCredentialsOnlyWhenTheAddressCarriesThem) {
    LoopbackHttpServer server(test::Status(200, "ok"));
    EXPECT_EQ(HttpReadPage("http://user:secret@127.0.0.1:" + Port(server) + "/x").body, "ok");

    ASSERT_EQ(server.Requests().size(), 1u);
    const RequestHead head = ParseHead(server.Requests()[0]);
    EXPECT_EQ(head.line, "GET /x HTTP/1.0");
    ASSERT_EQ(head.fields.count("authorization"), 1u);
    EXPECT_EQ(head.fields.find("authorization")->second, "Basic dXNlcjpzZWNyZXQ=");
}

// What comes back for answers of every kind the server can play.
struct AnswerCase {
    const char* name;
    std::function<ScriptedAnswer()> answer;
    bool answered;
    long status;
    std::string body;
    friend void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }
};

class AnswerTest : public testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerTest, GivesTheFinalBodyAndStatus) {
    LoopbackHttpServer server(GetParam().answer());
    const PageAnswer answer = HttpReadPage(server.Address("/page"));
    EXPECT_EQ(answer.answered, GetParam().answered);
    EXPECT_EQ(answer.status, GetParam().status);
    EXPECT_EQ(answer.body.size(), GetParam().body.size());
    EXPECT_TRUE(answer.body == GetParam().body);
}

ScriptedAnswer WithFields(ScriptedAnswer answer, std::vector<std::string> fields) {
    answer.fields = std::move(fields);
    return answer;
}

ScriptedAnswer WithoutLength(ScriptedAnswer answer) {
    answer.contentLength = false;
    return answer;
}

ScriptedAnswer Raw(std::string reply) {
    ScriptedAnswer answer;
    answer.raw = std::move(reply);
    return answer;
}

// Closes the connection after the head and the first bodyBytes of the body.
ScriptedAnswer CutAfter(ScriptedAnswer answer, std::size_t bodyBytes) {
    answer.closeAfter = answer.HeadSize() + bodyBytes;
    return answer;
}

ScriptedAnswer Trickled(ScriptedAnswer answer, std::size_t bytes, std::chrono::milliseconds delay) {
    answer.chunkBytes = bytes;
    answer.chunkDelay = delay;
    return answer;
}

std::string Filler(std::size_t size) {
    std::string filler(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        filler[i] = static_cast<char>("0123456789abcdef\n\0\xB0\xA1"[i % 20]);
    }
    return filler;
}

const std::string kBig = Filler(2'000'000);
const std::string kTenK = Filler(10'000);

INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerTest,
    testing::Values(
        AnswerCase{"Ok", [] { return test::Status(200, "hello"); }, true, 200, "hello"},
        AnswerCase{"NotFoundBodyIsTheResult",
                   [] { return test::Status(404, "<html>no such page</html>"); }, true, 404,
                   "<html>no such page</html>"},
        AnswerCase{"ServerErrorBodyIsTheResult", [] { return test::Status(500, "oops"); }, true,
                   500, "oops"},
        AnswerCase{"EmptyOk", [] { return test::Status(200); }, true, 200, ""},
        AnswerCase{"LengthSmallerThanBody",
                   [] { return WithFields(test::Status(200, kTenK), {"Content-Length: 5000"}); },
                   true, 200, kTenK},
        AnswerCase{"LengthZeroFollowedByBody",
                   [] { return WithFields(test::Status(200, "all of it"), {"Content-Length: 0"}); },
                   true, 200, "all of it"},
        AnswerCase{"LengthMissing", [] { return WithoutLength(test::Status(200, kTenK)); }, true,
                   200, kTenK},
        AnswerCase{"LengthUnreadable",
                   [] { return WithFields(test::Status(200, "abc"), {"Content-Length: x1"}); },
                   true, 200, "abc"},
        AnswerCase{"LengthLargerThanBody",
                   [] { return WithFields(test::Status(200, "short"), {"Content-Length: 5000"}); },
                   true, 200, "short"},
        AnswerCase{"LargeBodyWithLength", [] { return test::Status(200, kBig); }, true, 200, kBig},
        AnswerCase{"LargeBodyWithoutLength", [] { return WithoutLength(test::Status(200, kBig)); },
                   true, 200, kBig},
        AnswerCase{"DroppedMidBodyGivesThePartReceived",
                   [] { return CutAfter(test::Status(200, kTenK), 4000); }, true, 200,
                   kTenK.substr(0, 4000)},
        AnswerCase{"DroppedAfterHead", [] { return CutAfter(test::Status(200, kTenK), 0); }, true,
                   200, ""},
        AnswerCase{"Trickled", [] { return Trickled(test::Status(200, kTenK), 997, 5ms); }, true,
                   200, kTenK},
        AnswerCase{"Http11Chunked",
                   [] {
                       return Raw(
                           "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                           "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
                   },
                   true, 200, "hello world"},
        AnswerCase{"ClosedWithoutAnswer", [] { return Raw(""); }, false, 0, ""},
        AnswerCase{"NoStatusLine", [] { return Raw("just some text\r\n\r\n"); }, false, 0, ""},
        AnswerCase{"CutAfterStatusLine", [] { return Raw("HTTP/1.0 200 OK\r\nContent-Le"); }, true,
                   200, ""}),
    test::CaseName());

struct ReadSizeCase {
    const char* name;
    const char* contentLength;
    std::size_t readSize;
    friend void PrintTo(const ReadSizeCase& c, std::ostream* os) { *os << c.name; }
};

class ReadSizeTest : public testing::TestWithParam<ReadSizeCase> {};

TEST_P(ReadSizeTest, FollowsTheContentLength) {
    EXPECT_EQ(ReadSizeForContentLength(GetParam().contentLength), GetParam().readSize);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadSizeTest,
    testing::Values(ReadSizeCase{"Missing", nullptr, 10240}, ReadSizeCase{"Empty", "", 10240},
                    ReadSizeCase{"Small", "5000", 5001}, ReadSizeCase{"One", "1", 2},
                    ReadSizeCase{"Zero", "0", 10240}, ReadSizeCase{"Negative", "-3", 10240},
                    ReadSizeCase{"LeadingBlanks", " \t42", 43}, ReadSizeCase{"PlusSign", "+7", 8},
                    ReadSizeCase{"TrailingJunk", "12abc", 13},
                    ReadSizeCase{"NotANumber", "abc", 10240},
                    ReadSizeCase{"JustBelowTheCap", "102399", 102400},
                    ReadSizeCase{"AtTheCap", "102400", 102400},
                    ReadSizeCase{"Large", "200000", 102400},
                    ReadSizeCase{"LargestThatFits", "2147483647", 102400},
                    ReadSizeCase{"TooLargeFor32Bits", "2147483648", 10240},
                    ReadSizeCase{"FarTooLarge", "99999999999", 10240},
                    ReadSizeCase{"BeyondEveryInteger", "999999999999999999999999", 10240}),
    test::CaseName());

class RedirectTest : public testing::Test {
protected:
    LoopbackHttpServer server{test::Status(404, "not here")};
};

TEST_F(RedirectTest, GivesTheBodyItLeadsTo) {
    server.SetAnswer("/old", test::Redirect(301, "/moved"));
    server.SetAnswer("/moved", test::Redirect(302, server.Address("/final")));
    server.SetAnswer("/final", test::Status(200, "the page"));

    const PageAnswer answer = HttpReadPage(server.Address("/old"));
    EXPECT_TRUE(answer.answered);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "the page");
    EXPECT_EQ(server.Requests().size(), 3u);
}

TEST_F(RedirectTest, NeverLeavesHttp) {
    for (const char* location : {"file:///etc/passwd", "ftp://127.0.0.1/x"}) {
        SCOPED_TRACE(location);
        server.SetAnswer("/away", test::Redirect(302, location));
        const std::size_t before = server.Requests().size();

        // The server the redirect leads to is never asked, so nothing answers.
        const PageAnswer answer = HttpReadPage(server.Address("/away"));
        EXPECT_FALSE(answer.answered);
        EXPECT_EQ(answer.body, "");
        EXPECT_EQ(server.Requests().size(), before + 1);
    }
}

TEST_F(RedirectTest, EndlessChainStopsAfterTen) {
    server.SetAnswer("/loop", test::Redirect(302, "/loop"));

    const PageAnswer answer = HttpReadPage(server.Address("/loop"));
    EXPECT_TRUE(answer.answered);
    EXPECT_EQ(answer.status, 302);
    EXPECT_EQ(server.Requests().size(), 11u);
}

TEST_F(RedirectTest, ToAServerThatRefusesIsNoAnswer) {
    const test::RefusingPort refusing;
    server.SetAnswer("/gone",
                     test::Redirect(302, "http://127.0.0.1:" + std::to_string(refusing.Port())));

    const PageAnswer answer = HttpReadPage(server.Address("/gone"));
    EXPECT_FALSE(answer.answered);
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.body, "");
}

// Addresses that never get an answer, most of them without touching the network.
struct NoAnswerCase {
    const char* name;
    std::function<std::string(std::uint16_t serverPort, std::uint16_t refusingPort)> address;
    bool reachesServer;
    friend void PrintTo(const NoAnswerCase& c, std::ostream* os) { *os << c.name; }
};

class NoAnswerTest : public testing::TestWithParam<NoAnswerCase> {};

TEST_P(NoAnswerTest, GivesNothing) {
    LoopbackHttpServer server(test::Status(200, "must not be read"));
    const test::RefusingPort refusing;

    const PageAnswer answer = HttpReadPage(GetParam().address(server.Port(), refusing.Port()));
    EXPECT_FALSE(answer.answered);
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.body, "");
    if (!GetParam().reachesServer) {
        EXPECT_EQ(server.Requests().size(), 0u);
    }
}

std::string Local(std::string_view scheme, std::uint16_t port, std::string_view target = "/") {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + std::string(target);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoAnswerTest,
    testing::Values(
        NoAnswerCase{"Empty", [](auto, auto) { return ""; }, false},
        NoAnswerCase{"FtpScheme", [](auto port, auto) { return Local("ftp", port); }, false},
        NoAnswerCase{"FileScheme", [](auto, auto) { return "file:///etc/passwd"; }, false},
        NoAnswerCase{"NoScheme",
                     [](auto port, auto) { return "127.0.0.1:" + std::to_string(port) + "/"; },
                     false},
        NoAnswerCase{"OneSlashOnly",
                     [](auto port, auto) { return "http:/127.0.0.1:" + std::to_string(port); },
                     false},
        NoAnswerCase{"SpaceInTarget", [](auto port, auto) { return Local("http", port, "/a b"); },
                     false},
        NoAnswerCase{"ControlByteInTarget",
                     [](auto port, auto) { return Local("http", port, "/a\x01"); }, false},
        NoAnswerCase{
            "TargetTooLong",
            [](auto port, auto) { return Local("http", port, "/?uin=" + std::string(2042, '1')); },
            false},
        NoAnswerCase{"TargetWithFragmentTooLong",
                     [](auto port, auto) {
                         return Local("http", port, "/?uin=1#" + std::string(2040, 'f'));
                     },
                     false},
        NoAnswerCase{"HostTooLong",
                     [](auto, auto) { return "http://" + std::string(256, 'h') + "/"; }, false},
        NoAnswerCase{"UserTooLong",
                     [](auto port, auto) {
                         return "http://" + std::string(128, 'u') +
                                "@127.0.0.1:" + std::to_string(port) + "/";
                     },
                     false},
        NoAnswerCase{"RefusedConnection",
                     [](auto, auto refusing) { return Local("http", refusing); }, false},
        NoAnswerCase{"HttpsToPlainServer", [](auto port, auto) { return Local("https", port); },
                     true}),
    test::CaseName());

TEST(HttpReadPage, LongestTargetIsSent) {
    LoopbackHttpServer server(test::Status(200, "ok"));
    const std::string target = "/?uin=" + std::string(2041, '1');  // 2047 bytes

    EXPECT_EQ(HttpReadPage(server.Address(target)).body, "ok");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(ParseHead(server.Requests()[0]).line, "GET " + target + " HTTP/1.0");
}

TEST(HttpReadPage, HttpsSpeaksTls) {
    LoopbackHttpServer server;
    EXPECT_FALSE(HttpReadPage(Local("https", server.Port())).answered);

    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].substr(0, 1), "\x16");  // a TLS handshake record
}

// Limits small enough for a test to run into them.
class LimitTest : public testing::Test {
protected:
    PageAnswer Read(const ScriptedAnswer& scripted) {
        LoopbackHttpServer server(scripted);
        const auto start = std::chrono::steady_clock::now();
        PageAnswer answer = HttpReadPage(server.Address("/"), {}, limits);
        EXPECT_LT(std::chrono::steady_clock::now() - start, kHang);
        return answer;
    }

    PageReadLimits limits{
        .connectTimeout = 2s, .stallTime = 300ms, .totalTime = 5s, .maxBodyBytes = 32u << 20};
};

TEST_F(LimitTest, StalledBodyIsAbandonedWithWhatArrived) {
    ScriptedAnswer scripted = test::Status(200, kTenK);
    scripted.stallAfter = scripted.HeadSize() + 10;

    const PageAnswer answer = Read(scripted);
    EXPECT_TRUE(answer.answered);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, kTenK.substr(0, 10));
}

TEST_F(LimitTest, SilentServerIsNoAnswer) {
    ScriptedAnswer scripted = test::Status(200, "never sent");
    scripted.stallAfter = 0;

    const PageAnswer answer = Read(scripted);
    EXPECT_FALSE(answer.answered);
    EXPECT_EQ(answer.body, "");
}

TEST_F(LimitTest, SlowButSteadyBodyIsNoStall) {
    const PageAnswer answer = Read(Trickled(test::Status(200, "0123456789"), 1, 30ms));
    EXPECT_EQ(answer.body, "0123456789");
}

TEST_F(LimitTest, TotalTimeCutsASteadyTrickle) {
    limits.totalTime = 500ms;
    const PageAnswer answer = Read(Trickled(test::Status(200, kTenK), 1, 20ms));
    EXPECT_TRUE(answer.answered);
    EXPECT_LT(answer.body.size(), kTenK.size());
    EXPECT_EQ(answer.body, kTenK.substr(0, answer.body.size()));
}

TEST_F(LimitTest, BodyStopsAtTheCap) {
    for (std::size_t cap : {std::size_t{1000}, kTenK.size() - 1, kTenK.size()}) {
        SCOPED_TRACE(cap);
        limits.maxBodyBytes = cap;
        const PageAnswer answer = Read(test::Status(200, kTenK));
        EXPECT_TRUE(answer.answered);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body, kTenK.substr(0, cap));
    }
}

TEST(HttpReadPage, StopAbortsAReadThatWaits) {
    ScriptedAnswer scripted = test::Status(200, "never sent");
    scripted.stallAfter = scripted.HeadSize();
    LoopbackHttpServer server(scripted);
    std::stop_source stop;

    std::jthread stopper([&] {
        server.WaitForRequests(1, kHang);
        std::this_thread::sleep_for(50ms);  // let the read settle into waiting
        stop.request_stop();
    });
    const auto start = std::chrono::steady_clock::now();
    const PageAnswer answer = HttpReadPage(server.Address("/"), stop.get_token());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_TRUE(answer.answered);
    EXPECT_EQ(answer.body, "");
}

TEST(HttpReadPage, StopRequestedBeforehandReadsNothing) {
    LoopbackHttpServer server(test::Status(200, "ok"));
    std::stop_source stop;
    stop.request_stop();

    EXPECT_FALSE(HttpReadPage(server.Address("/"), stop.get_token()).answered);
    EXPECT_EQ(server.Requests().size(), 0u);
}

// Each test runs in a process of its own, so these are the process's first reads: both
// open the shared internet handle at the same moment.
TEST(HttpReadPage, TwoFirstReadsAtTheSameMomentBothSucceed) {
    LoopbackHttpServer server(test::Status(404, "unknown"));
    server.SetAnswer("/one", test::Status(200, kTenK));
    server.SetAnswer("/two", test::Status(200, "second"));
    std::barrier start(2);
    PageAnswer one;
    PageAnswer two;

    {
        std::jthread first([&] {
            start.arrive_and_wait();
            one = HttpReadPage(server.Address("/one"));
        });
        std::jthread second([&] {
            start.arrive_and_wait();
            two = HttpReadPage(server.Address("/two"));
        });
    }
    EXPECT_EQ(one.body, kTenK);
    EXPECT_EQ(two.body, "second");
}

}  // namespace
}  // namespace kavuro
