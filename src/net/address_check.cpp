/*
 * Screens an address before any request is made. It runs cheap text checks first: the address must
 * not be empty, must start with the scheme prefix (any case) and must hold no zero byte. Then
 * libcurl's URL parser reads it, and the size limits are applied to the host, target and
 * credentials read back from the parsed handle. A refusal comes back with a null url and a reason;
 * an accepted address carries the parsed handle. CheckRedirect resolves a Location against a copy
 * of the address that answered, renders it as a full URL, and passes that text through
 * CheckAddress, so redirects meet the same limits.
 */
#include "net/address_check.h"

#include <curl/curl.h>

#include "text/text.h"

namespace kavuro {
namespace {

// These limits apply to the parts as libcurl returns them without decoding, not to the address
// text as given.
constexpr std::size_t kMaxHost = 255;
constexpr std::size_t kMaxTarget = 2047;
constexpr std::size_t kMaxUserOrPassword = 127;

struct CurlTextDeleter {
    void operator()(char* text) const { curl_free(text); }
};

// An absent part (no query, no user) and a failed read both give the empty string, which the size
// checks count as zero bytes.
std::string UrlPart(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK) {
        return {};
    }
    // Ownership is taken only after a successful get; curl_free releases the text once the return
    // has copied it into the std::string.
    const std::unique_ptr<char, CurlTextDeleter> owned(text);
    return text;
}

CheckedAddress Refused(AddressRefusal refusal, std::string detail = {}) {
    return {.url = nullptr, .refusal = refusal, .detail = std::move(detail)};
}

}  // namespace

void CurlUrlDeleter::operator()(Curl_URL* url) const {
    curl_url_cleanup(url);
}

CheckedAddress CheckAddress(std::string_view address) {
    if (address.empty()) {
        return Refused(AddressRefusal::Empty);
    }
    // libcurl would also take "http:/host" and the like.
    if (!StartsWithNoCase(address, "http://") && !StartsWithNoCase(address, "https://")) {
        return Refused(AddressRefusal::NotHttp);
    }
    // libcurl reads a C string: a zero byte would end the address early.
    if (address.find('\0') != std::string_view::npos) {
        return Refused(AddressRefusal::ZeroByte);
    }
    CurlUrl url(curl_url());
    if (!url) {
        return Refused(AddressRefusal::NoMemory);
    }
    // curl_url_set needs a zero-terminated string, and a string_view does not promise one.
    const std::string terminated(address);
    if (const CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, terminated.c_str(), 0);
        code != CURLUE_OK) {
        return Refused(AddressRefusal::Unparsable, curl_url_strerror(code));
    }
    const std::string query = UrlPart(url.get(), CURLUPART_QUERY);
    const std::string fragment = UrlPart(url.get(), CURLUPART_FRAGMENT);
    // For example, path "/a", query "x=1" and no fragment give 2 + 3 + 1 = 6, where the 1 counts
    // the "?". An empty query adds nothing.
    const std::size_t targetSize = UrlPart(url.get(), CURLUPART_PATH).size() +
                                   (query.empty() ? 0 : query.size() + 1) +
                                   (fragment.empty() ? 0 : fragment.size() + 1);
    // The host is checked before the target, so an address with both too long is refused as
    // HostTooLong.
    if (UrlPart(url.get(), CURLUPART_HOST).size() > kMaxHost) {
        return Refused(AddressRefusal::HostTooLong);
    }
    if (targetSize > kMaxTarget) {
        return Refused(AddressRefusal::TargetTooLong);
    }
    if (UrlPart(url.get(), CURLUPART_USER).size() > kMaxUserOrPassword ||
        UrlPart(url.get(), CURLUPART_PASSWORD).size() > kMaxUserOrPassword) {
        return Refused(AddressRefusal::CredentialsTooLong);
    }
    return {.url = std::move(url), .refusal = AddressRefusal::None, .detail = {}};
}

CheckedAddress CheckRedirect(const CurlUrl& from, std::string_view location) {
    if (location.find('\0') != std::string_view::npos) {
        return Refused(AddressRefusal::ZeroByte);
    }
    // The copy is what gets changed, so the caller's handle keeps the address that answered.
    const CurlUrl target(curl_url_dup(from.get()));
    if (!target) {
        return Refused(AddressRefusal::NoMemory);
    }
    const std::string terminated(location);
    // Setting a URL on a handle that already holds one resolves a relative Location against it.
    // The flags escape spaces and bytes beyond ASCII instead of refusing them.
    if (const CURLUcode code = curl_url_set(target.get(), CURLUPART_URL, terminated.c_str(),
                                            CURLU_URLENCODE | CURLU_ALLOW_SPACE);
        code != CURLUE_OK) {
        // A scheme libcurl rejects maps to NotHttp. Any other scheme that gets through is still
        // refused by CheckAddress's prefix check.
        return code == CURLUE_UNSUPPORTED_SCHEME
                   ? Refused(AddressRefusal::NotHttp)
                   : Refused(AddressRefusal::Unparsable, curl_url_strerror(code));
    }
    char* text = nullptr;
    if (const CURLUcode code = curl_url_get(target.get(), CURLUPART_URL, &text, 0);
        code != CURLUE_OK) {
        return Refused(
            code == CURLUE_OUT_OF_MEMORY ? AddressRefusal::NoMemory : AddressRefusal::Unparsable,
            curl_url_strerror(code));
    }
    const std::unique_ptr<char, CurlTextDeleter> owned(text);
    // Reparsing the full text applies the same prefix, zero-byte and size checks; the result owns
    // a fresh handle, not target.
    return CheckAddress(text);
}

}  // namespace kavuro
