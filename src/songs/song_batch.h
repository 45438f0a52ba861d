// Songs checked or saved side by side: up to `jobs` at once and
// never more than `perHost` from one host, so that no server sees a crowd from us.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

namespace kavuro {

inline constexpr std::size_t kSongsPerHost = 4;

// Runs work(i, stop) for each i of hosts (the host of song i) on worker threads, taking
// songs in order as far as the host limit allows. onIdle is called on the calling thread
// about every idleEvery. Returns once every worker has ended: after the last song or a
// stop request (songs not begun then are never begun).
void ForEachSong(const std::vector<std::string>& hosts, std::size_t jobs, std::size_t perHost,
                 std::stop_token stop,
                 const std::function<void(std::size_t, const std::stop_token&)>& work,
                 const std::function<void()>& onIdle, std::chrono::milliseconds idleEvery);

}  // namespace kavuro
