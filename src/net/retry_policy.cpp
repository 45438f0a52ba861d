/*
 * Decides whether a transfer's ending is worth another try, and runs tries with waits between
 * them. TryWithRetries calls the caller's try and asks the TryEnding it returns whether to repeat.
 * Between tries it sleeps RetryDelay in WaitUnlessStopped, which a stop request cuts short. The
 * delay is the server's Retry-After when one came, else a doubling of firstDelay, and either way
 * no more than longestDelay.
 */
#include "net/retry_policy.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace kavuro {

bool WorthAnotherTry(const TransferEnding& ending) {
    // Kinds that reach the break, and any not listed, give false below.
    switch (ending.kind) {
        case EndingKind::NoConnection:
        case EndingKind::TimedOut:
        case EndingKind::Stalled:
        case EndingKind::Cut:
        case EndingKind::HeadCut:
        case EndingKind::CannotSetUp:
        case EndingKind::Failed:
            return true;
        case EndingKind::Tls:
            // Asking again mends no certificate and teaches the system no TLS.
            return ending.tls == TlsFailure::Other;
        case EndingKind::HttpStatus:
            return StatusWorthAnotherTry(ending.status);
        case EndingKind::Whole:
        case EndingKind::Stopped:
        case EndingKind::Unaskable:
        case EndingKind::TooSlow:
        case EndingKind::NotHttp:
        case EndingKind::TooLarge:
        case EndingKind::HeadTooLarge:
        case EndingKind::TooManyRedirects:
        case EndingKind::Refused:
            break;
    }
    return false;
}

bool StatusWorthAnotherTry(long status) {
    return status == 429 || (status >= 500 && status <= 599);
}

TryEnding TryEndingOf(const TransferEnding& ending) {
    return {.worthRetrying = WorthAnotherTry(ending), .retryAfter = ending.retryAfter};
}

// The predicate never holds, so the wait ends only when the delay runs out or the stop_token
// overload of wait_for sees a stop request; the local mutex is there only because the wait needs a
// lock.
bool WaitUnlessStopped(std::chrono::milliseconds delay, const std::stop_token& stop) {
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    never.wait_for(lock, stop, delay, [] { return false; });
    return !stop.stop_requested();
}

std::chrono::milliseconds RetryDelay(const RetryPolicy& policy, int tries,
                                     std::optional<std::chrono::seconds> retryAfter) {
    if (retryAfter) {
        return std::min<std::chrono::milliseconds>(*retryAfter, policy.longestDelay);
    }
    std::chrono::milliseconds delay = policy.firstDelay;
    // With firstDelay 1 s and tries 3 the loop doubles twice, giving 4 s; doubling stops once
    // longestDelay is reached, so many tries cannot overflow the delay.
    for (int i = 1; i < tries && delay < policy.longestDelay; ++i) {
        delay *= 2;
    }
    return std::min(delay, policy.longestDelay);
}

std::optional<int> TryWithRetries(const RetryPolicy& policy, const std::stop_token& stop,
                                  const std::function<TryEnding(int tries)>& tryOnce) {
    for (int tries = 1;; ++tries) {
        const TryEnding ending = tryOnce(tries);
        // tries counts the try just made, so with retries 2 the third try's count is returned
        // whatever its ending says: at most retries + 1 tries.
        if (!ending.worthRetrying || tries > policy.retries) {
            return tries;
        }
        if (!WaitUnlessStopped(RetryDelay(policy, tries, ending.retryAfter), stop)) {
            return std::nullopt;
        }
    }
}

}  // namespace kavuro
