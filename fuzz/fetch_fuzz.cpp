// The whole fetch over any answer: the loopback server plays the fuzzer's bytes as the
// reply (redirects included, to itself), the fetch fills a recording window, and the
// window ends in one of the states a fetch promises. The edit box text comes from the
// input too, and never reaches the request line unescaped.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "loopback_guard.h"
#include "net/http_read_page.h"
#include "playlist/fetch_texts.h"
#include "playlist/playlist_fetch.h"
#include "support/loopback_http_server.h"
#include "support/recording_listener.h"
#include "text/text.h"

namespace {

using namespace kavuro;
namespace texts = fetch_texts;

constexpr std::string_view kPath = "/fcg-bin/cgi_playlist_xml.fcg";
// The fewest bytes a song's record can take: the pattern's literal text.
constexpr std::size_t kRecordBytes = 120;

test::LoopbackHttpServer* server = nullptr;

PageReadLimits Limits(std::uint8_t choice) {
    PageReadLimits limits;
    limits.connectTimeout = std::chrono::seconds(2);
    limits.stallTime = std::chrono::seconds(5);
    limits.totalTime = std::chrono::seconds(10);
    // Now and then a small body cap, so that the cut at the cap is fuzzed too.
    constexpr std::size_t kCaps[] = {32u << 20, 64, 1024, 16384};
    limits.maxBodyBytes = kCaps[choice % 4];
    return limits;
}

bool HasNoCase(std::string_view text, std::string_view word) {
    return std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
               const auto fold = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return fold(a) == fold(b);
           }) != text.end();
}

// The first request asks for the path with the box text escaped: nothing but unreserved
// bytes and %XX after "uin=", so that no pasted text can add a field or a line.
void CheckFirstRequest(const std::string& head) {
    const std::string start = "GET " + std::string(kPath) + "?uin=";
    FUZZ_CHECK(head.starts_with(start));
    const std::size_t end = head.find(" HTTP/1.0\r\n", start.size());
    FUZZ_CHECK(end != std::string::npos);
    const std::string_view number = std::string_view(head).substr(start.size(), end - start.size());
    for (std::size_t i = 0; i < number.size(); ++i) {
        const char c = number[i];
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        const bool escape = c == '%' && i + 2 < number.size() &&
                            std::isxdigit(static_cast<unsigned char>(number[i + 1])) != 0 &&
                            std::isxdigit(static_cast<unsigned char>(number[i + 2])) != 0;
        FUZZ_CHECK(unreserved || escape);
        if (escape) {
            i += 2;
        }
    }
}

void CheckListed(const test::RecordingListener& window, const FetchOutcome& outcome,
                 const std::string& boxText, const std::string& reply) {
    const std::vector<Text> history = window.StatusHistory();
    const std::vector<test::RecordingListener::Row> rows = window.Rows();
    const std::vector<std::string> calls = window.Calls();
    const std::size_t songs = outcome.songs.size();
    if (std::find(calls.begin(), calls.end(), "ListCleared") == calls.end()) {
        // An empty answer leaves the list alone.
        FUZZ_CHECK(songs == 0 && rows.size() == 1 && rows[0][0] == "kept");
        FUZZ_CHECK(history.size() == 2);
    } else {
        FUZZ_CHECK(rows.size() == songs);
        FUZZ_CHECK(history.size() == rows.size() + 2);
    }
    FUZZ_CHECK(history.back() == ConcatTexts(texts::kQQ, boxText, texts::kDoneTotal,
                                             IntegerToText(static_cast<std::int32_t>(songs))));
    FUZZ_CHECK(outcome.source.statusText == history.back());
    FUZZ_CHECK(window.Source() == outcome.source);
    FUZZ_CHECK(songs * kRecordBytes <= reply.size());
    // Songs are listed only from a playlist closed after them.
    FUZZ_CHECK(songs == 0 || HasNoCase(reply, "</playlist"));
    // A listing failed in nothing; the one thing it adds is a song count other than the
    // one declared.
    FUZZ_CHECK(outcome.failure == FetchFailure::None && outcome.ending.kind == EndingKind::Whole);
    FUZZ_CHECK(outcome.source.reason.empty() || outcome.source.reason.starts_with("declared "));
    // A chunked body is pieced together by the reader, so its values need not stand
    // whole in the reply. A zero byte is read as '?'.
    const bool whole = !HasNoCase(reply, "chunked");
    std::string replyRead = reply;
    std::replace(replyRead.begin(), replyRead.end(), '\0', '?');
    for (std::size_t row = 0; row < songs; ++row) {
        const Text& address = rows[row][1];
        FUZZ_CHECK(outcome.songs[row].address == address);
        FUZZ_CHECK(address.find('\n') == Text::npos && address.find('\0') == Text::npos);
        FUZZ_CHECK(history[row + 1].ends_with(ConcatTexts(texts::kAddressLabel, address)));
        FUZZ_CHECK(!whole || replyRead.find(address) != std::string::npos);
        FUZZ_CHECK(rows[row][0].find(texts::kRowNameSingerSeparator) != Text::npos);
    }
}

void CheckFailed(const test::RecordingListener& window, const FetchOutcome& outcome,
                 const std::string& boxText) {
    const std::vector<Text> history = window.StatusHistory();
    FUZZ_CHECK(history.size() == 2);
    const Text cannotConnect = ConcatTexts(texts::kQQ, boxText, texts::kCannotConnect);
    const Text serverSaid = ConcatTexts(texts::kQQ, boxText, texts::kServerReturned);
    const Text incomplete = ConcatTexts(texts::kQQ, boxText, texts::kIncomplete);
    const Text unrecognised = ConcatTexts(texts::kQQ, boxText, texts::kUnrecognised);
    FUZZ_CHECK(history[1] == cannotConnect || history[1].starts_with(serverSaid) ||
               history[1] == incomplete || history[1] == unrecognised);
    // The window's text is the one the failure's kind gives, and no stop ended the read.
    FUZZ_CHECK(outcome.failure != FetchFailure::None);
    FUZZ_CHECK(history[1].starts_with(
        ConcatTexts(texts::kQQ, boxText, texts::FailureText(outcome.failure, outcome.ending))));
    FUZZ_CHECK(outcome.ending.kind != EndingKind::Stopped);
    FUZZ_CHECK(outcome.source.statusText == history[1]);
    const std::vector<std::string> calls = window.Calls();
    FUZZ_CHECK(std::find(calls.begin(), calls.end(), "ListCleared") == calls.end());
    FUZZ_CHECK(window.Rows().size() == 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The guard is in force: a connection elsewhere and a name are refused. The first
    // probe is to 0.0.0.0, which stays on this machine even without the guard; once it
    // is refused the guard (connect and getaddrinfo together) is known to be linked in,
    // and the name is safe to try.
    const std::size_t connections = fuzz::RefusedConnections();
    const std::size_t lookups = fuzz::RefusedLookups();
    FUZZ_CHECK(!HttpReadPage("http://0.0.0.0:9/").answered);
    FUZZ_CHECK(fuzz::RefusedConnections() > connections);
    FUZZ_CHECK(!HttpReadPage("http://kavuro.invalid/").answered);
    FUZZ_CHECK(fuzz::RefusedLookups() > lookups);

    static test::LoopbackHttpServer loopback;
    server = &loopback;
    fuzz::AllowLoopbackPort(server->Port());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::size_t boxSize = std::min<std::size_t>(data[0] % 16, size - 2);
    const Text boxText = BytesToText(std::string(reinterpret_cast<const char*>(data) + 2, boxSize));
    const std::string reply(reinterpret_cast<const char*>(data) + 2 + boxSize, size - 2 - boxSize);

    test::ScriptedAnswer answer;
    answer.raw = reply;
    server->SetAnswer(std::string(kPath), answer);

    test::RecordingListener window;
    window.SetRows({{"kept", "row"}});
    SharedMatcher matcher;
    const std::string prefix = server->Address(std::string(kPath) + "?uin=");
    const FetchOutcome outcome =
        FetchPlaylist(boxText, {prefix, Limits(data[1])}, matcher, {}, &window);

    // The server's side of every connection ends here too, so that nothing of this
    // input is still running (or allocating) when the next begins or the leak check looks.
    FUZZ_CHECK(server->WaitUntilIdle(std::chrono::seconds(10)));
    const std::vector<std::string> requests = server->TakeRequests();
    FUZZ_CHECK(!requests.empty());
    CheckFirstRequest(requests.front());
    FUZZ_CHECK(window.StatusHistory().front() == texts::kFetching);
    switch (outcome.kind) {
        case FetchOutcome::Kind::Listed:
            CheckListed(window, outcome, boxText, reply);
            break;
        case FetchOutcome::Kind::Failed:
            CheckFailed(window, outcome, boxText);
            break;
        case FetchOutcome::Kind::Cancelled:
            FUZZ_CHECK(!"a fetch nobody stopped was cancelled");
    }
    return 0;
}
