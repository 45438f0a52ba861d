/*
 * Parses head lines one at a time into an HttpHead. A status line starts a fresh head unless its
 * code is 1xx, in which case the lines that follow are passed over. Field lines then fill in
 * length, location, content type, range and validators until a blank line marks the head complete.
 * Lines that come after completion, before any status line, or inside an interim answer leave the
 * head unchanged. HeadFieldValue, HeadNumber and HeadStatusCode are the trimming and number
 * helpers the reader is built on.
 */
#include "net/http_head.h"

#include <algorithm>
#include <charconv>

#include "text/text.h"

namespace kavuro {

bool HeadReader::Read(std::string_view line, std::optional<long> status) {
    if (StartsWithNoCase(line, "http/")) {
        // libcurl's code wins when one is given. Otherwise "HTTP/1.1 302 Found" gives 302, and a
        // line without three digits gives 0, which is not interim and so starts a head with status
        // 0.
        const long code = status.value_or(HeadStatusCode(line));
        interim_ = code >= 100 && code <= 199;
        if (interim_) {
            return false;
        }
        ++answers_;
        // The reset clears everything from an earlier answer, such as a redirect's Location, so a
        // final head inherits none of its fields.
        head_ = HttpHead{};
        head_.status = code;
        return true;
    }
    if (interim_ || head_.complete || answers_ == 0) {
        return false;
    }
    if (line == "\r\n" || line == "\n") {
        head_.complete = true;
    } else if (StartsWithNoCase(line, "content-length:")) {
        // Only the first Content-Length counts, even when it holds no number; lengthSeen then
        // stays true and length stays none.
        if (!head_.lengthSeen) {
            head_.lengthSeen = true;
            head_.length = HeadNumber(HeadFieldValue(line, 15));
        }
    } else if (StartsWithNoCase(line, "location:")) {
        // An empty Location value leaves location empty, so a later non-empty one is still taken.
        if (head_.location.empty()) {
            head_.location = HeadFieldValue(line, 9);
        }
    } else if (StartsWithNoCase(line, "content-type:")) {
        const std::string_view value = HeadFieldValue(line, 13);
        // "Text/HTML; charset=utf-8" becomes "text/html": cut at the first ';', trimmed again,
        // then lowered. A later Content-Type replaces an earlier one.
        head_.contentType = AsciiLowerCase(HeadFieldValue(value.substr(0, value.find(';')), 0));
    } else if (StartsWithNoCase(line, "content-range:")) {
        ReadContentRange(HeadFieldValue(line, 14));
    } else if (StartsWithNoCase(line, "etag:")) {
        const std::string_view value = HeadFieldValue(line, 5);
        // A weak tag such as W/"x" is stored as empty, which also clears an earlier strong tag.
        head_.etag = StartsWithNoCase(value, "w/") ? std::string() : std::string(value);
    } else if (StartsWithNoCase(line, "last-modified:")) {
        head_.lastModified = HeadFieldValue(line, 14);
    }
    return false;
}

// "bytes START-END/TOTAL"
void HeadReader::ReadContentRange(std::string_view value) {
    if (!StartsWithNoCase(value, "bytes ")) {
        return;
    }
    value.remove_prefix(6);
    const std::size_t dash = value.find('-');
    const std::size_t slash = value.find('/');
    head_.rangeStart = HeadNumber(value.substr(0, dash));
    if (dash != std::string_view::npos && slash != std::string_view::npos && dash < slash) {
        head_.rangeEnd = HeadNumber(value.substr(dash + 1, slash - dash - 1));
    }
    if (slash != std::string_view::npos) {
        head_.rangeTotal = HeadNumber(value.substr(slash + 1));
    }
}

std::string_view HeadFieldValue(std::string_view line, std::size_t nameSize) {
    // A nameSize beyond the line's length gives an empty value instead of letting substr throw.
    std::string_view value = line.substr(std::min(nameSize, line.size()));
    value = value.substr(0, value.find_first_of("\r\n"));
    value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
    // On an empty value find_last_not_of gives npos, and npos + 1 wraps to 0, so nothing more is
    // removed.
    value.remove_suffix(value.size() - std::min(value.find_last_not_of(" \t") + 1, value.size()));
    return value;
}

std::optional<std::uint64_t> HeadNumber(std::string_view value) {
    // from_chars refuses a leading '+', which a C conversion accepts; a '-' still reads as no
    // number.
    if (!value.empty() && value.front() == '+') {
        value.remove_prefix(1);
    }
    std::uint64_t length = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    // Text after the digits is allowed, so "12abc" gives 12. A number beyond uint64 range gives
    // none.
    if (error != std::errc() || end == value.data()) {
        return std::nullopt;
    }
    return length;
}

int HeadStatusCode(std::string_view statusLine) {
    const std::size_t space = statusLine.find(' ');
    int code = 0;
    if (space != std::string_view::npos) {
        // "HTTP/1.1 200 OK" yields "200". Fewer than three digits, as in "HTTP/1.1 20", gives 0.
        const std::string_view digits = statusLine.substr(space + 1, 3);
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), code);
        if (error != std::errc() || end != digits.data() + 3) {
            code = 0;
        }
    }
    return code;
}

}  // namespace kavuro
