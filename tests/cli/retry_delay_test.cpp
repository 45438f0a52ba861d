// The waits between a number's tries: doubling from the first, what the server asked for
// instead, and never more than the longest.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "cli/batch_fetch.h"

namespace kavuro::cli {
namespace {

using namespace std::chrono_literals;

TEST(RetryDelay, DoublesAndHonoursRetryAfterUpToTheLongest) {
    const BatchSettings settings;
    struct Case {
        int tries;
        std::optional<std::chrono::seconds> retryAfter;
        std::chrono::milliseconds wait;
    };
    for (const Case& c :
         {Case{1, std::nullopt, 1s}, Case{2, std::nullopt, 2s}, Case{3, std::nullopt, 4s},
          Case{7, std::nullopt, 60s}, Case{1000, std::nullopt, 60s}, Case{1, 5s, 5s},
          Case{3, 1s, 1s}, Case{1, 3600s, 60s}}) {
        EXPECT_EQ(RetryDelay(settings, c.tries, c.retryAfter), c.wait) << c.tries;
    }
}

}  // namespace
}  // namespace kavuro::cli
