// Whether a song's address still answers with a song, asked without fetching the song.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "net/retry_policy.h"
#include "net/transfer_ending.h"
#include "songs/song_content.h"

namespace kavuro {

struct LinkState {
    enum class Kind { Alive, Dead, NoAnswer };
    Kind kind = Kind::NoAnswer;
    long status = 0;                    // the final answer's HTTP status; 0 with no answer
    std::string contentType;            // lower case, without parameters; empty when not given
    std::optional<std::uint64_t> size;  // the song's bytes, when alive and the server said
    // How the check's last request ended: why there was no answer, HttpStatus for a dead
    // status (with the server's wait), Whole for an answer that was heard out.
    TransferEnding ending;
    std::optional<NotAudioKind> notASong = std::nullopt;  // dead: what its first bytes are

    // A later try may come right: no answer that another may mend, 5xx, 429.
    bool WorthRetrying() const { return kind != Kind::Alive && WorthAnotherTry(ending); }
};

// How long one try of a check may take, its HEAD and its GET together.
inline constexpr std::chrono::milliseconds kLongestCheck{30'000};

// HEAD, then, unless it told the song is gone, a GET of the first bytes (a range), the two
// together within longest. A 2xx is alive when its first bytes are a song's; anything else
// (a login or error page served for a song that is gone, a program) is dead, with its
// status and what it is.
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
