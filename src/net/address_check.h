// Which addresses a page read may ask for, decided before any network is touched.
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

struct CheckedAddress {
    CurlUrl url;          // split up, dot segments resolved, nothing escaped; null when refused
    std::string refusal;  // why it was refused, in plain English; empty when accepted
};

// Accepts an address that starts with "http://" or "https://" (in any case), that libcurl
// can parse, and whose host (at most 255 bytes), target (path, query and fragment, at most
// 2047) and user name and password (at most 127 each) fit.
CheckedAddress CheckAddress(std::string_view address);

}  // namespace kavuro
