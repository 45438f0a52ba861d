// HttpReadPage: one HTTP/1.0 GET of an absolute http or https address, over libcurl.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "net/tls_failure.h"
#include "text/text.h"

namespace kavuro {

// What a read gives: the body, and enough besides to tell a failure from an empty page.
struct PageAnswer {
    Bytes body;             // the final answer's body, as far as it arrived
    bool answered = false;  // a status line arrived from the (final) server
    long status = 0;        // its HTTP status; 0 when nothing answered
    // The body arrived whole: the transfer ended normally (or the declared length had
    // arrived) and no fewer bytes than a Content-Length declared came.
    bool complete = false;
    // The last answer was a redirect past the limit: its status is no page's.
    bool tooManyRedirects = false;
    // How long the server asked to be left alone (Retry-After, in seconds or as a date),
    // when it asked.
    std::optional<std::chrono::seconds> retryAfter;
    // Why the read failed or the body is incomplete, in plain English; empty when
    // complete. For tests and the command-line lister, never shown in the window.
    std::string reason;
    // When no answer came because the secure connection failed: why, for the window's
    // words.
    TlsFailure tlsFailure = TlsFailure::None;
};

struct PageReadLimits {
    std::chrono::milliseconds connectTimeout{15'000};
    std::chrono::milliseconds stallTime{30'000};  // abandoned below 1 byte/s for this long
    std::chrono::milliseconds totalTime{120'000};
    std::size_t maxBodyBytes = 32u << 20;  // the body stops growing here
    // Once a declared Content-Length has arrived, a server that keeps the connection
    // open but sends nothing for this long has finished.
    std::chrono::milliseconds quietAfterLength{1'000};
};

// Blocks until the answer is complete, fails, or stop is requested (then it returns
// within 100 ms with what had arrived). An address CheckAddress refuses gives the
// empty answer without touching the network. Redirects are followed to http and https
// only, at most 10; the answer past the tenth says so. A request through a proxy
// (libcurl's proxy environment) carries "Pragma: no-cache": no cache answers it.
PageAnswer HttpReadPage(const Text& address, std::stop_token stop = {},
                        const PageReadLimits& limits = {});

}  // namespace kavuro
