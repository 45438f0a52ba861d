#include "net/http_read_page.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/case_name.h"
#include "support/environment.h"
#include "support/loopback_http_server.h"

#include <barrier>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kavuro {
namespace {

using namespace std::chrono_literals;
using test::LoopbackHttpServer;
using test::ScriptedAnswer;
using testing::HasSubstr;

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

// How a read is expected to end: its kind, its figures and what libcurl's own text holds.
struct Ends {
    EndingKind kind = EndingKind::Whole;
    std::uint64_t bytes = 0;
    std::optional<std::uint64_t> declared = std::nullopt;
    std::string detail = {};
};

Ends Cut(std::uint64_t bytes, std::uint64_t declared) {
    return {.kind = EndingKind::Cut, .bytes = bytes, .declared = declared};
}

Ends WithDetail(EndingKind kind, std::string detail) {
    return {.kind = kind, .detail = std::move(detail)};
}

void ExpectEnding(const PageAnswer& answer, const Ends& expected) {
    EXPECT_EQ(answer.ending.kind, expected.kind)
        << EndingKindName(answer.ending.kind) << ": " << answer.ending.detail;
    EXPECT_EQ(answer.Complete(), expected.kind == EndingKind::Whole);
    EXPECT_EQ(answer.ending.bytes, expected.bytes);
    EXPECT_EQ(answer.ending.declared, expected.declared);
    EXPECT_THAT(answer.ending.detail, HasSubstr(expected.detail));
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

// Byte for byte, so that nothing slips into a direct request unnoticed.
TEST(HttpReadPage, DirectRequestIsExactlyThis) {
    LoopbackHttpServer server(test::Status(200, "ok"));
    EXPECT_EQ(HttpReadPage(server.Address("/p?uin=1")).body, "ok");

    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0], "GET /p?uin=1 HTTP/1.0\r\nHost: 127.0.0.1:" + Port(server) +
                                        "\r\nUser-Agent: " + kUserAgent +
                                        "\r\nAccept: */*\r\n\r\n");
}

// Sets a proxy variable for as long as it lives; the test servers clear them all.
class ProxyEnvironment {
public:
    ProxyEnvironment(const char* name, const std::string& value) : name_(name) {
        test::KeepProxiesAway();
        test::SetEnvironment(name_, value);
        test::UnsetEnvironment("no_proxy");
        test::UnsetEnvironment("NO_PROXY");
    }
    ~ProxyEnvironment() {
        test::UnsetEnvironment(name_);
        test::SetEnvironment("no_proxy", "*");
        test::SetEnvironment("NO_PROXY", "*");
    }
    ProxyEnvironment(const ProxyEnvironment&) = delete;
    ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

private:
    const char* name_;
};

// The loopback server plays the proxy: the request for a host that does not exist
// reaches it, and it answers for that host.
TEST(HttpReadPage, ThroughAProxyAsksForAnUncachedAnswer) {
    LoopbackHttpServer proxy(test::Status(200, "from the origin"));
    const ProxyEnvironment environment("http_proxy", proxy.Address(""));

    const PageAnswer answer = HttpReadPage("http://playlist.invalid/p?uin=1");
    EXPECT_EQ(answer.body, "from the origin");
    EXPECT_TRUE(answer.Complete());

    ASSERT_EQ(proxy.Requests().size(), 1u);
    const RequestHead head = ParseHead(proxy.Requests()[0]);
    EXPECT_EQ(head.line, "GET http://playlist.invalid/p?uin=1 HTTP/1.0");
    ASSERT_EQ(head.fields.count("pragma"), 1u);
    EXPECT_EQ(head.fields.find("pragma")->second, "no-cache");
    EXPECT_EQ(head.fields.find("user-agent")->second, kUserAgent);
    EXPECT_EQ(head.fields.find("accept")->second, "*/*");
}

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
    Ends ends;
    friend void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }
};

class AnswerTest : public testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerTest, GivesTheFinalBodyStatusAndWhetherItIsWhole) {
    LoopbackHttpServer server(GetParam().answer());
    const PageAnswer answer = HttpReadPage(server.Address("/page"));
    EXPECT_EQ(answer.answered, GetParam().answered);
    EXPECT_EQ(answer.status, GetParam().status);
    EXPECT_EQ(answer.body.size(), GetParam().body.size());
    EXPECT_TRUE(answer.body == GetParam().body);
    ExpectEnding(answer, GetParam().ends);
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
        AnswerCase{"Ok", [] { return test::Status(200, "hello"); }, true, 200, "hello", {}},
        AnswerCase{"NotFoundBodyIsTheResult",
                   [] { return test::Status(404, "<html>no such page</html>"); },
                   true,
                   404,
                   "<html>no such page</html>",
                   {}},
        AnswerCase{"ServerErrorBodyIsTheResult",
                   [] { return test::Status(500, "oops"); },
                   true,
                   500,
                   "oops",
                   {}},
        AnswerCase{"EmptyOk", [] { return test::Status(200); }, true, 200, "", {}},
        AnswerCase{
            "LargeBodyWithLength", [] { return test::Status(200, kBig); }, true, 200, kBig, {}},
        AnswerCase{"LargeBodyWithoutLength",
                   [] { return WithoutLength(test::Status(200, kBig)); },
                   true,
                   200,
                   kBig,
                   {}},
        AnswerCase{"DroppedMidBodyGivesThePartReceived",
                   [] { return CutAfter(test::Status(200, kTenK), 4000); }, true, 200,
                   kTenK.substr(0, 4000), Cut(4000, 10000)},
        AnswerCase{"DroppedAfterHead", [] { return CutAfter(test::Status(200, kTenK), 0); }, true,
                   200, "", Cut(0, 10000)},
        AnswerCase{"Trickled",
                   [] { return Trickled(test::Status(200, kTenK), 997, 5ms); },
                   true,
                   200,
                   kTenK,
                   {}},
        AnswerCase{"Http11Chunked",
                   [] {
                       return Raw(
                           "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                           "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
                   },
                   true,
                   200,
                   "hello world",
                   {}},
        AnswerCase{"Http11ChunkedCutShort",
                   [] {
                       return Raw(
                           "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                           "5\r\nhello\r\n6\r\n wo");
                   },
                   true, 200, "hello wo", WithDetail(EndingKind::Cut, "")},
        AnswerCase{"ClosedWithoutAnswer", [] { return Raw(""); }, false, 0, "",
                   WithDetail(EndingKind::Cut, "Empty reply from server")},
        AnswerCase{"NoStatusLine", [] { return Raw("just some text\r\n\r\n"); }, false, 0, "",
                   WithDetail(EndingKind::NotHttp, "HTTP/0.9")},
        AnswerCase{"CutAfterStatusLine",
                   [] { return Raw("HTTP/1.0 200 OK\r\nContent-Le"); },
                   true,
                   200,
                   "",
                   {.kind = EndingKind::HeadCut}}),
    test::CaseName());

// The body arrives whole whatever the Content-Length field said; only a length that
// did not arrive before the close makes it incomplete.
struct ContentLengthCase {
    const char* name;
    std::optional<std::string> field;  // the field's value; none for no field
    std::string body;
    Ends ends;
    friend void PrintTo(const ContentLengthCase& c, std::ostream* os) { *os << c.name; }
};

class ContentLengthTest : public testing::TestWithParam<ContentLengthCase> {};

TEST_P(ContentLengthTest, BodyArrivesWhole) {
    ScriptedAnswer scripted = test::Status(200, GetParam().body);
    if (GetParam().field) {
        scripted.fields = {"Content-Length: " + *GetParam().field};
    } else {
        scripted.contentLength = false;
    }
    LoopbackHttpServer server(scripted);

    const PageAnswer answer = HttpReadPage(server.Address("/page"));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body.size(), GetParam().body.size());
    EXPECT_TRUE(answer.body == GetParam().body);
    ExpectEnding(answer, GetParam().ends);
}

// Larger than the first reserve, so that the body grows past a reserve the length sized.
const std::string kLarge = Filler(150'000);

INSTANTIATE_TEST_SUITE_P(
    Cases, ContentLengthTest,
    testing::Values(ContentLengthCase{"Exact", std::to_string(kLarge.size()), kLarge, {}},
                    ContentLengthCase{"Smaller", "5000", kLarge, {}},
                    ContentLengthCase{"One", "1", kTenK, {}},
                    ContentLengthCase{"ZeroFollowedByABody", "0", "all of it", {}},
                    ContentLengthCase{"Garbage", "x1", kTenK, {}},
                    ContentLengthCase{"Negative", "-3", "abc", {}},
                    ContentLengthCase{"PlusSignAndTrailingText", "+7abc", kTenK, {}},
                    ContentLengthCase{"Missing", std::nullopt, kLarge, {}},
                    ContentLengthCase{
                        "HugeBeyondEveryInteger", "999999999999999999999999", kLarge, {}},
                    ContentLengthCase{"LargerThenClosed", "5000", "short", Cut(5, 5000)},
                    ContentLengthCase{"HugeThenClosed", "18446744073709551615", kTenK,
                                      Cut(10000, 18446744073709551615u)}),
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
        EXPECT_EQ(answer.ending.kind, EndingKind::Unaskable);
        EXPECT_EQ(answer.ending.refusal, AddressRefusal::NotHttp);
        EXPECT_EQ(server.Requests().size(), before + 1);
    }
}

TEST_F(RedirectTest, EndlessChainStopsAfterTen) {
    server.SetAnswer("/loop", test::Redirect(302, "/loop"));

    const PageAnswer answer = HttpReadPage(server.Address("/loop"));
    EXPECT_TRUE(answer.answered);
    EXPECT_EQ(answer.status, 302);
    EXPECT_FALSE(answer.Complete());
    EXPECT_EQ(answer.ending.kind, EndingKind::TooManyRedirects);
    EXPECT_EQ(server.Requests().size(), 11u);
}

// The redirect's own length has arrived and nothing comes while its target takes more than
// the quiet time to answer: the redirect is followed at its head, whether its server
// closes or holds the connection open, and the read waits for the target.
TEST_F(RedirectTest, ToASlowTargetWaitsForItWhateverTheRedirectDeclared) {
    ScriptedAnswer target = test::Status(200, "the page");
    target.replyDelay = 1500ms;
    server.SetAnswer("/slow", target);
    for (const std::string body : {"", "moved"}) {
        for (const bool heldOpen : {false, true}) {
            SCOPED_TRACE(testing::Message() << "body \"" << body << "\" held open " << heldOpen);
            ScriptedAnswer redirect = test::Redirect(302, "/slow");
            redirect.body = body;
            if (heldOpen) {
                redirect.stallAfter = redirect.Reply().size();
            }
            server.SetAnswer("/old", redirect);

            const PageAnswer answer = HttpReadPage(server.Address("/old"));
            EXPECT_EQ(answer.status, 200);
            EXPECT_EQ(answer.body, "the page");
            ExpectEnding(answer, {});
        }
    }
}

TEST_F(RedirectTest, ToAServerThatRefusesIsNoAnswer) {
    const test::RefusingPort refusing;
    server.SetAnswer("/gone",
                     test::Redirect(302, "http://127.0.0.1:" + std::to_string(refusing.Port())));

    const PageAnswer answer = HttpReadPage(server.Address("/gone"));
    EXPECT_FALSE(answer.answered);
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.body, "");
    EXPECT_EQ(answer.ending.kind, EndingKind::NoConnection);
}

// Addresses that never get an answer, most of them without touching the network (the
// address check's own cases are in address_check_test.cpp).
struct NoAnswerCase {
    const char* name;
    std::function<std::string(std::uint16_t serverPort, std::uint16_t refusingPort)> address;
    bool reachesServer;
    Ends ends;
    AddressRefusal refusal = AddressRefusal::None;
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
    ExpectEnding(answer, GetParam().ends);
    EXPECT_EQ(answer.ending.refusal, GetParam().refusal);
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
        NoAnswerCase{"Empty",
                     [](auto, auto) { return ""; },
                     false,
                     {.kind = EndingKind::Unaskable},
                     AddressRefusal::Empty},
        NoAnswerCase{"FtpScheme",
                     [](auto port, auto) { return Local("ftp", port); },
                     false,
                     {.kind = EndingKind::Unaskable},
                     AddressRefusal::NotHttp},
        NoAnswerCase{"HostTooLong",
                     [](auto, auto) { return "http://" + std::string(256, 'h') + "/"; },
                     false,
                     {.kind = EndingKind::Unaskable},
                     AddressRefusal::HostTooLong},
        NoAnswerCase{"RefusedConnection",
                     [](auto, auto refusing) { return Local("http", refusing); }, false,
                     WithDetail(EndingKind::NoConnection, "Failed to connect to 127.0.0.1")},
        NoAnswerCase{"HttpsToPlainServer", [](auto port, auto) { return Local("https", port); },
                     true, WithDetail(EndingKind::Tls, "SSL")}),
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
    ExpectEnding(answer, {.kind = EndingKind::Stalled});
    EXPECT_EQ(answer.ending.within, 300ms);
}

TEST_F(LimitTest, SilentServerIsNoAnswer) {
    ScriptedAnswer scripted = test::Status(200, "never sent");
    scripted.stallAfter = 0;

    const PageAnswer answer = Read(scripted);
    EXPECT_FALSE(answer.answered);
    EXPECT_EQ(answer.body, "");
    ExpectEnding(answer, {.kind = EndingKind::Stalled});
    EXPECT_EQ(answer.ending.within, 300ms);
}

TEST_F(LimitTest, SlowButSteadyBodyIsNoStall) {
    const PageAnswer answer = Read(Trickled(test::Status(200, "0123456789"), 1, 30ms));
    EXPECT_EQ(answer.body, "0123456789");
    EXPECT_TRUE(answer.Complete());
}

TEST_F(LimitTest, TotalTimeCutsASteadyTrickle) {
    limits.totalTime = 500ms;
    const PageAnswer answer = Read(Trickled(test::Status(200, kTenK), 1, 20ms));
    EXPECT_TRUE(answer.answered);
    EXPECT_LT(answer.body.size(), kTenK.size());
    EXPECT_EQ(answer.body, kTenK.substr(0, answer.body.size()));
    ExpectEnding(answer, WithDetail(EndingKind::TimedOut, "Operation timed out"));
}

TEST_F(LimitTest, BodyStopsAtTheCap) {
    for (std::size_t cap : {std::size_t{1000}, kTenK.size() - 1, kTenK.size()}) {
        SCOPED_TRACE(cap);
        limits.maxBodyBytes = cap;
        const PageAnswer answer = Read(test::Status(200, kTenK));
        EXPECT_TRUE(answer.answered);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body, kTenK.substr(0, cap));
        // A body that just fits is whole.
        ExpectEnding(answer, cap == kTenK.size()
                                 ? Ends{}
                                 : Ends{.kind = EndingKind::TooLarge, .bytes = cap});
    }
}

// An ending says what happened: a trickle is not silence, and a head too big to take is
// no shortage of memory.
TEST_F(LimitTest, ReasonsSayWhatHappened) {
    limits.stallTime = 2s;  // at least 2 bytes each 2 s
    limits.totalTime = 8s;
    const PageAnswer trickled = Read(Trickled(test::Status(200, kTenK), 1, 1200ms));
    ExpectEnding(trickled, {.kind = EndingKind::Stalled, .bytes = 1});
    EXPECT_EQ(trickled.ending.within, 2000ms);

    const PageAnswer bigHead =
        Read(WithFields(test::Status(200, "ok"), {"X-Padding: " + std::string(200'000, 'p')}));
    ExpectEnding(bigHead, {.kind = EndingKind::HeadTooLarge});
}

// A server that keeps the connection open once its reply is out: with a length, the read
// ends soon after it has arrived (well before the stall limit); without one, only the
// stall limit can end it, and the body cannot be known to be whole.
struct HeldOpenCase {
    const char* name;
    std::function<ScriptedAnswer()> answer;
    Ends ends;
    friend void PrintTo(const HeldOpenCase& c, std::ostream* os) { *os << c.name; }
};

class HeldOpenTest : public LimitTest, public testing::WithParamInterface<HeldOpenCase> {};

TEST_P(HeldOpenTest, EndsOnceTheDeclaredLengthHasArrived) {
    limits.stallTime = 3s;
    limits.totalTime = 8s;  // below kHang, so a read that waits for the close fails the case
    ScriptedAnswer scripted = GetParam().answer();
    scripted.stallAfter = scripted.Reply().size();

    const PageAnswer answer = Read(scripted);
    EXPECT_EQ(answer.body, scripted.body);
    ExpectEnding(answer, GetParam().ends);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeldOpenTest,
    testing::Values(HeldOpenCase{"WithLength", [] { return test::Status(200, kTenK); }, {}},
                    HeldOpenCase{"EmptyWithLength", [] { return test::Status(200); }, {}},
                    HeldOpenCase{"LengthSmallerThanBody",
                                 [] {
                                     return WithFields(test::Status(200, kTenK),
                                                       {"Content-Length: 5000"});
                                 },
                                 {}},
                    HeldOpenCase{"WithoutLength",
                                 [] { return WithoutLength(test::Status(200, kTenK)); },
                                 {.kind = EndingKind::Stalled}}),
    test::CaseName());

TEST(HttpReadPage, StopAbortsAReadThatWaits) {
    ScriptedAnswer scripted = test::Status(200, "never sent");
    scripted.stallAfter = scripted.HeadSize();
    LoopbackHttpServer server(scripted);
    std::stop_source stop;

    std::jthread stopper([&] {
        server.WaitForRepliedHeads(1, kHang);
        stop.request_stop();
    });
    const auto start = std::chrono::steady_clock::now();
    const PageAnswer answer = HttpReadPage(server.Address("/"), stop.get_token());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_TRUE(answer.answered);
    EXPECT_EQ(answer.body, "");
    ExpectEnding(answer, {.kind = EndingKind::Stopped});
}

TEST(HttpReadPage, StopRequestedBeforehandReadsNothing) {
    LoopbackHttpServer server(test::Status(200, "ok"));
    std::stop_source stop;
    stop.request_stop();

    const PageAnswer answer = HttpReadPage(server.Address("/"), stop.get_token());
    EXPECT_FALSE(answer.answered);
    ExpectEnding(answer, {.kind = EndingKind::Stopped});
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
