#include "net/address_check.h"

#include <curl/curl.h>

#include "text/text.h"

namespace kavuro {
namespace {

constexpr std::size_t kMaxHost = 255;
constexpr std::size_t kMaxTarget = 2047;
constexpr std::size_t kMaxUserOrPassword = 127;

struct CurlTextDeleter {
    void operator()(char* text) const { curl_free(text); }
};

std::string UrlPart(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK) {
        return {};
    }
    const std::unique_ptr<char, CurlTextDeleter> owned(text);
    return text;
}

CheckedAddress Refused(std::string refusal) {
    return {.url = nullptr, .refusal = std::move(refusal)};
}

}  // namespace

void CurlUrlDeleter::operator()(Curl_URL* url) const {
    curl_url_cleanup(url);
}

CheckedAddress CheckAddress(std::string_view address) {
    if (address.empty()) {
        return Refused("the address is empty");
    }
    // libcurl would also take "http:/host" and the like.
    if (!StartsWithNoCase(address, "http://") && !StartsWithNoCase(address, "https://")) {
        return Refused("the address does not start with http:// or https://");
    }
    // libcurl reads a C string: a zero byte would end the address early.
    if (address.find('\0') != std::string_view::npos) {
        return Refused("the address cannot be parsed: it holds a zero byte");
    }
    CurlUrl url(curl_url());
    if (!url) {
        return Refused("out of memory");
    }
    const std::string terminated(address);
    if (const CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, terminated.c_str(), 0);
        code != CURLUE_OK) {
        return Refused(std::string("the address cannot be parsed: ") + curl_url_strerror(code));
    }
    const std::string query = UrlPart(url.get(), CURLUPART_QUERY);
    const std::string fragment = UrlPart(url.get(), CURLUPART_FRAGMENT);
    const std::size_t targetSize = UrlPart(url.get(), CURLUPART_PATH).size() +
                                   (query.empty() ? 0 : query.size() + 1) +
                                   (fragment.empty() ? 0 : fragment.size() + 1);
    if (UrlPart(url.get(), CURLUPART_HOST).size() > kMaxHost) {
        return Refused("the host name is longer than 255 bytes");
    }
    if (targetSize > kMaxTarget) {
        return Refused("the path and query are longer than 2047 bytes");
    }
    if (UrlPart(url.get(), CURLUPART_USER).size() > kMaxUserOrPassword ||
        UrlPart(url.get(), CURLUPART_PASSWORD).size() > kMaxUserOrPassword) {
        return Refused("the user name or password is longer than 127 bytes");
    }
    return {.url = std::move(url), .refusal = {}};
}

}  // namespace kavuro
