// One request for a song's address over libcurl, as the page reader makes them (http and
// https only, at most 10 redirects, the process's share and the system's proxy), with the
// body handed on as it arrives instead of held: songs can be far larger than pages.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "net/tls_failure.h"

namespace kavuro {

// The final answer's head, as far as it matters to a song.
struct SongHead {
    long status = 0;
    std::string contentType;                  // without parameters, lower case
    std::optional<std::uint64_t> length;      // Content-Length
    std::optional<std::uint64_t> rangeStart;  // a 206's Content-Range "bytes S-E/T"
    std::optional<std::uint64_t> rangeEnd;    // its E
    std::optional<std::uint64_t> rangeTotal;  // its T, when a number
    // The validators that tell this version of the body from another: a strong ETag (a
    // weak one cannot ask for a range) and Last-Modified, as given.
    std::string etag;
    std::string lastModified;
};

struct SongAnswer {
    bool answered = false;  // a final answer's head arrived
    SongHead head;
    bool complete = false;  // the transfer ended normally, the body whole
    bool stopped = false;
    // The address can never be asked: another scheme, a malformed address, a redirect loop
    // or a redirect to such an address. Asking again cannot help.
    bool unaskable = false;
    bool tooSlow = false;  // connected, then below the request's minimum rate for its slow time
    std::optional<std::chrono::seconds> retryAfter;
    std::string reason;                        // why it is not complete, in plain English
    TlsFailure tlsFailure = TlsFailure::None;  // the secure connection failed: why
};

struct SongRequest {
    enum class Method { Head, Get };
    Method method = Method::Get;
    std::optional<std::uint64_t> rangeFrom;  // "Range: bytes=FROM-" (or FROM-TO)
    std::optional<std::uint64_t> rangeTo;
    // "If-Range": the range only while the body is still the version this validator names,
    // else the whole body.
    std::string ifRange;
    std::chrono::milliseconds connectTimeout{15'000};
    // Abandoned as too slow below minimumBytesPerSecond for slowTime.
    long minimumBytesPerSecond = 1;
    std::chrono::milliseconds slowTime{30'000};
    std::chrono::milliseconds totalTime{0};  // 0: no limit
};

// Takes the final answer's body bytes as they come; false ends the transfer there.
using SongBodySink = std::function<bool(const SongHead& head, std::string_view bytes)>;

// Blocks until the transfer ends; a stop request ends it within 50 ms. An address the
// page reader would refuse gives the empty answer without touching the network.
SongAnswer RequestSong(std::string_view address, const SongRequest& request,
                       const std::stop_token& stop, const SongBodySink& sink = {});

// The host of an http or https address, lower case; empty when the page reader refuses it.
std::string AddressHost(std::string_view address);

// A body that is a web page or text, not a song: by its content type, or, without a
// telling one, by how its first bytes begin.
bool IsTextOrPage(std::string_view contentType, std::string_view firstBytes);

}  // namespace kavuro
