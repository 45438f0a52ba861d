// CallRecorder: what the recording test doubles share: every call's name kept in order,
// a hook that runs before each call takes effect, and one lock for the double's state, so
// that the code under test may call from a worker while the test reads.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kavuro::test {

class CallRecorder {
public:
    // Runs before every later call takes effect, with the call's name; for faults that
    // must land between two calls (a user's clear-all, a cancellation).
    void BeforeEachCall(std::function<void(const std::string& call)> hook) {
        const std::lock_guard lock(mutex_);
        beforeEachCall_ = std::move(hook);
    }
    // From now on every call is ignored and gives its empty value, as on a window that
    // has gone or a fetch that has been cancelled.
    void Revoke() {
        const std::lock_guard lock(mutex_);
        revoked_ = true;
    }
    std::vector<std::string> Calls() const { return Locked(calls_); }

protected:
    // The call's effect, under the lock, unless revoked; the hook runs first, without it.
    template <typename Effect>
    void Record(const char* call, Effect&& effect) {
        std::function<void(const std::string&)> hook;
        {
            const std::lock_guard lock(mutex_);
            hook = beforeEachCall_;
        }
        if (hook) {
            hook(call);
        }
        const std::lock_guard lock(mutex_);
        if (revoked_) {
            return;
        }
        calls_.emplace_back(call);
        effect();
    }
    template <typename Value>
    Value Locked(const Value& value) const {
        const std::lock_guard lock(mutex_);
        return value;
    }

    mutable std::mutex mutex_;

private:
    std::function<void(const std::string&)> beforeEachCall_;
    bool revoked_ = false;
    std::vector<std::string> calls_;
};

}  // namespace kavuro::test
