// HttpReadPage: one HTTP/1.0 GET of an absolute http or https address, through the transfer
// loop, its body held whole (up to a cap) and ended by the page's own limits.
#pragma once

#include <chrono>
#include <cstddef>
#include <stop_token>

#include "net/transfer_ending.h"
#include "text/text.h"

namespace kavuro {

// What a read gives: the body, and enough besides to tell a failure from an empty page.
struct PageAnswer {
    Bytes body;             // the final answer's body, as far as it arrived
    bool answered = false;  // a status line arrived from the (final) server
    long status = 0;        // its HTTP status; 0 when nothing answered
    // How the read ended: Whole when the body arrived whole (the transfer ended normally,
    // or the declared length had arrived, and no fewer bytes than a Content-Length
    // declared came), whatever its status. TooManyRedirects comes with the last
    // redirect's status, which is no page's. The server's wait (Retry-After) rides along.
    TransferEnding ending;

    bool Complete() const { return ending.kind == EndingKind::Whole; }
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
// only, at most 10, each as soon as its head is whole; the answer past the tenth says
// so. A request through a proxy (libcurl's proxy environment) carries "Pragma:
// no-cache": no cache answers it.
PageAnswer HttpReadPage(const Text& address, std::stop_token stop = {},
                        const PageReadLimits& limits = {});

}  // namespace kavuro
