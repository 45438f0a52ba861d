// Which addresses a request may ask for, decided before any network is touched: the
// first address and every redirect's.
#pragma once

#include <memory>
#include <string>
#include <string_view>

struct Curl_URL;  // libcurl's CURLU

namespace kavuro {

struct CurlUrlDeleter {
    void operator()(Curl_URL* url) const;
};
using CurlUrl = std::unique_ptr<Curl_URL, CurlUrlDeleter>;

// Why an address is refused.
enum class AddressRefusal {
    None,
    Empty,
    NotHttp,             // it does not start with "http://" or "https://"
    ZeroByte,            // it holds a zero byte, which would end it early for libcurl
    Unparsable,          // libcurl cannot parse it (a space, a control byte, ...)
    HostTooLong,         // more than 255 bytes
    TargetTooLong,       // path, query and fragment: more than 2047 bytes
    CredentialsTooLong,  // a user name or password of more than 127 bytes
    NoMemory,            // no memory to parse it
};

struct CheckedAddress {
    CurlUrl url;  // split up, dot segments resolved, nothing escaped; null when refused
    AddressRefusal refusal = AddressRefusal::None;
    std::string detail;  // when Unparsable: the parser's own words
};

// Accepts an address that starts with "http://" or "https://" (in any case), that libcurl
// can parse, and whose host (at most 255 bytes), target (path, query and fragment, at most
// 2047) and user name and password (at most 127 each) fit.
CheckedAddress CheckAddress(std::string_view address);

// Where a redirect's Location leads from the address that answered with it (a relative
// one read against that address, spaces and bytes beyond ASCII escaped, as libcurl does
// when it follows), checked as CheckAddress checks any address.
CheckedAddress CheckRedirect(const CurlUrl& from, std::string_view location);

}  // namespace kavuro
