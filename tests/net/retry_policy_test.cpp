// The waits between a request's tries: doubling from the first, what the server asked for
// instead, and never more than the longest; and the tries made under them.
#include "net/retry_policy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

namespace kavuro {
namespace {

using namespace std::chrono_literals;

TEST(RetryDelay, DoublesAndHonoursRetryAfterUpToTheLongest) {
    const RetryPolicy policy;
    struct Case {
        int tries;
        std::optional<std::chrono::seconds> retryAfter;
        std::chrono::milliseconds wait;
    };
    for (const Case& c :
         {Case{1, std::nullopt, 1s}, Case{2, std::nullopt, 2s}, Case{3, std::nullopt, 4s},
          Case{7, std::nullopt, 60s}, Case{1000, std::nullopt, 60s}, Case{1, 5s, 5s},
          Case{3, 1s, 1s}, Case{1, 3600s, 60s}}) {
        EXPECT_EQ(RetryDelay(policy, c.tries, c.retryAfter), c.wait) << c.tries;
    }
}

TEST(TryWithRetries, TriesAgainOnlyWhileWorthItAndTriesAreLeft) {
    const RetryPolicy policy{.retries = 2, .firstDelay = 1ms, .longestDelay = 5ms};
    struct Case {
        const char* what;
        int worthyTries;  // the first this many tries end worth another
        int made;
    };
    for (const Case& c : {Case{"right at once", 0, 1}, Case{"right on the second", 1, 2},
                          Case{"right on the last", 2, 3}, Case{"never right", 100, 3}}) {
        int calls = 0;
        const std::optional<int> tries = TryWithRetries(policy, {}, [&](int n) {
            EXPECT_EQ(n, ++calls) << c.what;
            return TryEnding{.worthRetrying = n <= c.worthyTries, .retryAfter = std::nullopt};
        });
        EXPECT_EQ(tries, c.made) << c.what;
        EXPECT_EQ(calls, c.made) << c.what;
    }
}

TEST(TryWithRetries, AStopEndsTheWaitAtOnce) {
    // The server's hour would be capped at a minute; the stop must not wait for either.
    const RetryPolicy policy;
    std::stop_source stop;
    const auto start = std::chrono::steady_clock::now();
    std::jthread stopper([&] {
        std::this_thread::sleep_for(100ms);
        stop.request_stop();
    });
    const std::optional<int> tries = TryWithRetries(policy, stop.get_token(), [](int) {
        return TryEnding{.worthRetrying = true, .retryAfter = std::chrono::seconds(3600)};
    });
    EXPECT_EQ(tries, std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

}  // namespace
}  // namespace kavuro
