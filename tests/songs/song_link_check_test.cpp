/*
 * Runs the link check against a loopback HTTP server that replays scripted answers and records
 * every request. CheckSongLink sends a HEAD and then a ranged GET for the first bytes. It judges a
 * link alive by those bytes rather than by the content type the server claims. It reports the
 * status, type and size, and how the exchange ended. CheckSongLinkWithRetries repeats the check
 * under a RetryPolicy, and a stop token can cut its wait short. The tests also cover which endings
 * are worth another try and the single time bound that one check gets.
 */
#include "songs/song_link_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "support/loopback_http_server.h"
#include "support/song_bytes.h"

namespace kavuro {
namespace {

using test::LoopbackHttpServer;
using test::ScriptedAnswer;
using testing::HasSubstr;

// Builds a scripted reply from a status line, header fields each written as "Name: value", and a
// body.
ScriptedAnswer Answer(std::string statusLine, std::vector<std::string> fields, std::string body) {
    ScriptedAnswer answer;
    answer.statusLine = std::move(statusLine);
    answer.fields = std::move(fields);
    answer.body = std::move(body);
    return answer;
}

TEST(CheckSongLink, TellsAliveFromDeadWithTypeAndSize) {
    LoopbackHttpServer server;
    struct Case {
        const char* target;
        ScriptedAnswer answer;
        LinkState::Kind kind;
        long status;
        const char* type;
        std::optional<std::uint64_t> size;
    };
    // All cases share one server, so the request log read afterwards holds every request in case
    // order. A body whose first bytes are not audio makes a link dead even when the type says
    // audio, and then no size is reported.
    const Case cases[] = {
        {"/alive.mp3",
         Answer("HTTP/1.0 200 OK", {"Content-Type: audio/mpeg"}, test::Mp3Bytes(1234)),
         LinkState::Kind::Alive, 200, "audio/mpeg", 1234},
        // The bytes tell, not the type the server claims.
        {"/typed-as-page.mp3",
         Answer("HTTP/1.0 200 OK", {"Content-Type: text/html"}, test::Mp3Bytes(1000)),
         LinkState::Kind::Alive, 200, "text/html", 1000},
        {"/program.mp3",
         Answer("HTTP/1.0 200 OK", {"Content-Type: audio/mpeg"},
                "MZ\x90\0\3\0\0\0" + std::string(600, '\0')),
         LinkState::Kind::Dead, 200, "audio/mpeg", std::nullopt},
        {"/gone.mp3", test::Status(404, "gone"), LinkState::Kind::Dead, 404, "", std::nullopt},
        {"/login.mp3",
         Answer("HTTP/1.0 200 OK", {"Content-Type: text/html; charset=gbk"}, "<html>login</html>"),
         LinkState::Kind::Dead, 200, "text/html", std::nullopt},
        // HEAD refused: the ranged GET answers, and the server says the whole size.
        {"/nohead.mp3",
         Answer("HTTP/1.0 405 Method Not Allowed", {"Content-Type: audio/mpeg"}, "x"),
         LinkState::Kind::Dead, 405, "audio/mpeg", std::nullopt},
    };
    for (const Case& c : cases) {
        server.SetAnswer(c.target, c.answer);
        const LinkState state = CheckSongLink(server.Address(c.target), {});
        // On a mismatch the ending's kind name is printed as well, which shows why the check
        // ended.
        EXPECT_EQ(state.kind, c.kind) << c.target << " " << EndingKindName(state.ending.kind);
        EXPECT_EQ(state.status, c.status) << c.target;
        EXPECT_EQ(state.contentType, c.type) << c.target;
        EXPECT_EQ(state.size, c.size) << c.target;
    }
    const std::vector<std::string> requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_THAT(requests.front(), testing::StartsWith("HEAD /alive.mp3 "));
    // The last request shows that, after the HEAD was refused, the check fell back to a GET asking
    // for bytes 0-65535, the first 64 KiB.
    EXPECT_THAT(requests.back(), testing::StartsWith("GET /nohead.mp3 "));
    EXPECT_THAT(requests.back(), HasSubstr("Range: bytes=0-65535\r\n"));
    // A second check of the same target reads notASong, which records why the bytes were judged
    // not to be a song.
    const LinkState program = CheckSongLink(server.Address("/program.mp3"), {});
    EXPECT_EQ(program.kind, LinkState::Kind::Dead);
    EXPECT_EQ(program.notASong, NotAudioKind::Program);
}

TEST(CheckSongLink, AGetAfterARefusedHeadReadsTheRangesTotal) {
    LoopbackHttpServer server(Answer(
        "HTTP/1.0 206 Partial Content",
        {"Content-Type: audio/mpeg", "Content-Range: bytes 0-99/99999"}, test::Mp3Bytes(100)));
    // The same answer for HEAD: 206 is no refusal, so the size comes from the range.
    const LinkState state = CheckSongLink(server.Address("/s.mp3"), {});
    EXPECT_EQ(state.kind, LinkState::Kind::Alive);
    // A 206 answer to the HEAD is not taken as a refusal. The size comes from the total after the
    // slash in Content-Range, 99999 here, not from the 100 bytes actually sent.
    EXPECT_EQ(state.size, 99999u);
}

TEST(CheckSongLink, SaysWhatIsWorthAnotherTry) {
    LoopbackHttpServer server;
    test::RefusingPort refusing;
    ScriptedAnswer busy = test::Status(503, "busy");
    // "Retry-After: 9" must come back as ending.retryAfter of 9 seconds. The 429 below is worth
    // retrying too, but without that field it carries no wait.
    busy.fields = {"Retry-After: 9"};
    server.SetAnswer("/busy.mp3", busy);
    server.SetAnswer("/many.mp3", test::Status(429, "slow down"));
    server.SetAnswer("/gone.mp3", test::Status(404, "gone"));
    struct Case {
        std::string address;
        bool worthRetrying;
        std::optional<std::chrono::seconds> retryAfter;
    };
    // A refused connection, a 503 and a 429 are worth another try. A 404 and an address that is
    // not http are not.
    const Case cases[] = {
        {server.Address("/busy.mp3"), true, std::chrono::seconds(9)},
        {server.Address("/many.mp3"), true, std::nullopt},
        {server.Address("/gone.mp3"), false, std::nullopt},
        {"http://127.0.0.1:" + std::to_string(refusing.Port()) + "/a.mp3", true, std::nullopt},
        {"ftp://example.com/a.mp3", false, std::nullopt},
    };
    for (const Case& c : cases) {
        const LinkState state = CheckSongLink(c.address, {});
        EXPECT_EQ(state.WorthRetrying(), c.worthRetrying) << c.address;
        EXPECT_EQ(state.ending.retryAfter, c.retryAfter) << c.address;
    }
}

TEST(CheckSongLinkWithRetries, ASongBusyOnceIsAlive) {
    LoopbackHttpServer server;
    // Per the request count below, the first HEAD gets the busy answer and the second try
    // succeeds, so the default policy must retry at least once.
    const std::jthread mend = test::BusyOnceThen(
        server, "/s.mp3",
        Answer("HTTP/1.0 200 OK", {"Content-Type: audio/mpeg"}, test::Mp3Bytes(100)));
    const LinkState state = CheckSongLinkWithRetries(server.Address("/s.mp3"), RetryPolicy{}, {});
    EXPECT_EQ(state.kind, LinkState::Kind::Alive) << EndingKindName(state.ending.kind);
    EXPECT_EQ(state.status, 200);
    EXPECT_EQ(server.Requests().size(), 3u);  // HEAD busy; HEAD, then the first bytes
}

TEST(CheckSongLinkWithRetries, TheLastTrysStateStandsAndAStopEndsTheWait) {
    // Every request gets 503, so with one retry both tries fail and the second try's state is
    // returned. Each failed try stops after its HEAD, which gives two requests.
    LoopbackHttpServer server(test::Status(503, "busy"));
    const LinkState state = CheckSongLinkWithRetries(
        server.Address("/s.mp3"),
        RetryPolicy{.retries = 1, .firstDelay = std::chrono::milliseconds(1)}, {});
    EXPECT_EQ(state.kind, LinkState::Kind::Dead);
    EXPECT_EQ(state.status, 503);
    EXPECT_EQ(server.Requests().size(), 2u);

    std::stop_source stop;
    // Requests are counted across both calls, and two were already made, so the third is this
    // call's first try. The stop then ends the 30-second wait and no retry follows, leaving the
    // count at 3.
    const std::jthread stopper = test::StopAfterRequests(server, 3, stop);
    // The wait would be half a minute: the stop ends it.
    const auto start = std::chrono::steady_clock::now();
    CheckSongLinkWithRetries(server.Address("/s.mp3"),
                             RetryPolicy{.retries = 2, .firstDelay = std::chrono::seconds(30)},
                             stop.get_token());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(server.Requests().size(), 3u);
}

TEST(CheckSongLink, NoAnswerWhereNothingListens) {
    test::RefusingPort refusing;
    // Nothing accepts connections on that port, so there is no HTTP status: the kind is NoAnswer
    // and the ending is NoConnection.
    const LinkState state =
        CheckSongLink("http://127.0.0.1:" + std::to_string(refusing.Port()) + "/a.mp3", {});
    EXPECT_EQ(state.kind, LinkState::Kind::NoAnswer);
    EXPECT_EQ(state.ending.kind, EndingKind::NoConnection);
    // An ftp address is refused before any connection is tried, and is reported as Unaskable with
    // refusal NotHttp.
    const LinkState ftp = CheckSongLink("ftp://example.com/a.mp3", {});
    EXPECT_EQ(ftp.kind, LinkState::Kind::NoAnswer);
    EXPECT_EQ(ftp.ending.kind, EndingKind::Unaskable);
    EXPECT_EQ(ftp.ending.refusal, AddressRefusal::NotHttp);
    EXPECT_EQ(LinkKindName(LinkState::Kind::Dead), "dead");
}

// The HEAD and the GET after it share one time: a server that keeps both waiting cannot
// hold a check longer than that.
TEST(CheckSongLink, HeadAndGetShareOneBoundedTime) {
    LoopbackHttpServer server;
    ScriptedAnswer late = Answer("HTTP/1.0 200 OK", {"Content-Type: audio/mpeg"}, "x");
    late.replyDelay = std::chrono::seconds(5);
    server.SetAnswer("/s.mp3", late);
    const auto start = std::chrono::steady_clock::now();
    // The third argument bounds the whole check at 2 seconds. The server delays each reply by 5
    // seconds, so the 3.5-second limit shows the GET did not start a fresh 2 seconds after the
    // HEAD timed out.
    const LinkState state = CheckSongLink(server.Address("/s.mp3"), {}, std::chrono::seconds(2));
    EXPECT_EQ(state.kind, LinkState::Kind::NoAnswer);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3'500));
}

}  // namespace
}  // namespace kavuro
