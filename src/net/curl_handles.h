// What every request of the program shares on top of the process's share: owners of the
// libcurl handles, and the options that make a request ours (http and https only, the one
// user agent, the system's proxy). The transfer loop starts each request from here.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <memory>

namespace kavuro {

inline constexpr int kCurlPollMs = 50;  // bounds how late a stop request or a stall is seen

struct CurlEasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct CurlMultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct CurlListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, CurlEasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, CurlMultiDeleter>;
using HeaderList = std::unique_ptr<curl_slist, CurlListDeleter>;

// Removes the easy handle from the multi handle before either is cleaned up.
class Attached {
public:
    Attached(CURLM* multi, CURL* easy)
        : multi_(multi), easy_(easy), ok_(curl_multi_add_handle(multi, easy) == CURLM_OK) {}
    ~Attached() {
        if (ok_) {
            curl_multi_remove_handle(multi_, easy_);
        }
    }
    Attached(const Attached&) = delete;
    Attached& operator=(const Attached&) = delete;
    bool ok() const { return ok_; }

private:
    CURLM* multi_;
    CURL* easy_;
    bool ok_;
};

// libcurl's milliseconds: at least 1, since 0 would mean no limit.
long CurlMilliseconds(std::chrono::milliseconds duration);

// The header only a proxy sees: a cache must not answer for the server. Null when libcurl
// has no memory for it.
HeaderList ProxyHeaders();

// Sets on easy what every request of the program sets: the process's share (internet),
// http and https only, no redirect followed by libcurl, the user agent, proxyHeaders for a
// proxy alone, errorText (CURL_ERROR_SIZE bytes, outliving the transfer), no signals, a
// quick exit, the connect timeout, revocation checked as far as it can be (server and
// proxy) and the system's proxy. False when libcurl refuses any of it.
bool SetRequestOptions(CURL* easy, CURLSH* internet, curl_slist* proxyHeaders, char* errorText,
                       std::chrono::milliseconds connectTimeout);

}  // namespace kavuro
