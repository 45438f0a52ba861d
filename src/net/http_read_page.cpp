#include "net/http_read_page.h"

#include <curl/curl.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "net/address_check.h"
#include "net/curl_handles.h"
#include "net/curl_share.h"
#include "net/page_transfer.h"
#include "net/tls_failure.h"

namespace kavuro {
namespace {

using Clock = std::chrono::steady_clock;

// Hands libcurl's callbacks to the transfer. No exception may pass through libcurl: one
// ends the transfer and is thrown again once libcurl has let go.
class CurlFeed {
public:
    explicit CurlFeed(PageTransfer& transfer) : transfer_(transfer) {}

    static std::size_t OnHead(char* data, std::size_t, std::size_t size, void* self) {
        auto& feed = *static_cast<CurlFeed*>(self);
        try {
            feed.transfer_.HeadLine(std::string_view(data, size), Clock::now());
            return size;
        } catch (...) {
            feed.failure_ = std::current_exception();
            return 0;
        }
    }

    static std::size_t OnBody(char* data, std::size_t, std::size_t size, void* self) {
        auto& feed = *static_cast<CurlFeed*>(self);
        try {
            return feed.transfer_.BodyBytes(std::string_view(data, size), Clock::now());
        } catch (...) {
            feed.failure_ = std::current_exception();
            return 0;
        }
    }

    void RethrowFailure() const {
        if (failure_) {
            std::rethrow_exception(failure_);
        }
    }

private:
    PageTransfer& transfer_;
    std::exception_ptr failure_;
};

// The page reader's own options on top of every request's.
bool Configure(CURL* easy, curl_slist* headers, CurlFeed& feed, const PageReadLimits& limits) {
    // clang-format off
    return curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers) == CURLE_OK &&
        // The body goes on until the server closes, whatever its length said.
        curl_easy_setopt(easy, CURLOPT_IGNORE_CONTENT_LENGTH, 1L) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, CurlMilliseconds(limits.totalTime)) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, CurlFeed::OnHead) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &feed) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, CurlFeed::OnBody) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &feed) == CURLE_OK;
    // clang-format on
}

enum class Ending { Finished, Stopped, Stalled, DoneAndQuiet, Failed };

// Runs the transfer until libcurl finishes it (its result in result) or the reader's own
// limits or a stop end it.
// A redirect libcurl has followed is no answer that is done: its target may take longer
// than the quiet time to answer. (One the server holds open after its declared length,
// libcurl would follow only at the close; it ends the read as other answers do.)
bool DoneAndQuiet(CURL* easy, const PageTransfer& transfer, Clock::time_point now) {
    long redirects = 0;
    return transfer.DoneAndQuiet(now) &&
           (!transfer.IsRedirect() ||
            curl_easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &redirects) != CURLE_OK ||
            redirects < transfer.Answers());
}

Ending Drive(CURLM* multi, CURL* easy, const std::stop_token& stop, const PageTransfer& transfer,
             CURLcode& result) {
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            return Ending::Failed;
        }
        if (running == 0) {
            int queued = 0;
            while (const CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg == CURLMSG_DONE) {
                    result = message->data.result;
                }
            }
            return Ending::Finished;
        }
        if (stop.stop_requested()) {
            return Ending::Stopped;
        }
        const Clock::time_point now = Clock::now();
        if (DoneAndQuiet(easy, transfer, now)) {
            return Ending::DoneAndQuiet;
        }
        if (transfer.Stalled(now)) {
            return Ending::Stalled;
        }
        if (curl_multi_poll(multi, nullptr, 0, kCurlPollMs, nullptr) != CURLM_OK) {
            return Ending::Failed;
        }
    }
}

// Why a read that ended this way did not give a whole answer; empty when it did.
std::string Failure(Ending ending, CURLcode result, const char* errorText,
                    const PageTransfer& transfer, const PageReadLimits& limits) {
    switch (ending) {
        case Ending::DoneAndQuiet:
            return {};
        case Ending::Stopped:
            return "stopped";
        case Ending::Stalled:
            if (const std::size_t trickle = transfer.BytesInStallWindow(); trickle > 0) {
                return "only " + std::to_string(trickle) + (trickle == 1 ? " byte" : " bytes") +
                       " arrived in " + std::to_string(limits.stallTime.count()) + " ms";
            }
            return "nothing arrived for " + std::to_string(limits.stallTime.count()) + " ms";
        case Ending::Failed:
            return "libcurl failed";
        case Ending::Finished:
            break;
    }
    if (result == CURLE_TOO_MANY_REDIRECTS) {
        return "too many redirects (more than " + std::to_string(kMaxRedirects) + ")";
    }
    if (result == CURLE_WRITE_ERROR && transfer.Capped()) {
        return "the body reached the cap of " + std::to_string(limits.maxBodyBytes) + " bytes";
    }
    // libcurl refuses an oversized head as if memory had run out.
    if (result == CURLE_OUT_OF_MEMORY && transfer.HeadBegun()) {
        return "the answer's head is larger than libcurl takes";
    }
    // A connection that breaks once the declared length has arrived (a TLS close some
    // Schannels read as a failure, a reset) has given the whole body.
    if (result == CURLE_RECV_ERROR && transfer.DeclaredLengthArrived()) {
        return {};
    }
    if (result != CURLE_OK) {
        return TransferFailureReason(result, errorText);
    }
    return transfer.Shortfall();
}

PageAnswer Refused(std::string reason) {
    PageAnswer answer;
    answer.reason = std::move(reason);
    return answer;
}

}  // namespace

PageAnswer HttpReadPage(const Text& address, std::stop_token stop, const PageReadLimits& limits) {
    CheckedAddress checked = CheckAddress(address);
    if (!checked.url) {
        return Refused(std::move(checked.refusal));
    }
    if (stop.stop_requested()) {
        return Refused("stopped");
    }
    CURLSH* internet = ProcessCurlShare();
    if (internet == nullptr) {
        return Refused("libcurl cannot be set up");
    }
    const HeaderList headers(curl_slist_append(nullptr, "Accept: */*"));
    const HeaderList proxyHeaders = ProxyHeaders();
    char errorText[CURL_ERROR_SIZE] = {};  // outlives the easy handle that writes it
    const EasyHandle easy(curl_easy_init());
    const MultiHandle multi(curl_multi_init());
    if (!easy || !multi || !headers || !proxyHeaders) {
        return Refused("libcurl cannot be set up");
    }
    PageTransfer transfer(limits, Clock::now());
    CurlFeed feed(transfer);
    if (!SetRequestOptions(easy.get(), checked.url.get(), internet, proxyHeaders.get(), errorText,
                           limits.connectTimeout) ||
        !Configure(easy.get(), headers.get(), feed, limits)) {
        return Refused("libcurl cannot be set up");
    }
    Ending ending = Ending::Failed;
    CURLcode result = CURLE_OK;
    {
        const Attached attached(multi.get(), easy.get());
        if (!attached.ok()) {
            return Refused("libcurl cannot be set up");
        }
        ending = Drive(multi.get(), easy.get(), stop, transfer, result);
    }
    feed.RethrowFailure();
    const std::string failure = Failure(ending, result, errorText, transfer, limits);

    // A redirect followed to a server that never answered leaves no answer, though
    // libcurl still reports the redirect's status.
    long status = 0;
    long redirects = 0;
    PageAnswer answer;
    if (curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status) == CURLE_OK &&
        curl_easy_getinfo(easy.get(), CURLINFO_REDIRECT_COUNT, &redirects) == CURLE_OK &&
        status != 0 && transfer.Answers() > redirects) {
        answer.answered = true;
        answer.status = status;
        answer.body = transfer.TakeBody();
        answer.complete = failure.empty();
        answer.tooManyRedirects = result == CURLE_TOO_MANY_REDIRECTS;
        if (curl_off_t wait = 0;
            curl_easy_getinfo(easy.get(), CURLINFO_RETRY_AFTER, &wait) == CURLE_OK && wait > 0) {
            answer.retryAfter = std::chrono::seconds(wait);
        }
        answer.reason =
            failure.empty() || answer.tooManyRedirects ? failure : "incomplete: " + failure;
    } else {
        answer.reason = failure.empty() ? "no answer" : failure;
        if (ending == Ending::Finished) {
            answer.tlsFailure = ClassifyTlsFailure(result, errorText);
        }
    }
    return answer;
}

}  // namespace kavuro
