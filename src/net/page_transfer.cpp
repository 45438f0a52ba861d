/*
 * Gathers the body of the page being read and answers the transfer loop's timing questions. Head
 * lines and body chunks both go through Arrived, which tracks the stall window and the time of the
 * last arrival. Watch ends the read as Whole once a declared length has arrived and the connection
 * has gone quiet, or as Stalled when a window passes without enough bytes. Each new answer or
 * followed redirect drops the body gathered so far, so only the final answer's body is kept,
 * clipped at maxBodyBytes. Shortfall, asked after a normal end, tells a cut head or body from a
 * whole one.
 */
#include "net/page_transfer.h"

#include <algorithm>

namespace kavuro {
namespace {

// A first reserve sized by the declared length saves the body's regrowth for small pages
// without trusting a large declaration.
constexpr std::size_t kFirstReserveWithoutLength = 10240;
constexpr std::size_t kLargestFirstReserve = 102400;

}  // namespace

// The window needs one byte per second of stallTime: 30 s needs 30 bytes, and a stallTime under a
// second still needs 1 byte.
PageTransfer::PageTransfer(const PageReadLimits& limits, Clock::time_point start)
    : limits_(limits),
      stallBytes_(std::max<std::size_t>(
          1, static_cast<std::size_t>(
                 std::chrono::duration_cast<std::chrono::seconds>(limits.stallTime).count()))),
      windowStart_(start),
      lastArrival_(start) {}

void PageTransfer::HeadLine(std::string_view line, const HttpHead& head, bool beginsAnswer,
                            Clock::time_point now) {
    // Head bytes count toward the window as well, so a server sending its head slowly is not taken
    // as stalled.
    Arrived(line.size(), now);
    if (beginsAnswer) {
        reserved_ = false;
        body_.clear();
    }
    // These are copied on every line, so they follow the head as it grows.
    headComplete_ = head.complete;
    declaredLength_ = head.length;
}

void PageTransfer::RedirectFollowed(Clock::time_point) {
    headComplete_ = false;
    declaredLength_.reset();
    reserved_ = false;
    body_.clear();
}

std::size_t PageTransfer::Body(std::string_view data, const HttpHead&, Clock::time_point now) {
    Arrived(data.size(), now);
    if (!reserved_) {
        reserved_ = true;
        body_.reserve(FirstReserveBytes());
    }
    // With a cap of 100, a body of 90 and a chunk of 20, room is 10 and 10 bytes are taken.
    // capped_ records the loss, and HttpReadPage reports a Refused ending with Capped as TooLarge.
    const std::size_t room = limits_.maxBodyBytes - std::min(body_.size(), limits_.maxBodyBytes);
    const std::size_t taken = std::min(data.size(), room);
    body_.append(data.substr(0, taken));
    capped_ = taken < data.size();
    return taken;
}

bool PageTransfer::Stalled(Clock::time_point now) const {
    // windowStart_ moves only when a window fills, so this measures the time since the last full
    // window.
    return now - windowStart_ >= limits_.stallTime;
}

bool PageTransfer::DoneAndQuiet(Clock::time_point now) const {
    // Without a declared length this never fires; the read waits for the server to close.
    return declaredLength_ && LengthArrived() && now - lastArrival_ >= limits_.quietAfterLength;
}

std::optional<EndingKind> PageTransfer::Watch(Clock::time_point now) {
    // Whole is checked before Stalled, so a finished body followed by a long silence is not called
    // stalled.
    if (DoneAndQuiet(now)) {
        return EndingKind::Whole;
    }
    if (Stalled(now)) {
        return EndingKind::Stalled;
    }
    return std::nullopt;
}

std::optional<TransferEnding> PageTransfer::Shortfall() const {
    // This is also the answer when no status line ever arrived, since headComplete_ starts false.
    if (!headComplete_) {
        return Ending(EndingKind::HeadCut);
    }
    if (!LengthArrived()) {
        // For example, 300 bytes of a declared 500 give Cut with bytes 300 and declared 500.
        TransferEnding cut = Ending(EndingKind::Cut);
        cut.bytes = body_.size();
        cut.declared = declaredLength_;
        return cut;
    }
    return std::nullopt;
}

void PageTransfer::Arrived(std::size_t size, Clock::time_point now) {
    lastArrival_ = now;
    windowBytes_ += size;
    // With stallBytes_ 30, arrivals of 12 and then 20 bytes reach 32. The window restarts at the
    // second arrival and the 2 extra bytes are not carried over.
    if (windowBytes_ >= stallBytes_) {
        windowBytes_ = 0;
        windowStart_ = now;
    }
}

bool PageTransfer::LengthArrived() const {
    // More bytes than declared still count as arrived, since the read goes on past the length.
    return headComplete_ && (!declaredLength_ || body_.size() >= *declaredLength_);
}

std::size_t PageTransfer::FirstReserveBytes() const {
    std::size_t bytes = kFirstReserveWithoutLength;
    // A declared 5000 reserves 5001, 1 MB reserves 102400, and 0 or none reserves 10240;
    // maxBodyBytes caps each of these.
    if (declaredLength_ && *declaredLength_ > 0) {
        bytes = static_cast<std::size_t>(
                    std::min<std::uint64_t>(*declaredLength_, kLargestFirstReserve - 1)) +
                1;
    }
    return std::min(bytes, limits_.maxBodyBytes);
}

}  // namespace kavuro
