// One request for a song's address through the transfer loop, as the page reader makes
// them (http and https only, at most 10 redirects, the process's share and the system's
// proxy), with the body handed on as it arrives instead of held: songs can be far larger
// than pages.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "net/http_head.h"
#include "net/transfer_ending.h"

namespace kavuro {

struct SongAnswer {
    bool answered = false;  // a final answer's head arrived (or began, when stopped)
    HttpHead head;
    // How the request ended: Whole when the body arrived whole, Stopped, Unaskable (the
    // address can never be asked: another scheme, a malformed address, a redirect to
    // such an address), TooSlow, ... with the server's wait (Retry-After).
    TransferEnding ending;

    bool Complete() const { return ending.kind == EndingKind::Whole; }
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
using SongBodySink = std::function<bool(const HttpHead& head, std::string_view bytes)>;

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
