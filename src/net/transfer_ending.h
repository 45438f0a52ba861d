// How a transfer ended, as a kind that travels through the core: the page reader, the
// playlist fetch and the songs give it, the retry rule judges it, and each front end
// turns it into its own words in the user's language. libcurl's own text rides along
// as a detail only; nothing decides by it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "net/address_check.h"
#include "net/tls_failure.h"

namespace kavuro {

// At most this many redirects are followed; one more ends a request TooManyRedirects.
inline constexpr int kMaxRedirects = 10;

enum class EndingKind {
    Whole,             // the body arrived whole (whatever its HTTP status)
    Stopped,           // a stop request ended it
    Unaskable,         // the address can never be asked: refusal says why, else detail
    CannotSetUp,       // libcurl could not be set up for it
    NoConnection,      // the server's name was not found, or its connection refused
    TimedOut,          // the time allowed ran out
    Stalled,           // fewer bytes than one a second arrived for the stall time
    TooSlow,           // connected, then below the request's least rate for its slow time
    Cut,               // the connection ended before the answer's body was whole
    HeadCut,           // the connection ended inside the answer's head
    NotHttp,           // what the server sent is no HTTP answer
    TooLarge,          // the body grew past what may be taken
    HeadTooLarge,      // the answer's head is larger than libcurl takes
    TooManyRedirects,  // more than kMaxRedirects redirects
    Tls,               // the secure connection failed: tls says why
    HttpStatus,        // a whole answer whose status is no success
    Refused,           // the body's taker refused it
    Failed,            // libcurl failed otherwise
};

struct TransferEnding {
    EndingKind kind = EndingKind::Whole;
    TlsFailure tls = TlsFailure::None;              // when Tls
    AddressRefusal refusal = AddressRefusal::None;  // when Unaskable by the address check
    long status = 0;                                // the final answer's HTTP status, if one came
    std::optional<std::chrono::seconds> retryAfter = {};  // the wait the server asked for
    // Figures the words may give. Cut: the body's bytes that arrived and the length it
    // declared (none when libcurl alone knows, see detail). Stalled: the bytes that arrived
    // within the stall time. TooLarge: the limit. TooSlow: the least rate, in bytes a
    // second, within the slow time.
    std::uint64_t bytes = 0;
    std::optional<std::uint64_t> declared = {};
    std::chrono::milliseconds within{0};
    // libcurl's own text of the failure, or the address parser's; never matched.
    std::string detail = {};

    friend bool operator==(const TransferEnding&, const TransferEnding&) = default;
};

// The kind of a transfer that libcurl ended with result (a CURLcode), with errorText (what
// libcurl wrote into its error buffer) as its detail, or the result's description when
// it wrote none.
TransferEnding EndingOfCurlResult(int result, const char* errorText);

// An ending of kind alone, without figures or detail.
TransferEnding Ending(EndingKind kind);
// A whole answer of status, judged no success: HttpStatus, with the server's wait.
TransferEnding StatusEnding(long status, std::optional<std::chrono::seconds> retryAfter);

// "Whole", "Stopped", ...: the kind's own name, for tests and diagnostics.
const char* EndingKindName(EndingKind kind);

}  // namespace kavuro
