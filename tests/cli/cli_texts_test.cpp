// kavuro-list's words for how a transfer, a fetch and a song ended: the core gives kinds,
// and these are the words an English locale reads (the Chinese ones come from the
// catalog, message_catalog_test.cpp).
#include "cli/cli_texts.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "support/case_name.h"

namespace kavuro::cli {
namespace {

using namespace std::chrono_literals;

// Builds a transfer ending of the given kind from Ending(kind), then sets the figures the texts
// quote: the bytes that arrived, the declared length if any, the time window and the detail text.
// The defaults let each case give only what its text uses. For example, With(EndingKind::Cut,
// 4000, 10000) is expected to read "the connection closed after 4000 of 10000 bytes".
TransferEnding With(EndingKind kind, std::uint64_t bytes = 0,
                    std::optional<std::uint64_t> declared = std::nullopt,
                    std::chrono::milliseconds within = 0ms, std::string detail = {}) {
    TransferEnding ending = Ending(kind);
    ending.bytes = bytes;
    ending.declared = declared;
    ending.within = within;
    ending.detail = std::move(detail);
    return ending;
}

// An ending whose address was refused before any transfer: its kind is Unaskable and the refusal
// says which check failed. Of the cases below, only the Unparsable one gives a detail, and its
// text ends with that detail after a colon.
TransferEnding Refusal(AddressRefusal refusal, std::string detail = {}) {
    TransferEnding ending = Ending(EndingKind::Unaskable);
    ending.refusal = refusal;
    ending.detail = std::move(detail);
    return ending;
}

// One row of the table. The name is what PrintTo and test::CaseName show, and text is the exact
// string EndingText must return, which is empty for a whole transfer.
struct EndingCase {
    const char* name;
    TransferEnding ending;
    std::string text;
    friend void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }
};

class EndingTextTest : public testing::TestWithParam<EndingCase> {};

// Compares the whole string, so a changed word, figure or separator before libcurl's own text
// fails the case.
TEST_P(EndingTextTest, SaysTheKindWithItsFiguresAndLibcurlsText) {
    EXPECT_EQ(EndingText(GetParam().ending), GetParam().text);
}

// A libcurl-style error message kept as a std::string defined before the tables, so the c_str()
// handed to EndingOfCurlResult points at text that exists. Both suites also append it to their
// expected words, as in "cannot connect: " followed by this text.
const std::string kConnectText =
    "Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server";

// Each case is one ending kind or one address refusal. Endings made by EndingOfCurlResult are
// expected to read as a fixed phrase for the libcurl code, a colon, then libcurl's own text; when
// that text is empty, as in TlsWithoutText, curl_easy_strerror for the code takes its place.
// Stalled endings choose their words by byte count: 0 gives "nothing arrived", 1 gives "1 byte"
// and 5 gives "5 bytes". A cut with a declared length quotes both figures, while a cut that
// libcurl reported quotes libcurl instead.
INSTANTIATE_TEST_SUITE_P(
    Endings, EndingTextTest,
    testing::Values(
        EndingCase{"Whole", Ending(EndingKind::Whole), ""},
        EndingCase{"Stopped", Ending(EndingKind::Stopped), "stopped"},
        EndingCase{"EmptyAddress", Refusal(AddressRefusal::Empty), "the address is empty"},
        EndingCase{"FtpAddress", Refusal(AddressRefusal::NotHttp),
                   "the address does not start with http:// or https://"},
        EndingCase{"ZeroByte", Refusal(AddressRefusal::ZeroByte),
                   "the address cannot be parsed: it holds a zero byte"},
        EndingCase{"Unparsable", Refusal(AddressRefusal::Unparsable, "Bad URL"),
                   "the address cannot be parsed: Bad URL"},
        EndingCase{"HostTooLong", Refusal(AddressRefusal::HostTooLong),
                   "the host name is longer than 255 bytes"},
        EndingCase{"TargetTooLong", Refusal(AddressRefusal::TargetTooLong),
                   "the path and query are longer than 2047 bytes"},
        EndingCase{"CredentialsTooLong", Refusal(AddressRefusal::CredentialsTooLong),
                   "the user name or password is longer than 127 bytes"},
        EndingCase{"MalformedForLibcurl", EndingOfCurlResult(CURLE_URL_MALFORMAT, "Bad URL"),
                   "the address cannot be asked: Bad URL"},
        EndingCase{"CannotSetUp", Ending(EndingKind::CannotSetUp), "libcurl cannot be set up"},
        EndingCase{"NoConnection", EndingOfCurlResult(CURLE_COULDNT_CONNECT, kConnectText.c_str()),
                   "cannot connect: " + kConnectText},
        EndingCase{"TimedOut",
                   EndingOfCurlResult(CURLE_OPERATION_TIMEDOUT, "Operation timed out after 500 ms"),
                   "the time ran out: Operation timed out after 500 ms"},
        EndingCase{"NothingArrived", With(EndingKind::Stalled, 0, std::nullopt, 300ms),
                   "nothing arrived for 300 ms"},
        EndingCase{"OneByteArrived", With(EndingKind::Stalled, 1, std::nullopt, 2000ms),
                   "only 1 byte arrived in 2000 ms"},
        EndingCase{"BytesArrived", With(EndingKind::Stalled, 5, std::nullopt, 2000ms),
                   "only 5 bytes arrived in 2000 ms"},
        EndingCase{"TooSlow", With(EndingKind::TooSlow, 1024, std::nullopt, 60s),
                   "too slow (under 1024 bytes/s for 60 s)"},
        EndingCase{"CutWithItsLength", With(EndingKind::Cut, 4000, 10000),
                   "the connection closed after 4000 of 10000 bytes"},
        EndingCase{"CutAsLibcurlSaw",
                   EndingOfCurlResult(CURLE_PARTIAL_FILE, "transfer closed with 5 bytes remaining"),
                   "the connection ended early: transfer closed with 5 bytes remaining"},
        EndingCase{"HeadCut", Ending(EndingKind::HeadCut), "the head was cut short"},
        EndingCase{
            "NotHttp",
            EndingOfCurlResult(CURLE_UNSUPPORTED_PROTOCOL, "Received HTTP/0.9 when not allowed"),
            "the server's answer is not HTTP: Received HTTP/0.9 when not allowed"},
        EndingCase{"TooLarge", With(EndingKind::TooLarge, 33554432), "larger than 33554432 bytes"},
        EndingCase{"HeadTooLarge", Ending(EndingKind::HeadTooLarge),
                   "the answer's head is larger than libcurl takes"},
        EndingCase{"TooManyRedirects", Ending(EndingKind::TooManyRedirects),
                   "too many redirects (more than 10)"},
        EndingCase{"Untrusted",
                   EndingOfCurlResult(CURLE_PEER_FAILED_VERIFICATION,
                                      "SSL certificate problem: self-signed certificate"),
                   "the server's certificate is not trusted: SSL certificate problem: "
                   "self-signed certificate"},
        EndingCase{"TlsWithoutText", EndingOfCurlResult(CURLE_SSL_CONNECT_ERROR, ""),
                   "the secure connection (TLS) failed: " +
                       std::string(curl_easy_strerror(CURLE_SSL_CONNECT_ERROR))},
        EndingCase{"HttpStatus", StatusEnding(404, std::nullopt), "HTTP 404"},
        EndingCase{"Refused", Ending(EndingKind::Refused), "the body was refused"},
        EndingCase{"Failed", Ending(EndingKind::Failed), "libcurl failed"}),
    test::CaseName());

// Every value in kTlsFailures must have English words that no other value has. set::insert returns
// false in .second when the words are already in the set, so a shared phrase fails on the second
// value that uses it.
TEST(TlsFailureWords, EveryFailureHasItsOwn) {
    std::set<std::string_view> seen;
    for (const TlsFailure failure : kTlsFailures) {
        EXPECT_TRUE(seen.insert(TlsFailureWords(failure).English()).second);
    }
}

// Pairs how a fetch failed with the transfer ending behind it, since FetchFailureText is given
// both.
struct FetchCase {
    const char* name;
    FetchFailure failure;
    TransferEnding ending;
    std::string text;
    friend void PrintTo(const FetchCase& c, std::ostream* os) { *os << c.name; }
};

class FetchFailureTextTest : public testing::TestWithParam<FetchCase> {};

// The expected texts show how the two are combined. NoAnswer puts "no answer from the server: "
// before the ending's own text, except that an untrusted certificate stands alone. Status says
// "the server answered 404" rather than "HTTP 404", but a redirect loop keeps the ending's words.
// Incomplete puts "incomplete: " first, and None over a whole ending gives an empty string.
TEST_P(FetchFailureTextTest, SaysWhatTheStatusTextDoesNot) {
    EXPECT_EQ(FetchFailureText(GetParam().failure, GetParam().ending), GetParam().text);
}

// The last three cases pass a whole ending, so their words come from the fetch failure alone, such
// as the missing closing </playlist>.
INSTANTIATE_TEST_SUITE_P(
    Failures, FetchFailureTextTest,
    testing::Values(
        FetchCase{"Listed", FetchFailure::None, Ending(EndingKind::Whole), ""},
        FetchCase{"Refused", FetchFailure::NoAnswer,
                  EndingOfCurlResult(CURLE_COULDNT_CONNECT, kConnectText.c_str()),
                  "no answer from the server: cannot connect: " + kConnectText},
        FetchCase{"Silent", FetchFailure::NoAnswer,
                  With(EndingKind::Stalled, 0, std::nullopt, 300ms),
                  "no answer from the server: nothing arrived for 300 ms"},
        FetchCase{"Untrusted", FetchFailure::NoAnswer,
                  EndingOfCurlResult(CURLE_PEER_FAILED_VERIFICATION, "SSL certificate problem"),
                  "the server's certificate is not trusted: SSL certificate problem"},
        FetchCase{"NotFound", FetchFailure::Status, StatusEnding(404, std::nullopt),
                  "the server answered 404"},
        FetchCase{"RedirectLoop", FetchFailure::Status, Ending(EndingKind::TooManyRedirects),
                  "too many redirects (more than 10)"},
        FetchCase{"Cut", FetchFailure::Incomplete, With(EndingKind::Cut, 4000, 10000),
                  "incomplete: the connection closed after 4000 of 10000 bytes"},
        FetchCase{"Stalled", FetchFailure::Incomplete,
                  With(EndingKind::Stalled, 0, std::nullopt, 300ms),
                  "incomplete: nothing arrived for 300 ms"},
        FetchCase{"MatchingTooLong", FetchFailure::MatchingTooLong, Ending(EndingKind::Whole),
                  "matching the answer took too long"},
        FetchCase{"PlaylistCutShort", FetchFailure::PlaylistCutShort, Ending(EndingKind::Whole),
                  "incomplete: the playlist has no closing </playlist>"},
        FetchCase{"NotAPlaylist", FetchFailure::NotAPlaylist, Ending(EndingKind::Whole),
                  "the answer is not a playlist"}),
    test::CaseName());

// The one-line status for a number is coarser than FetchFailureText: it says "failed: " and a
// short reason with no libcurl detail or figures, and MatchingTooLong reads the same as
// Incomplete. The song count appears only on the listed line.
TEST(NumberStatusText, SaysHowTheNumberClosedWithItsFigure) {
    // An ending of kind Tls that carries TlsFailure::NotTrusted in its tls field; this case
    // expects the line to name the untrusted certificate.
    TransferEnding untrusted = Ending(EndingKind::Tls);
    untrusted.tls = TlsFailure::NotTrusted;
    const struct {
        FetchFailure failure;
        TransferEnding ending;
        std::string text;
    } cases[] = {
        {FetchFailure::None, Ending(EndingKind::Whole), "QQ:12345 listed, songs in all: 3"},
        {FetchFailure::NoAnswer, Ending(EndingKind::NoConnection),
         "QQ:12345 failed: cannot connect to the server"},
        {FetchFailure::NoAnswer, untrusted,
         "QQ:12345 failed: the server's certificate is not trusted"},
        {FetchFailure::Status, StatusEnding(503, std::nullopt),
         "QQ:12345 failed: the server answered 503"},
        {FetchFailure::Incomplete, Ending(EndingKind::Cut),
         "QQ:12345 failed: the answer is incomplete"},
        {FetchFailure::MatchingTooLong, Ending(EndingKind::Whole),
         "QQ:12345 failed: the answer is incomplete"},
        {FetchFailure::NotAPlaylist, Ending(EndingKind::Whole),
         "QQ:12345 failed: the answer is not a playlist"},
    };
    // Every row uses the number 12345 and a count of 3, so only the failure and the ending change
    // the expected text.
    for (const auto& c : cases) {
        EXPECT_EQ(NumberStatusText("12345", c.failure, c.ending, 3), c.text);
    }
}

// The declared count comes first and the count actually read comes second: 50 and 3 give "declared
// 50, read 3".
TEST(DeclaredSongsText, NamesBothCounts) {
    EXPECT_EQ(DeclaredSongsText(50, 3), "declared 50, read 3");
}

// Each SongSaved sets a different field, and the expected words show which one is spoken. A status
// ending reads as EndingText would, and so does an ending of another kind when nothing else is
// set.
TEST(SongNotSavedText, SaysTheFilesTroubleOrTheWholeAnswerOrTheEnding) {
    SongSaved gone;
    gone.kind = SongSaved::Kind::Dead;
    gone.ending = StatusEnding(404, std::nullopt);
    EXPECT_EQ(SongNotSavedText(gone), "HTTP 404");

    SongSaved slow;
    slow.ending = With(EndingKind::TooSlow, 1024, std::nullopt, 60s);
    EXPECT_EQ(SongNotSavedText(slow), "too slow (under 1024 bytes/s for 60 s)");

    SongSaved linked;
    // With a write error set, its words are expected instead of the Refused ending's "the body was
    // refused", so the file's trouble takes precedence here.
    linked.writeError = FolderRefusal::IsALink;
    linked.ending = Ending(EndingKind::Refused);
    EXPECT_EQ(SongNotSavedText(linked), "it is a link, which is never followed");

    SongSaved crowded;
    // A song left unkept for want of a free name quotes the name it wanted, here "001 a-b.mp3".
    crowded.unkept = SongSaved::Unkept::NoFreeName;
    crowded.wantedName = "001 a-b.mp3";
    EXPECT_EQ(SongNotSavedText(crowded), "no free name for 001 a-b.mp3");

    SongSaved moved;
    moved.unkept = SongSaved::Unkept::RangesDoNotFit;
    EXPECT_EQ(SongNotSavedText(moved), "the server's ranges do not fit");
}

}  // namespace
}  // namespace kavuro::cli
