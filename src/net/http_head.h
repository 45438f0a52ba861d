// An HTTP head read line by line, as libcurl hands it over: the one reader of heads that
// the transfer loop, the page reader and the songs' requests all read through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kavuro {

// One answer's head, as far as it has come.
struct HttpHead {
    long status = 0;               // 0 when the status line held none
    bool complete = false;         // its blank line came
    std::string contentType = {};  // without parameters, lower case
    // The first Content-Length field's number; none when there was none or it held none.
    bool lengthSeen = false;
    std::optional<std::uint64_t> length = {};
    std::optional<std::uint64_t> rangeStart = {};  // a 206's Content-Range "bytes S-E/T"
    std::optional<std::uint64_t> rangeEnd = {};    // its E
    std::optional<std::uint64_t> rangeTotal = {};  // its T, when a number
    // The validators that tell this version of the body from another: a strong ETag (a
    // weak one cannot ask for a range) and Last-Modified, as given.
    std::string etag = {};
    std::string lastModified = {};
    std::string location = {};  // the first Location field that is not empty

    // A whole head that sends the reader elsewhere: any 3xx with a Location.
    bool IsRedirect() const {
        return complete && status >= 300 && status <= 399 && !location.empty();
    }
};

// Reads the heads of one request: a redirect's, an interim (1xx) one's and the final one.
class HeadReader {
public:
    // Takes one line (line end included; a last line may come without one). A status line
    // of an answer that is not interim starts a new head and returns true. status is the
    // code libcurl read from that line, which decides where the reader itself would read
    // otherwise; none reads the line's three digits.
    bool Read(std::string_view line, std::optional<long> status = std::nullopt);

    const HttpHead& Head() const { return head_; }
    // Answers other than interim ones that have begun.
    long Answers() const { return answers_; }
    // A status line arrived and the blank line after the fields has not.
    bool Begun() const { return answers_ > 0 && !head_.complete; }

private:
    void ReadContentRange(std::string_view value);

    HttpHead head_;
    long answers_ = 0;
    bool interim_ = false;  // the lines are an interim answer's, passed over
};

// A field's value (nameSize bytes of "Name:" skipped), without the line end and the
// blanks around it. With nameSize 0, any text so trimmed.
std::string_view HeadFieldValue(std::string_view line, std::size_t nameSize);

// A decimal number at the start of value, as a C decimal conversion reads it; none when
// it holds no number or one too large for any body.
std::optional<std::uint64_t> HeadNumber(std::string_view value);

// The three digits after the protocol of a status line, or 0.
int HeadStatusCode(std::string_view statusLine);

}  // namespace kavuro
