// What one page read has gathered and concluded so far, fed with the head's lines and the
// body's bytes as they arrive; it knows nothing of sockets or libcurl.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_read_page.h"
#include "text/text.h"

namespace kavuro {

class PageTransfer {
public:
    using Clock = std::chrono::steady_clock;

    PageTransfer(const PageReadLimits& limits, Clock::time_point start);

    // One line of a head (status line, field or the blank line), line end included. A
    // status line starts a new answer (after a redirect, say): only the last one's body
    // counts.
    void HeadLine(std::string_view line, Clock::time_point now);
    // Body bytes of the current answer; gives how many were taken, fewer than given once
    // the body has reached its cap.
    std::size_t BodyBytes(std::string_view data, Clock::time_point now);

    // True when fewer bytes than one per second of the stall time arrived within it.
    bool Stalled(Clock::time_point now) const;
    // True when the current answer's declared length has arrived and nothing has come
    // since for the quiet time: a server that holds the connection open is done.
    bool DoneAndQuiet(Clock::time_point now) const;
    // True when the current answer's head is whole and sends the reader elsewhere (a 3xx
    // with a Location): once it is followed, the quiet is the wait for its target.
    bool IsRedirect() const;
    // Why the current answer's body is not whole after the connection ended normally, or
    // empty when it is.
    std::string Shortfall() const;
    // The current answer declared its length, and that many bytes have arrived.
    bool DeclaredLengthArrived() const { return declaredLength_ && LengthArrived(); }
    bool Capped() const { return capped_; }
    // Bytes that arrived since the stall window last began.
    std::size_t BytesInStallWindow() const { return windowBytes_; }
    // A status line arrived and the blank line after the fields has not.
    bool HeadBegun() const { return answers_ > 0 && !headComplete_; }
    // Answers other than interim (1xx) ones that have begun.
    long Answers() const { return answers_; }

    Bytes TakeBody() { return std::move(body_); }

private:
    void Arrived(std::size_t size, Clock::time_point now);
    bool LengthArrived() const;
    std::size_t FirstReserveBytes() const;

    const PageReadLimits& limits_;
    const std::size_t stallBytes_;  // at least this many bytes per stall time
    Clock::time_point windowStart_;
    Clock::time_point lastArrival_;
    std::size_t windowBytes_ = 0;
    long answers_ = 0;
    // Of the current answer:
    int status_ = 0;                               // 0 when the status line had none
    bool lengthSeen_ = false;                      // the first Content-Length field counts
    std::optional<std::uint64_t> declaredLength_;  // when that field held a number
    bool locationSeen_ = false;
    bool headComplete_ = false;  // its blank line came
    bool reserved_ = false;
    bool capped_ = false;
    Bytes body_;
};

}  // namespace kavuro
