// One request over libcurl from its address to its ending: the one transfer loop of the
// program, which the page reader and the songs' requests both run. It checks the address,
// sets what every request sets, hands the head lines and the final answer's body to its
// listener as they arrive, and names how the request ended. Redirects are its own to
// follow, the moment a redirect's head is whole (a server that holds the connection open
// after one is not waited for; its body is never read), at most kMaxRedirects, each
// target checked as the first address was.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_head.h"
#include "net/transfer_ending.h"

namespace kavuro {

struct TransferRequest {
    enum class Method { Get, Head };
    Method method = Method::Get;
    bool http10 = false;  // asked in HTTP/1.0, whose server closes after each answer
    // The body goes on until the server closes, whatever length it declared.
    bool readPastLength = false;
    std::vector<std::string> fields;  // header fields of our own, "Name: value"
    std::string range;                // "FROM-" or "FROM-TO"; empty for the whole body
    std::chrono::milliseconds connectTimeout{15'000};
    std::chrono::milliseconds totalTime{0};  // for all of it, redirects included; 0: no limit
    // Once connected, a request below leastBytesPerSecond for slowTime ends TooSlow; 0:
    // no such limit.
    long leastBytesPerSecond = 0;
    std::chrono::milliseconds slowTime{0};
    long receiveBufferBytes = 0;  // the size of libcurl's reads; 0 leaves its own
};

// What hears a transfer, on the thread that runs it. What it throws ends the transfer and
// is thrown again from RunTransfer once libcurl has let go.
class TransferListener {
public:
    using Clock = std::chrono::steady_clock;

    // A line of any answer's head (line end included), once head has taken it in;
    // beginsAnswer for the status line of an answer that is not interim.
    virtual void HeadLine(std::string_view line, const HttpHead& head, bool beginsAnswer,
                          Clock::time_point now);
    // Bytes of the final answer's body; gives how many it took: fewer end the transfer,
    // Refused.
    virtual std::size_t Body(std::string_view bytes, const HttpHead& head, Clock::time_point now);
    // The transfer follows a redirect: what came so far was no answer to keep.
    virtual void RedirectFollowed(Clock::time_point now);
    // Asked at least every kCurlPollMs while the transfer waits: an ending to end it with
    // now (Whole: the body is whole), or none to go on.
    virtual std::optional<EndingKind> Watch(Clock::time_point now);

protected:
    ~TransferListener() = default;
};

struct TransferResult {
    // A final answer's status line came from the last server asked.
    bool answered = false;
    HttpHead head;                // that answer's head, as far as it came
    std::uint64_t bodyBytes = 0;  // of its body, as the listener took them
    // How it ended, with the answer's status and the wait the server asked for. A whole
    // answer is Whole whatever its status: the caller judges the status.
    TransferEnding ending;
};

// Blocks until the request ends; a stop request ends it within kCurlPollMs.
TransferResult RunTransfer(std::string_view address, const TransferRequest& request,
                           TransferListener& listener, const std::stop_token& stop);

}  // namespace kavuro
