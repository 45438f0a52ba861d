// How a transfer ended, as a kind, and the one rule of what is worth another try: from
// libcurl's results and from HTTP statuses.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>

#include "net/retry_policy.h"
#include "net/transfer_ending.h"
#include "support/case_name.h"

namespace kavuro {
namespace {

// One libcurl result and its error text, fed to EndingOfCurlResult, with the kind, TLS class and
// retry verdict expected. errorText is nullptr in one case and "" in several, and the test takes
// both as no text.
struct CurlCase {
    const char* name;
    CURLcode result;
    const char* errorText;
    EndingKind kind;
    TlsFailure tls;
    bool worthAnotherTry;
    friend void PrintTo(const CurlCase& c, std::ostream* os) { *os << c.name; }
};

// Parameterised over CurlCase so that each libcurl result shows up as its own named test.
class CurlResultTest : public testing::TestWithParam<CurlCase> {};

// Checks three things of one ending: its kind, its TLS class, and the verdict WorthAnotherTry
// gives on it. That same rule is used below for HTTP statuses and for kinds named outside libcurl.
TEST_P(CurlResultTest, IsAKindAndTheRuleJudgesIt) {
    const TransferEnding ending = EndingOfCurlResult(GetParam().result, GetParam().errorText);
    EXPECT_EQ(ending.kind, GetParam().kind) << EndingKindName(ending.kind);
    EXPECT_EQ(ending.tls, GetParam().tls);
    // The verdict can turn on the text alone: CURLE_SSL_CONNECT_ERROR with no text is Tls/Other
    // and worth another try, while with a protocol version alert it is Tls/NotSpoken and is not.
    EXPECT_EQ(WorthAnotherTry(ending), GetParam().worthAnotherTry);
    // libcurl's text rides along, its own description where it wrote none.
    if (GetParam().result == CURLE_OK) {
        // Success carries no detail, so CURLE_OK must not pick up libcurl's description for it.
        EXPECT_EQ(ending.detail, "");
    } else if (GetParam().errorText != nullptr && *GetParam().errorText != '\0') {
        // The null test comes first so that a nullptr errorText is never read through; both
        // nullptr and "" fall to the branch below.
        EXPECT_EQ(ending.detail, GetParam().errorText);
    } else {
        // curl_easy_strerror gives libcurl's own fixed description of the code.
        EXPECT_EQ(ending.detail, curl_easy_strerror(GetParam().result));
    }
}

// Every case whose kind is not Tls expects this class.
constexpr TlsFailure kNoTls = TlsFailure::None;

// Beyond connection and cut-off failures, CURLE_NOT_BUILT_IN, CURLE_OUT_OF_MEMORY and a result the
// table lists as no kind of its own, such as CURLE_RANGE_ERROR, are worth another try. A reply
// that is no HTTP, a malformed address, redirect loops, size limits and a refused write are not.
INSTANTIATE_TEST_SUITE_P(
    Results, CurlResultTest,
    testing::Values(
        CurlCase{"Ok", CURLE_OK, "", EndingKind::Whole, kNoTls, false},
        CurlCase{"NameNotFound", CURLE_COULDNT_RESOLVE_HOST, "Could not resolve host: x.invalid",
                 EndingKind::NoConnection, kNoTls, true},
        CurlCase{"ProxyNotFound", CURLE_COULDNT_RESOLVE_PROXY, nullptr, EndingKind::NoConnection,
                 kNoTls, true},
        CurlCase{"Refused", CURLE_COULDNT_CONNECT,
                 "Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server",
                 EndingKind::NoConnection, kNoTls, true},
        CurlCase{"TimedOut", CURLE_OPERATION_TIMEDOUT, "Operation timed out after 500 ms",
                 EndingKind::TimedOut, kNoTls, true},
        CurlCase{"EmptyReply", CURLE_GOT_NOTHING, "Empty reply from server", EndingKind::Cut,
                 kNoTls, true},
        CurlCase{"ShortBody", CURLE_PARTIAL_FILE, "transfer closed with 5 bytes remaining to read",
                 EndingKind::Cut, kNoTls, true},
        CurlCase{"Reset", CURLE_RECV_ERROR, "Recv failure: Connection reset by peer",
                 EndingKind::Cut, kNoTls, true},
        CurlCase{"SendFailed", CURLE_SEND_ERROR, "", EndingKind::Cut, kNoTls, true},
        // What a server that speaks no HTTP sends will not come out as HTTP next time.
        CurlCase{"Http09", CURLE_UNSUPPORTED_PROTOCOL, "Received HTTP/0.9 when not allowed",
                 EndingKind::NotHttp, kNoTls, false},
        CurlCase{"WeirdReply", CURLE_WEIRD_SERVER_REPLY, "", EndingKind::NotHttp, kNoTls, false},
        CurlCase{"MalformedAddress", CURLE_URL_MALFORMAT, "", EndingKind::Unaskable, kNoTls, false},
        CurlCase{"RedirectLoop", CURLE_TOO_MANY_REDIRECTS, "", EndingKind::TooManyRedirects, kNoTls,
                 false},
        CurlCase{"TooLarge", CURLE_FILESIZE_EXCEEDED, "", EndingKind::TooLarge, kNoTls, false},
        CurlCase{"WriteRefused", CURLE_WRITE_ERROR, "", EndingKind::Refused, kNoTls, false},
        CurlCase{"NotBuiltIn", CURLE_NOT_BUILT_IN, "", EndingKind::CannotSetUp, kNoTls, true},
        CurlCase{"OutOfMemory", CURLE_OUT_OF_MEMORY, "", EndingKind::Failed, kNoTls, true},
        // A certificate or the TLS versions do not change between tries; a broken
        // handshake may.
        CurlCase{"Untrusted", CURLE_PEER_FAILED_VERIFICATION,
                 "SSL certificate problem: self-signed certificate", EndingKind::Tls,
                 TlsFailure::NotTrusted, false},
        CurlCase{"Revoked", CURLE_SSL_CONNECT_ERROR,
                 "schannel: next InitializeSecurityContext failed: Unknown error (0x80092010)",
                 EndingKind::Tls, TlsFailure::Revoked, false},
        CurlCase{"RevocationUnchecked", CURLE_SSL_CONNECT_ERROR,
                 "Unknown error (0x80092013) - the revocation server was offline", EndingKind::Tls,
                 TlsFailure::RevocationUnchecked, false},
        CurlCase{"NotSpoken", CURLE_SSL_CONNECT_ERROR,
                 "error:0A00042E:SSL routines::tlsv1 alert protocol version", EndingKind::Tls,
                 TlsFailure::NotSpoken, false},
        CurlCase{"HandshakeBroken", CURLE_SSL_CONNECT_ERROR, "", EndingKind::Tls, TlsFailure::Other,
                 true},
        CurlCase{"Other", CURLE_RANGE_ERROR, "", EndingKind::Failed, kNoTls, true}),
    test::CaseName());

// The three places that judged a status (the playlist, the songs, the link check) had
// drifted: 600 was worth another try in one. One rule now.
TEST(StatusWorthAnotherTry, Is429OrAServerError) {
    // The statuses sit on the edges: 428 and 430 around 429, 499 against 500, 599 against 600, and
    // 0 for no status at all.
    const struct {
        long status;
        bool worth;
    } cases[] = {{200, false}, {301, false}, {400, false}, {404, false}, {428, false},
                 {429, true},  {430, false}, {499, false}, {500, true},  {503, true},
                 {599, true},  {600, false}, {999, false}, {0, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(StatusWorthAnotherTry(c.status), c.worth) << c.status;
        // Going through StatusEnding with no server wait must give the same verdict as the direct
        // check, so both paths keep one rule.
        EXPECT_EQ(WorthAnotherTry(StatusEnding(c.status, std::nullopt)), c.worth) << c.status;
    }
}

// The kinds the transfer loop and the callers name themselves, not libcurl.
TEST(WorthAnotherTry, JudgesEveryKindOfOurOwn) {
    // Ending builds an ending from a kind alone. Stalled and HeadCut are the only kinds here worth
    // another try; TooSlow and HeadTooLarge are not.
    const struct {
        EndingKind kind;
        bool worth;
    } cases[] = {
        {EndingKind::Whole, false},        {EndingKind::Stopped, false},
        {EndingKind::Unaskable, false},    {EndingKind::Stalled, true},
        {EndingKind::TooSlow, false},      {EndingKind::HeadCut, true},
        {EndingKind::HeadTooLarge, false}, {EndingKind::Refused, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WorthAnotherTry(Ending(c.kind)), c.worth) << EndingKindName(c.kind);
    }
}

// TryEndingOf hands the server's wait on as retryAfter. A 503 with 7s gives a retry after 7s,
// while a 404 with the same wait is still not worth retrying, so the wait never makes a try worthy
// by itself.
TEST(TryEndingOf, CarriesTheServersWait) {
    const TryEnding busy = TryEndingOf(StatusEnding(503, std::chrono::seconds(7)));
    EXPECT_TRUE(busy.worthRetrying);
    EXPECT_EQ(busy.retryAfter, std::chrono::seconds(7));
    EXPECT_FALSE(TryEndingOf(StatusEnding(404, std::chrono::seconds(7))).worthRetrying);
}

}  // namespace
}  // namespace kavuro
