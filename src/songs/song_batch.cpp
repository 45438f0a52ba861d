#include "songs/song_batch.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace kavuro {

void ForEachSong(const std::vector<std::string>& hosts, std::size_t jobs, std::size_t perHost,
                 std::stop_token stop,
                 const std::function<void(std::size_t, const std::stop_token&)>& work,
                 const std::function<void()>& onIdle, std::chrono::milliseconds idleEvery) {
    if (hosts.empty()) {
        return;
    }
    std::stop_source workersStop;
    const std::stop_callback stopWorkers(stop, [&workersStop] { workersStop.request_stop(); });
    std::mutex mutex;
    std::condition_variable_any changed;
    // Under mutex:
    std::vector<bool> begun(hosts.size(), false);
    std::size_t firstNotBegun = 0;
    std::map<std::string, std::size_t> busy;  // songs under way, by host
    std::size_t ended = 0;                    // songs ended: a host may have room again
    std::size_t workersLeft = std::clamp<std::size_t>(jobs, 1, hosts.size());

    // The first song not begun whose host has room; hosts.size() when none is left.
    const auto take = [&](std::unique_lock<std::mutex>& lock,
                          const std::stop_token& workerStop) -> std::size_t {
        for (;;) {
            while (firstNotBegun < hosts.size() && begun[firstNotBegun]) {
                ++firstNotBegun;
            }
            if (firstNotBegun == hosts.size() || workerStop.stop_requested()) {
                return hosts.size();
            }
            for (std::size_t i = firstNotBegun; i < hosts.size(); ++i) {
                if (!begun[i] && busy[hosts[i]] < perHost) {
                    begun[i] = true;
                    ++busy[hosts[i]];
                    return i;
                }
            }
            const std::size_t endedBefore = ended;
            changed.wait(lock, workerStop, [&] { return ended != endedBefore; });
            if (workerStop.stop_requested()) {
                return hosts.size();
            }
        }
    };
    const auto worker = [&](std::stop_token workerStop) {
        std::unique_lock lock(mutex);
        for (std::size_t i = take(lock, workerStop); i < hosts.size(); i = take(lock, workerStop)) {
            lock.unlock();
            work(i, workerStop);
            lock.lock();
            --busy[hosts[i]];
            ++ended;
            changed.notify_all();
        }
        --workersLeft;
        changed.notify_all();
    };
    std::vector<std::jthread> workers;
    const std::size_t count = workersLeft;
    for (std::size_t k = 0; k < count; ++k) {
        workers.emplace_back(worker, workersStop.get_token());
    }
    std::unique_lock lock(mutex);
    while (workersLeft > 0) {
        changed.wait_for(lock, idleEvery, [&] { return workersLeft == 0; });
        lock.unlock();
        onIdle();
        lock.lock();
    }
}

}  // namespace kavuro
