// Whether a song's address still answers with a song, asked without fetching the song.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "playlist/retry_policy.h"

namespace kavuro {

struct LinkState {
    enum class Kind { Alive, Dead, NoAnswer };
    Kind kind = Kind::NoAnswer;
    long status = 0;                    // the final answer's HTTP status; 0 with no answer
    std::string contentType;            // lower case, without parameters; empty when not given
    std::optional<std::uint64_t> size;  // the song's bytes, when alive and the server said
    std::string reason;                 // in plain English, when not alive
    bool worthRetrying = false;         // a later try may come right (no answer, 5xx, 429)
    std::optional<std::chrono::seconds> retryAfter;
};

// How long one try of a check may take, its HEAD and its GET together.
inline constexpr std::chrono::milliseconds kLongestCheck{30'000};

// HEAD, or a one-byte ranged GET where HEAD is refused (405, 501) or fails, together
// within longest. A 2xx is alive unless the body is a web page or text (a login or error
// page served for a song that is gone): that is dead, with its status.
LinkState CheckSongLink(std::string_view address, const std::stop_token& stop,
                        std::chrono::milliseconds longest = kLongestCheck);

// CheckSongLink, asked again after the policy's back-off while a try may come right; the
// last try's state stands. A stop during a wait ends it at once.
LinkState CheckSongLinkWithRetries(std::string_view address, const RetryPolicy& retries,
                                   const std::stop_token& stop,
                                   std::chrono::milliseconds longest = kLongestCheck);

// "alive", "dead", "no answer".
std::string_view LinkKindName(LinkState::Kind kind);

}  // namespace kavuro
