// A batch of QQ numbers fetched side by side, handed back one by one in the order given:
// kavuro-list's engine. Each number is fetched on one of up to `jobs` worker threads, each
// with a matcher of its own; a number whose answer may come right on a second try is
// asked again after a back-off.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "export/list_writer.h"
#include "net/retry_policy.h"

namespace kavuro::cli {

struct BatchSettings {
    std::string addressPrefix;  // see PlaylistAddressPrefix
    std::size_t jobs = 4;       // numbers fetched at once, at least 1
    RetryPolicy retry;          // for a number that may come right on a later try
};

// How one number ended.
struct NumberResult {
    std::string statusLine;  // UTF-8, as standard error shows it (without [i/n])
    std::vector<ListRow> rows;
    ListedNumber number;
    bool asked = false;  // false for what is no QQ number: never sent
};

// Fetches numbers and calls onResult(i, result) on the calling thread for i = 0, 1, ...
// in order, as soon as number i and those before it are done; onResult returns false to
// end the batch there. onIdle is called on the calling thread about every idleEvery
// while it waits. Returns once every worker has ended: after the last number, a false
// from onResult, or a stop request (numbers not handed back then are dropped).
void FetchBatch(const std::vector<std::string>& numbers, const BatchSettings& settings,
                std::stop_token stop,
                const std::function<bool(std::size_t, NumberResult&&)>& onResult,
                const std::function<void()>& onIdle, std::chrono::milliseconds idleEvery);

}  // namespace kavuro::cli
