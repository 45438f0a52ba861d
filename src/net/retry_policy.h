// How often, and after how long a wait, a request whose answer may come right on a later
// try is made again: the one back-off of playlist numbers, song downloads and link checks.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>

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

// How one try ended, as far as another try is concerned.
struct TryEnding {
    bool worthRetrying = false;
    std::optional<std::chrono::seconds> retryAfter;
};

// Calls tryOnce(1), tryOnce(2), ... until a try is not worth repeating or the policy's
// retries are spent, waiting RetryDelay before each further try. Gives the number of
// tries made, or nullopt when stop came during a wait.
std::optional<int> TryWithRetries(const RetryPolicy& policy, const std::stop_token& stop,
                                  const std::function<TryEnding(int tries)>& tryOnce);

}  // namespace kavuro
