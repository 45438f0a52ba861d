#include "net/curl_handles.h"

#include <algorithm>
#include <optional>

#include "net/system_proxy.h"

namespace kavuro {
namespace {

constexpr char kUserAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

// Schannel (Windows) fails outright when a certificate's revocation cannot be checked, as
// behind proxies that inspect TLS or firewalls that block the revocation servers: a
// revoked certificate still fails, one whose revocation list cannot be had does not.
// Other TLS libraries take the option and leave it.
bool SetRevocationBestEffort([[maybe_unused]] CURL* easy) {
#ifdef CURLSSLOPT_REVOKE_BEST_EFFORT
    constexpr long kBestEffort = CURLSSLOPT_REVOKE_BEST_EFFORT;
    return curl_easy_setopt(easy, CURLOPT_SSL_OPTIONS, kBestEffort) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_PROXY_SSL_OPTIONS, kBestEffort) == CURLE_OK;
#else
    return true;
#endif
}

}  // namespace

long CurlMilliseconds(std::chrono::milliseconds duration) {
    return static_cast<long>(std::max<std::chrono::milliseconds::rep>(duration.count(), 1));
}

HeaderList ProxyHeaders() {
    return HeaderList(curl_slist_append(nullptr, "Pragma: no-cache"));
}

bool SetRequestOptions(CURL* easy, CURLSH* internet, curl_slist* proxyHeaders, char* errorText,
                       std::chrono::milliseconds connectTimeout) {
    // clang-format off
    const bool set =
        curl_easy_setopt(easy, CURLOPT_SHARE, internet) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        // A redirect is followed by the transfer loop, once its head is whole.
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent) == CURLE_OK &&
        // Only a request that goes through a proxy gets these: a cache must not answer.
        curl_easy_setopt(easy, CURLOPT_HEADEROPT, CURLHEADER_SEPARATE) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_PROXYHEADER, proxyHeaders) == CURLE_OK &&
        // A proxy tunnel's answer is not the server's.
        curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        // A stopped request must not wait for a name lookup to finish.
        curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                         CurlMilliseconds(connectTimeout)) == CURLE_OK &&
        SetRevocationBestEffort(easy);
    // clang-format on
    if (!set) {
        return false;
    }
    // Where users set their proxy in the system's settings (Windows) and not in the
    // environment.
    const std::optional<ProxySetting> proxy = SystemProxy();
    return !proxy || (curl_easy_setopt(easy, CURLOPT_PROXY, proxy->proxy.c_str()) == CURLE_OK &&
                      curl_easy_setopt(easy, CURLOPT_NOPROXY, proxy->noProxy.c_str()) == CURLE_OK);
}

}  // namespace kavuro
