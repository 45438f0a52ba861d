// The one retry rule of playlist numbers, song downloads and link checks: which endings
// are worth another try, how often it is made and after how long a wait.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>

#include "net/transfer_ending.h"

namespace kavuro {

struct RetryPolicy {
    int retries = 2;  // further tries of a request that may come right
    // Before try n+1 the wait is firstDelay * 2^(n-1), or what the server asked for
    // (Retry-After), never more than longestDelay.
    std::chrono::milliseconds firstDelay{1'000};
    std::chrono::milliseconds longestDelay{60'000};
};

// Waits for delay; false when stop came first.
bool WaitUnlessStopped(std::chrono::milliseconds delay, const std::stop_token& stop);

// The wait before the try after `tries` tries.
std::chrono::milliseconds RetryDelay(const RetryPolicy& policy, int tries,
                                     std::optional<std::chrono::seconds> retryAfter);

// Whether asking again may mend a request that ended so: no connection, a time-out, a
// stall, a connection cut, a handshake broken otherwise than by the certificate or the TLS
// versions, libcurl failing or set up otherwise, or an answer of 429 or 5xx. Not a stop, an
// address that cannot be asked, a body too large or too slow, nor a whole answer.
bool WorthAnotherTry(const TransferEnding& ending);
// 429 (too many requests) or 500 to 599.
bool StatusWorthAnotherTry(long status);

// How one try ended, as far as another try is concerned.
struct TryEnding {
    bool worthRetrying = false;
    std::optional<std::chrono::seconds> retryAfter;
};
// A try that ended so: worth another as WorthAnotherTry says, after the server's wait.
TryEnding TryEndingOf(const TransferEnding& ending);

// Calls tryOnce(1), tryOnce(2), ... until a try is not worth repeating or the policy's
// retries are spent, waiting RetryDelay before each further try. Gives the number of
// tries made, or nullopt when stop came during a wait.
std::optional<int> TryWithRetries(const RetryPolicy& policy, const std::stop_token& stop,
                                  const std::function<TryEnding(int tries)>& tryOnce);

}  // namespace kavuro
