// What one page read has gathered and concluded so far, fed with the head's lines and the
// body's bytes as they arrive; it knows nothing of sockets or libcurl.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "net/http_head.h"
#include "net/http_read_page.h"
#include "net/transfer.h"
#include "text/text.h"

namespace kavuro {

class PageTransfer final : public TransferListener {
public:
    PageTransfer(const PageReadLimits& limits, Clock::time_point start);

    // A new answer (after a redirect, say) drops what the last one gathered: only the
    // last one's body counts.
    void HeadLine(std::string_view line, const HttpHead& head, bool beginsAnswer,
                  Clock::time_point now) override;
    // Body bytes of the current answer; gives how many were taken, fewer than given once
    // the body has reached its cap.
    std::size_t Body(std::string_view data, const HttpHead& head, Clock::time_point now) override;
    // The redirect's head was no page's: its length is not waited for.
    void RedirectFollowed(Clock::time_point now) override;
    // Whole once DoneAndQuiet, Stalled once Stalled.
    std::optional<EndingKind> Watch(Clock::time_point now) override;

    // True when fewer bytes than one per second of the stall time arrived within it.
    bool Stalled(Clock::time_point now) const;
    // True when the current answer's declared length has arrived and nothing has come
    // since for the quiet time: a server that holds the connection open is done.
    bool DoneAndQuiet(Clock::time_point now) const;
    // Why the current answer is not whole after the connection ended normally (HeadCut,
    // or Cut with the bytes that came of those declared), or none when it is.
    std::optional<TransferEnding> Shortfall() const;
    bool Capped() const { return capped_; }
    // Bytes that arrived since the stall window last began.
    std::size_t BytesInStallWindow() const { return windowBytes_; }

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
    // Of the current answer:
    bool headComplete_ = false;
    std::optional<std::uint64_t> declaredLength_;
    bool reserved_ = false;
    bool capped_ = false;
    Bytes body_;
};

}  // namespace kavuro
