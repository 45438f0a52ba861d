#include "songs/song_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "net/address_check.h"
#include "net/curl_handles.h"
#include "net/curl_share.h"
#include "net/http_head.h"
#include "net/tls_failure.h"
#include "text/text.h"

namespace kavuro {
namespace {

// Collects the head of each answer (a redirect's is replaced by its target's) and
// passes the final body on. No exception may pass through libcurl.
struct Feed {
    const SongBodySink* sink = nullptr;
    SongHead head;
    bool headDone = false;
    bool sinkEnded = false;

    static std::size_t OnHead(char* data, std::size_t, std::size_t size, void* self) {
        auto& feed = *static_cast<Feed*>(self);
        const std::string_view line(data, size);
        if (StartsWithNoCase(line, "http/")) {
            const int status = HeadStatusCode(line);
            if (status >= 100 && status < 200) {
                return size;  // an interim answer
            }
            feed.head = SongHead{};
            feed.head.status = status;
            feed.headDone = false;
        } else if (StartsWithNoCase(line, "content-type:")) {
            const std::string_view value = HeadFieldValue(line, 13);
            feed.head.contentType =
                AsciiLowerCase(HeadFieldValue(value.substr(0, value.find(';')), 0));
        } else if (StartsWithNoCase(line, "content-length:")) {
            feed.head.length = HeadNumber(HeadFieldValue(line, 15));
        } else if (StartsWithNoCase(line, "content-range:")) {
            // "bytes START-END/TOTAL"
            std::string_view value = HeadFieldValue(line, 14);
            if (StartsWithNoCase(value, "bytes ")) {
                value.remove_prefix(6);
                const std::size_t dash = value.find('-');
                const std::size_t slash = value.find('/');
                feed.head.rangeStart = HeadNumber(value.substr(0, dash));
                if (dash != std::string_view::npos && slash != std::string_view::npos &&
                    dash < slash) {
                    feed.head.rangeEnd = HeadNumber(value.substr(dash + 1, slash - dash - 1));
                }
                if (slash != std::string_view::npos) {
                    feed.head.rangeTotal = HeadNumber(value.substr(slash + 1));
                }
            }
        } else if (StartsWithNoCase(line, "etag:")) {
            const std::string_view value = HeadFieldValue(line, 5);
            feed.head.etag = StartsWithNoCase(value, "w/") ? std::string() : std::string(value);
        } else if (StartsWithNoCase(line, "last-modified:")) {
            feed.head.lastModified = HeadFieldValue(line, 14);
        } else if (line == "\r\n" || line == "\n") {
            feed.headDone = true;
        }
        return size;
    }

    static std::size_t OnBody(char* data, std::size_t, std::size_t size, void* self) {
        auto& feed = *static_cast<Feed*>(self);
        try {
            if (feed.sink != nullptr && *feed.sink && !(*feed.sink)(feed.head, {data, size})) {
                feed.sinkEnded = true;
                return 0;
            }
            return size;
        } catch (...) {
            feed.sinkEnded = true;
            return 0;
        }
    }
};

}  // namespace

SongAnswer RequestSong(std::string_view address, const SongRequest& request,
                       const std::stop_token& stop, const SongBodySink& sink) {
    SongAnswer answer;
    CheckedAddress checked = CheckAddress(address);
    if (!checked.url) {
        answer.reason = std::move(checked.refusal);
        answer.unaskable = true;
        return answer;
    }
    CURLSH* internet = ProcessCurlShare();
    const EasyHandle easy(curl_easy_init());
    const MultiHandle multi(curl_multi_init());
    const HeaderList proxyHeaders = ProxyHeaders();
    if (internet == nullptr || !easy || !multi || !proxyHeaders) {
        answer.reason = "libcurl cannot be set up";
        return answer;
    }
    std::string range;
    if (request.rangeFrom) {
        range = std::to_string(*request.rangeFrom) + "-" +
                (request.rangeTo ? std::to_string(*request.rangeTo) : std::string());
    }
    HeaderList ifRange;
    if (!request.ifRange.empty()) {
        // A validator of ours in a field of its own: never a line break of the server's.
        if (request.ifRange.find_first_of("\r\n") != std::string::npos) {
            answer.reason = "an unusable validator";
            return answer;
        }
        ifRange.reset(curl_slist_append(nullptr, ("If-Range: " + request.ifRange).c_str()));
        if (!ifRange) {
            answer.reason = "libcurl cannot be set up";
            return answer;
        }
    }
    char errorText[CURL_ERROR_SIZE] = {};
    Feed feed;
    feed.sink = &sink;
    CURL* e = easy.get();
    // clang-format off
    const bool configured =
        SetRequestOptions(e, checked.url.get(), internet, proxyHeaders.get(), errorText,
                          request.connectTimeout) &&
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, std::max(1L, request.minimumBytesPerSecond)) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME,
                         std::max<long>(1, static_cast<long>(request.slowTime.count() / 1000))) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS,
                         request.totalTime.count() > 0 ? CurlMilliseconds(request.totalTime) : 0L) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_NOBODY, request.method == SongRequest::Method::Head ? 1L : 0L) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_RANGE, range.empty() ? nullptr : range.c_str()) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, ifRange.get()) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, Feed::OnHead) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &feed) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, Feed::OnBody) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &feed) == CURLE_OK;
    // clang-format on
    if (!configured) {
        answer.reason = "libcurl cannot be set up";
        return answer;
    }
    const Attached attached(multi.get(), e);
    if (!attached.ok()) {
        answer.reason = "libcurl cannot be set up";
        return answer;
    }
    CURLcode result = CURLE_OK;
    bool failed = false;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            failed = true;
            break;
        }
        if (running == 0) {
            int queued = 0;
            while (const CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
                if (message->msg == CURLMSG_DONE) {
                    result = message->data.result;
                }
            }
            break;
        }
        if (stop.stop_requested()) {
            answer.stopped = true;
            break;
        }
        if (curl_multi_poll(multi.get(), nullptr, 0, kCurlPollMs, nullptr) != CURLM_OK) {
            failed = true;
            break;
        }
    }

    long redirects = 0;
    curl_easy_getinfo(e, CURLINFO_REDIRECT_COUNT, &redirects);
    // A redirect that could not be followed (a loop, another scheme) is no final answer.
    const bool pastRedirects =
        feed.head.status < 300 || feed.head.status > 399 ||
        (result != CURLE_TOO_MANY_REDIRECTS && result != CURLE_UNSUPPORTED_PROTOCOL &&
         result != CURLE_URL_MALFORMAT);
    answer.answered = feed.head.status != 0 && (feed.headDone || answer.stopped) && pastRedirects;
    answer.head = feed.head;
    if (curl_off_t wait = 0;
        curl_easy_getinfo(e, CURLINFO_RETRY_AFTER, &wait) == CURLE_OK && wait > 0) {
        answer.retryAfter = std::chrono::seconds(wait);
    }
    if (answer.stopped) {
        answer.reason = "stopped";
    } else if (failed) {
        answer.reason = "libcurl failed";
    } else if (feed.sinkEnded) {
        answer.reason = "the body was refused";
    } else if (result != CURLE_OK) {
        answer.reason = TransferFailureReason(result, errorText);
        answer.tlsFailure = ClassifyTlsFailure(result, errorText);
        answer.unaskable = result == CURLE_UNSUPPORTED_PROTOCOL || result == CURLE_URL_MALFORMAT ||
                           result == CURLE_TOO_MANY_REDIRECTS;
        // The connect time-out ends with the same code before anything is connected.
        curl_off_t connected = 0;
        answer.tooSlow = result == CURLE_OPERATION_TIMEDOUT && request.totalTime.count() == 0 &&
                         curl_easy_getinfo(e, CURLINFO_CONNECT_TIME_T, &connected) == CURLE_OK &&
                         connected > 0;
    } else {
        answer.complete = true;
    }
    return answer;
}

std::string AddressHost(std::string_view address) {
    const CheckedAddress checked = CheckAddress(address);
    char* host = nullptr;
    if (!checked.url || curl_url_get(checked.url.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) {
        return {};
    }
    std::string lower = AsciiLowerCase(host);
    curl_free(host);
    return lower;
}

bool IsTextOrPage(std::string_view contentType, std::string_view firstBytes) {
    if (StartsWithNoCase(contentType, "text/") ||
        StartsWithNoCase(contentType, "application/xhtml") ||
        StartsWithNoCase(contentType, "application/json")) {
        return true;
    }
    firstBytes.remove_prefix(std::min(firstBytes.find_first_not_of(" \t\r\n"), firstBytes.size()));
    return StartsWithNoCase(firstBytes, "<!doctype html") ||
           StartsWithNoCase(firstBytes, "<html") || StartsWithNoCase(firstBytes, "<?xml") ||
           StartsWithNoCase(firstBytes, "<head") || StartsWithNoCase(firstBytes, "<body");
}

}  // namespace kavuro
