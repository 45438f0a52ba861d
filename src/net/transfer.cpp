/*
 * Runs one HTTP request through a libcurl multi handle, passing head lines and body bytes to a
 * TransferListener and turning how the request ended into a TransferEnding. RunTransfer checks the
 * address and sets up the handles and options once. It then runs one leg per request: the first,
 * then each redirect, which it follows itself after checking the target. Callbacks keeps the
 * current leg's head reader, its body count and any exception the listener threw. RunLeg polls
 * until the leg finishes, redirects, is stopped or is ended by the listener's Watch.
 */
#include "net/transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "net/address_check.h"
#include "net/curl_handles.h"
#include "net/curl_share.h"
#include "text/text.h"

namespace kavuro {

void TransferListener::HeadLine(std::string_view, const HttpHead&, bool, Clock::time_point) {}

// Takes every byte given, so a listener that keeps this never cuts a body short.
std::size_t TransferListener::Body(std::string_view bytes, const HttpHead&, Clock::time_point) {
    return bytes.size();
}

void TransferListener::RedirectFollowed(Clock::time_point) {}

// Never ends a transfer early, so RunLeg goes on polling.
std::optional<EndingKind> TransferListener::Watch(Clock::time_point) {
    return std::nullopt;
}

namespace {

using Clock = TransferListener::Clock;

// libcurl's callbacks, with the head reader of the current leg (one request: the first,
// or a redirect's) and what they saw. No exception may pass through libcurl: one ends the
// transfer and is kept to be thrown again.
class Callbacks {
public:
    Callbacks(CURL* easy, TransferListener& listener) : easy_(easy), listener_(listener) {}

    // libcurl's item size is 1 for these callbacks, so the count alone is the byte count;
    // returning anything but that count makes libcurl end the transfer.
    static std::size_t OnHead(char* data, std::size_t, std::size_t size, void* self) {
        auto& callbacks = *static_cast<Callbacks*>(self);
        try {
            const std::string_view line(data, size);
            // libcurl has read the status line before it hands it over: its reading of the
            // code is the one that counts.
            std::optional<long> status;
            // Only status lines, which begin with "HTTP/" in any case, carry a code; other lines
            // pass no status.
            if (long code = 0;
                StartsWithNoCase(line, "http/") &&
                curl_easy_getinfo(callbacks.easy_, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK) {
                status = code;
            }
            const bool begins = callbacks.heads_.Read(line, status);
            // A new answer starts its body count from zero, so only the last answer's body is
            // counted.
            if (begins) {
                callbacks.bodyBytes_ = 0;
            }
            callbacks.listener_.HeadLine(line, callbacks.heads_.Head(), begins, Clock::now());
            return size;
        } catch (...) {
            callbacks.failure_ = std::current_exception();
            // Returning 0 makes libcurl stop with a write error; RunLeg then sees Failed, and
            // RunTransfer throws the kept exception again.
            return 0;
        }
    }

    static std::size_t OnBody(char* data, std::size_t, std::size_t size, void* self) {
        auto& callbacks = *static_cast<Callbacks*>(self);
        try {
            // A redirect is followed at its head: its body is no one's.
            if (callbacks.heads_.Head().IsRedirect()) {
                return size;
            }
            const std::size_t taken = callbacks.listener_.Body(
                std::string_view(data, size), callbacks.heads_.Head(), Clock::now());
            callbacks.bodyBytes_ += taken;
            // Fewer bytes taken than given means the listener's cap was reached: 0 makes libcurl
            // stop with CURLE_WRITE_ERROR, and refused_ lets FinishedEnding tell that stop apart
            // from other write errors.
            callbacks.refused_ = taken < size;
            return callbacks.refused_ ? 0 : size;
        } catch (...) {
            callbacks.failure_ = std::current_exception();
            return 0;
        }
    }

    // Called before each leg, so a redirect's head, body count and refusal start fresh.
    void NewLeg() {
        heads_ = HeadReader();
        bodyBytes_ = 0;
        refused_ = false;
    }
    void RethrowFailure() const {
        if (failure_) {
            std::rethrow_exception(failure_);
        }
    }
    bool Failed() const { return failure_ != nullptr; }
    const HeadReader& Heads() const { return heads_; }
    std::uint64_t BodyBytes() const { return bodyBytes_; }
    bool Refused() const { return refused_; }

private:
    CURL* easy_;
    TransferListener& listener_;
    HeadReader heads_;
    std::uint64_t bodyBytes_ = 0;
    bool refused_ = false;
    std::exception_ptr failure_;
};

HeaderList FieldList(const std::vector<std::string>& fields, bool& ok) {
    ok = true;
    HeaderList list;
    for (const std::string& field : fields) {
        // A field of ours stays one field: no line break of anyone's gets into it.
        if (field.find_first_of("\r\n") != std::string::npos) {
            // A field holding CR or LF fails the whole list: ok goes false and an empty list comes
            // back.
            ok = false;
            return {};
        }
        // curl_slist_append gives the list's first node: the new one on the first append and the
        // same first node afterwards, so only the first result is taken over.
        curl_slist* whole = curl_slist_append(list.get(), field.c_str());
        if (whole == nullptr) {
            ok = false;
            return {};
        }
        if (!list) {
            list.reset(whole);
        }
    }
    return list;
}

// The request's own options on top of every request's.
bool SetOwnOptions(CURL* easy, const TransferRequest& request, curl_slist* fields,
                   Callbacks& callbacks) {
    // The options are chained with &&, so the first one libcurl rejects ends the setup with false.
    // libcurl keeps the fields list and the callbacks pointer rather than copying them. The
    // low-speed time is slowTime in whole seconds, at least 1: 500 ms gives 1 s and 2500 ms gives
    // 2 s.
    const bool head = request.method == TransferRequest::Method::Head;
    // clang-format off
    return curl_easy_setopt(easy, CURLOPT_HTTP_VERSION,
                            request.http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_NONE) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_IGNORE_CONTENT_LENGTH, request.readPastLength ? 1L : 0L) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_NOBODY, head ? 1L : 0L) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_RANGE, request.range.empty() ? nullptr : request.range.c_str()) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, fields) == CURLE_OK &&
        (request.leastBytesPerSecond <= 0 ||
         (curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, request.leastBytesPerSecond) == CURLE_OK &&
          curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                           std::max<long>(1, static_cast<long>(request.slowTime.count() / 1000))) == CURLE_OK)) &&
        (request.receiveBufferBytes <= 0 ||
         curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, request.receiveBufferBytes) == CURLE_OK) &&
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, Callbacks::OnHead) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &callbacks) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Callbacks::OnBody) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &callbacks) == CURLE_OK;
    // clang-format on
}

// How one leg (the first request, or a redirect's) ended.
struct Leg {
    // Finished carries libcurl's result; Watched carries the kind the listener's Watch gave.
    enum class End { Finished, Redirect, Stopped, Watched, ListenerFailed, LibcurlFailed };
    End end = End::LibcurlFailed;
    CURLcode result = CURLE_OK;              // when Finished
    EndingKind watched = EndingKind::Whole;  // when Watched
};

Leg RunLeg(CURLM* multi, const Callbacks& callbacks, TransferListener& listener,
           const std::stop_token& stop) {
    // Each round checks, in this order, libcurl's progress, a listener exception, a redirect head,
    // completion, a stop request and the listener's Watch, and only then sleeps in
    // curl_multi_poll.
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            return {.end = Leg::End::LibcurlFailed};
        }
        if (callbacks.Failed()) {
            return {.end = Leg::End::ListenerFailed};
        }
        // Whether or not its server holds the connection open.
        if (callbacks.Heads().Head().IsRedirect()) {
            return {.end = Leg::End::Redirect};
        }
        if (running == 0) {
            Leg leg{.end = Leg::End::Finished};
            int queued = 0;
            // The multi handle holds only this easy handle, so its CURLMSG_DONE message carries
            // the leg's result.
            while (const CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg == CURLMSG_DONE) {
                    leg.result = message->data.result;
                }
            }
            return leg;
        }
        if (stop.stop_requested()) {
            return {.end = Leg::End::Stopped};
        }
        if (const std::optional<EndingKind> watched = listener.Watch(Clock::now())) {
            return {.end = Leg::End::Watched, .watched = *watched};
        }
        // Polling waits for socket activity or at most kCurlPollMs, so stop and Watch are checked
        // at least that often while the server is silent.
        if (curl_multi_poll(multi, nullptr, 0, kCurlPollMs, nullptr) != CURLM_OK) {
            return {.end = Leg::End::LibcurlFailed};
        }
    }
}

// Only an address refused for lack of memory counts as a setup failure; any other refusal makes it
// unaskable, and the refusal and its detail are kept either way.
TransferEnding RefusalEnding(const CheckedAddress& checked) {
    TransferEnding ending =
        Ending(checked.refusal == AddressRefusal::NoMemory ? EndingKind::CannotSetUp
                                                           : EndingKind::Unaskable);
    ending.refusal = checked.refusal;
    ending.detail = checked.detail;
    return ending;
}

// The ending of a leg that libcurl finished with result, where the listener's and the
// head's part tell what libcurl's code alone cannot.
TransferEnding FinishedEnding(CURL* easy, CURLcode result, const char* errorText,
                              const Callbacks& callbacks, const TransferRequest& request) {
    TransferEnding ending = EndingOfCurlResult(result, errorText);
    const HttpHead& head = callbacks.Heads().Head();
    // A connect time above zero shows the connection was made, so with a speed limit set and no
    // total time, the time-out came from the low-speed limit.
    curl_off_t connected = 0;
    // A write error that the body cap did not cause counts as Failed, whatever EndingOfCurlResult
    // made of it.
    if (result == CURLE_WRITE_ERROR && !callbacks.Refused()) {
        ending.kind = EndingKind::Failed;
    } else if (result == CURLE_OUT_OF_MEMORY && callbacks.Heads().Begun()) {
        // libcurl refuses an oversized head as if memory had run out.
        ending = Ending(EndingKind::HeadTooLarge);
    } else if (result == CURLE_RECV_ERROR && head.complete && head.length &&
               callbacks.BodyBytes() >= *head.length) {
        // A connection that breaks once the declared length has arrived (a TLS close some
        // Schannels read as a failure, a reset) has given the whole body.
        ending = Ending(EndingKind::Whole);
    } else if (result == CURLE_OPERATION_TIMEDOUT && request.leastBytesPerSecond > 0 &&
               request.totalTime.count() == 0 &&
               curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connected) == CURLE_OK &&
               connected > 0) {
        // The connect time-out ends with the same code before anything is connected.
        ending = Ending(EndingKind::TooSlow);
        // The ending names the speed that was missed: leastBytesPerSecond bytes within slowTime.
        ending.bytes = static_cast<std::uint64_t>(request.leastBytesPerSecond);
        ending.within = request.slowTime;
    }
    return ending;
}

}  // namespace

// The address is checked before anything is set up, and a stop already requested ends the transfer
// before any handle is made.
TransferResult RunTransfer(std::string_view address, const TransferRequest& request,
                           TransferListener& listener, const std::stop_token& stop) {
    TransferResult result;
    CheckedAddress checked = CheckAddress(address);
    if (!checked.url) {
        result.ending = RefusalEnding(checked);
        return result;
    }
    if (stop.stop_requested()) {
        result.ending = Ending(EndingKind::Stopped);
        return result;
    }
    CURLSH* internet = ProcessCurlShare();
    bool fieldsOk = false;
    const HeaderList fields = FieldList(request.fields, fieldsOk);
    const HeaderList proxyHeaders = ProxyHeaders();
    char errorText[CURL_ERROR_SIZE] = {};  // outlives the easy handle that writes it
    const EasyHandle easy(curl_easy_init());
    const MultiHandle multi(curl_multi_init());
    // Any handle that could not be made, or a request field that could not join the list, leaves
    // the transfer unable to set up.
    if (internet == nullptr || !fieldsOk || !proxyHeaders || !easy || !multi) {
        result.ending = Ending(EndingKind::CannotSetUp);
        return result;
    }
    Callbacks callbacks(easy.get(), listener);
    if (!SetRequestOptions(easy.get(), internet, proxyHeaders.get(), errorText,
                           request.connectTimeout) ||
        !SetOwnOptions(easy.get(), request, fields.get(), callbacks)) {
        result.ending = Ending(EndingKind::CannotSetUp);
        return result;
    }
    const Clock::time_point deadline = Clock::now() + request.totalTime;
    Leg leg;
    for (int redirects = 0;; ++redirects) {
        long timeLeftMs = 0;  // no limit
        if (request.totalTime.count() > 0) {
            // One deadline spans every leg, and each leg gets what is left of it: with totalTime
            // 30 s and a first leg that took 12 s, the redirect's leg gets about 18000 ms.
            timeLeftMs = CurlMilliseconds(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
        }
        if (curl_easy_setopt(easy.get(), CURLOPT_CURLU, checked.url.get()) != CURLE_OK ||
            curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT_MS, timeLeftMs) != CURLE_OK) {
            result.ending = Ending(EndingKind::CannotSetUp);
            return result;
        }
        // Cleared so that one leg's error text is never read as the next one's.
        errorText[0] = '\0';
        callbacks.NewLeg();
        {
            const Attached attached(multi.get(), easy.get());
            if (!attached.ok()) {
                result.ending = Ending(EndingKind::CannotSetUp);
                return result;
            }
            leg = RunLeg(multi.get(), callbacks, listener, stop);
        }
        // An exception the listener threw inside a callback is thrown from here, before any ending
        // is worked out.
        callbacks.RethrowFailure();
        // redirects counts the redirects already followed, so once kMaxRedirects have been
        // followed, a further redirect leg ends the loop and is reported as TooManyRedirects.
        if (leg.end != Leg::End::Redirect || redirects == kMaxRedirects) {
            break;
        }
        if (stop.stop_requested()) {
            leg.end = Leg::End::Stopped;
            break;
        }
        // The Location is checked against the current address, as the first address was checked,
        // and a refused target ends the transfer with that refusal.
        CheckedAddress target = CheckRedirect(checked.url, callbacks.Heads().Head().location);
        if (!target.url) {
            result.ending = RefusalEnding(target);
            return result;
        }
        listener.RedirectFollowed(Clock::now());
        // The easy handle reads the new address before the old one goes.
        const CurlUrl previous = std::exchange(checked.url, std::move(target.url));
        if (curl_easy_setopt(easy.get(), CURLOPT_CURLU, checked.url.get()) != CURLE_OK) {
            result.ending = Ending(EndingKind::CannotSetUp);
            return result;
        }
    }

    switch (leg.end) {
        case Leg::End::Finished:
            result.ending = FinishedEnding(easy.get(), leg.result, errorText, callbacks, request);
            break;
        case Leg::End::Redirect:  // past the last one followed
            result.ending = Ending(EndingKind::TooManyRedirects);
            break;
        case Leg::End::Stopped:
            result.ending = Ending(EndingKind::Stopped);
            break;
        case Leg::End::Watched:
            result.ending = Ending(leg.watched);
            break;
        case Leg::End::ListenerFailed:
        case Leg::End::LibcurlFailed:
            result.ending = Ending(EndingKind::Failed);
            break;
    }
    const HeadReader& heads = callbacks.Heads();
    // answered needs both an answer begun and a status read from its status line; only then are
    // the status and Retry-After copied into the ending.
    result.answered = heads.Answers() > 0 && heads.Head().status != 0;
    result.head = heads.Head();
    result.bodyBytes = callbacks.BodyBytes();
    if (result.answered) {
        result.ending.status = result.head.status;
        if (curl_off_t wait = 0;
            curl_easy_getinfo(easy.get(), CURLINFO_RETRY_AFTER, &wait) == CURLE_OK && wait > 0) {
            result.ending.retryAfter = std::chrono::seconds(wait);
        }
    }
    return result;
}

}  // namespace kavuro
