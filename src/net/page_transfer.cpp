#include "net/page_transfer.h"

#include <algorithm>

#include "net/http_head.h"

namespace kavuro {
namespace {

// A first reserve sized by the declared length saves the body's regrowth for small pages
// without trusting a large declaration.
constexpr std::size_t kFirstReserveWithoutLength = 10240;
constexpr std::size_t kLargestFirstReserve = 102400;

}  // namespace

PageTransfer::PageTransfer(const PageReadLimits& limits, Clock::time_point start)
    : limits_(limits),
      stallBytes_(std::max<std::size_t>(
          1, static_cast<std::size_t>(
                 std::chrono::duration_cast<std::chrono::seconds>(limits.stallTime).count()))),
      windowStart_(start),
      lastArrival_(start) {}

void PageTransfer::HeadLine(std::string_view line, Clock::time_point now) {
    Arrived(line.size(), now);
    if (StartsWithNoCase(line, "http/")) {
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos || line.substr(space + 1, 1) != "1") {
            ++answers_;
        }
        status_ = HeadStatusCode(line);
        lengthSeen_ = false;
        declaredLength_.reset();
        locationSeen_ = false;
        headComplete_ = false;
        reserved_ = false;
        body_.clear();
    } else if (StartsWithNoCase(line, "content-length:")) {
        if (!lengthSeen_) {
            lengthSeen_ = true;
            declaredLength_ = HeadNumber(HeadFieldValue(line, 15));
        }
    } else if (StartsWithNoCase(line, "location:")) {
        locationSeen_ = locationSeen_ || !HeadFieldValue(line, 9).empty();
    } else if (line == "\r\n" || line == "\n") {
        headComplete_ = true;
    }
}

std::size_t PageTransfer::BodyBytes(std::string_view data, Clock::time_point now) {
    Arrived(data.size(), now);
    if (!reserved_) {
        reserved_ = true;
        body_.reserve(FirstReserveBytes());
    }
    const std::size_t room = limits_.maxBodyBytes - std::min(body_.size(), limits_.maxBodyBytes);
    const std::size_t taken = std::min(data.size(), room);
    body_.append(data.substr(0, taken));
    capped_ = taken < data.size();
    return taken;
}

bool PageTransfer::Stalled(Clock::time_point now) const {
    return now - windowStart_ >= limits_.stallTime;
}

bool PageTransfer::DoneAndQuiet(Clock::time_point now) const {
    return declaredLength_ && LengthArrived() && now - lastArrival_ >= limits_.quietAfterLength;
}

bool PageTransfer::IsRedirect() const {
    return headComplete_ && status_ >= 300 && status_ <= 399 && locationSeen_;
}

std::string PageTransfer::Shortfall() const {
    if (!headComplete_) {
        return "the head was cut short";
    }
    if (!LengthArrived()) {
        return "the connection closed after " + std::to_string(body_.size()) + " of " +
               std::to_string(*declaredLength_) + " bytes";
    }
    return {};
}

void PageTransfer::Arrived(std::size_t size, Clock::time_point now) {
    lastArrival_ = now;
    windowBytes_ += size;
    if (windowBytes_ >= stallBytes_) {
        windowBytes_ = 0;
        windowStart_ = now;
    }
}

bool PageTransfer::LengthArrived() const {
    return headComplete_ && (!declaredLength_ || body_.size() >= *declaredLength_);
}

std::size_t PageTransfer::FirstReserveBytes() const {
    std::size_t bytes = kFirstReserveWithoutLength;
    if (declaredLength_ && *declaredLength_ > 0) {
        bytes = static_cast<std::size_t>(
                    std::min<std::uint64_t>(*declaredLength_, kLargestFirstReserve - 1)) +
                1;
    }
    return std::min(bytes, limits_.maxBodyBytes);
}

}  // namespace kavuro
