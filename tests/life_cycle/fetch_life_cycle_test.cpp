// The fetches' life cycle without a toolkit: what a press starts, what a second press and
// the window's close stop and join, the worker count, and the line a worker's failure
// travels; meant to run under the thread sanitizer too.
#include "life_cycle/fetch_life_cycle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/case_name.h"

namespace kavuro {
namespace {

using namespace std::chrono_literals;

// Fetches the test holds at will: each one, once started, tells the number as its status,
// then waits until the test lets it go or it is asked to stop, then tells one song.
class HeldFetches {
public:
    FetchRoutine Routine() {
        return [this](const Text& number, const PlaylistRequest&, SharedMatcher&,
                      std::stop_token stop, FetchListener* listener) {
            const std::string name(number);
            listener->StatusChanged(name);
            {
                std::unique_lock lock(mutex_);
                started_.push_back(name);
                changed_.notify_all();
                // The stop request is looked at every 10 ms rather than waited on: MinGW's
                // libstdc++ can lose its wake-up and hang in a stop callback's end.
                while (!released_ && !stop.stop_requested()) {
                    changed_.wait_for(lock, 10ms);
                }
                stopped_ = stopped_ || stop.stop_requested();
            }
            listener->SongRead({name, "", ""}, name, name);
            return FetchOutcome{};
        };
    }
    void WaitForStarts(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return started_.size() >= count; });
    }
    void Release() {
        {
            const std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }
    std::vector<std::string> Started() {
        const std::lock_guard lock(mutex_);
        return started_;
    }
    bool SawStop() {
        const std::lock_guard lock(mutex_);
        return stopped_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> started_;
    bool released_ = false;
    bool stopped_ = false;
};

bool WaitForWorkers() {
    for (auto waited = 0ms; waited < 30s; waited += 1ms) {
        if (FetchLifeCycle::RunningWorkers() == 0) {
            return true;
        }
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

class FetchLifeCycleTest : public testing::Test {
protected:
    void TearDown() override {
        held.Release();
        EXPECT_TRUE(WaitForWorkers());
    }

    FetchSettings Settings() {
        FetchSettings settings;
        settings.fetch = held.Routine();
        return settings;
    }

    // The rows' songs' names (each row shows "name-").
    std::vector<Text> Rows() {
        std::vector<Text> rows;
        for (std::int32_t row = 0; row < window.RowCount(); ++row) {
            rows.push_back(window.SongFieldsOf(row).name);
        }
        return rows;
    }

    HeldFetches held;
    std::shared_ptr<WindowStore> store = std::make_shared<WindowStore>();
    std::shared_ptr<SharedMatcher> matcher = std::make_shared<SharedMatcher>();
    StoreAccess window{store};
};

TEST_F(FetchLifeCycleTest, APressRunsTheFetchOnAWorkerThatIsCountedUntilItEnds) {
    std::thread::id fetchThread;
    FetchSettings settings = Settings();
    settings.request.addressPrefix = "http://service/?uin=";
    settings.request.limits.maxBodyBytes = 77;
    settings.fetch = [&, inner = settings.fetch](const Text& number, const PlaylistRequest& request,
                                                 SharedMatcher& shared, std::stop_token stop,
                                                 FetchListener* listener) {
        fetchThread = std::this_thread::get_id();
        EXPECT_EQ(&shared, matcher.get());
        EXPECT_EQ(request.addressPrefix, "http://service/?uin=");
        EXPECT_EQ(request.limits.maxBodyBytes, 77u);
        return inner(number, request, shared, stop, listener);
    };
    FetchLifeCycle counted(store, matcher, settings);
    EXPECT_EQ(FetchLifeCycle::RunningWorkers(), 0);
    ASSERT_TRUE(counted.StartFetch("first"));
    held.WaitForStarts(1);
    EXPECT_EQ(FetchLifeCycle::RunningWorkers(), 1);
    held.Release();
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_NE(fetchThread, std::this_thread::get_id());
    EXPECT_EQ(Rows(), std::vector<Text>{"first"});
    EXPECT_EQ(window.RowCount(), 1);
}

TEST_F(FetchLifeCycleTest, ASecondPressRevokesTheFirstFetchBeforeTheSecondWrites) {
    FetchLifeCycle fetches(store, matcher, Settings());
    ASSERT_TRUE(fetches.StartFetch("first"));
    held.WaitForStarts(1);
    ASSERT_TRUE(fetches.StartFetch("second"));
    held.WaitForStarts(2);
    held.Release();
    ASSERT_TRUE(WaitForWorkers());
    // The first fetch was asked to stop, and its late row reached nothing.
    EXPECT_TRUE(held.SawStop());
    EXPECT_EQ(held.Started(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(Rows(), std::vector<Text>{"second"});
}

TEST_F(FetchLifeCycleTest, StoppingRevokesTheFetchAtOnceWithoutWaitingForIt) {
    FetchLifeCycle fetches(store, matcher, Settings());
    ASSERT_TRUE(fetches.StartFetch("stopped"));
    held.WaitForStarts(1);
    fetches.StopFetches();
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_TRUE(held.SawStop());
    EXPECT_TRUE(Rows().empty());
    fetches.StopFetches();  // twice is harmless
}

TEST_F(FetchLifeCycleTest, GoingStopsAndJoinsTheFetchThatStillRuns) {
    {
        FetchLifeCycle fetches(store, matcher, Settings());
        ASSERT_TRUE(fetches.StartFetch("gone"));
        held.WaitForStarts(1);
    }
    EXPECT_EQ(FetchLifeCycle::RunningWorkers(), 0);  // joined, not merely asked
    EXPECT_TRUE(held.SawStop());
    EXPECT_TRUE(Rows().empty());
}

// The window going joins every fetch it ever started, the replaced ones too, before it
// returns; nothing of theirs shows.
TEST_F(FetchLifeCycleTest, TheWindowGoingJoinsEveryFetchBeforeItReturns) {
    FetchLifeCycle fetches(store, matcher, Settings());
    std::size_t presses = 0;
    for (const char* number : {"1", "2", "3"}) {
        ASSERT_TRUE(fetches.StartFetch(number));
        held.WaitForStarts(++presses);
    }
    fetches.JoinFetches();
    EXPECT_EQ(FetchLifeCycle::RunningWorkers(), 0);
    EXPECT_TRUE(held.SawStop());
    EXPECT_TRUE(Rows().empty());
    fetches.JoinFetches();  // twice is harmless
}

TEST_F(FetchLifeCycleTest, ManyQuickPressesLeaveOnlyTheLastFetchsRows) {
    FetchSettings settings;
    settings.fetch = [&](const Text& number, const PlaylistRequest&, SharedMatcher&,
                         std::stop_token, FetchListener* listener) {
        listener->ListCleared();
        for (int row = 0; row < 50; ++row) {
            listener->SongRead({number, "", ""}, number, number);
        }
        return FetchOutcome{};
    };
    FetchLifeCycle fetches(store, matcher, settings);
    for (int press = 0; press < 20; ++press) {
        ASSERT_TRUE(fetches.StartFetch(std::to_string(press)));
    }
    ASSERT_TRUE(WaitForWorkers());
    // Each fetch started only once the one before was revoked: the rows are one fetch's.
    const std::vector<Text> rows = Rows();
    ASSERT_EQ(rows.size(), 50u);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), rows.front()), 50);
}

struct FailureCase {
    const char* name;
    std::function<void()> fail;
    WorkerFailure expected;
};

class WorkerFailureTest : public FetchLifeCycleTest,
                          public testing::WithParamInterface<FailureCase> {};

TEST_P(WorkerFailureTest, ReachesWhoeverBoundTheLine) {
    FetchSettings settings;
    settings.fetch = [fail = GetParam().fail](const Text&, const PlaylistRequest&, SharedMatcher&,
                                              std::stop_token, FetchListener*) {
        fail();
        return FetchOutcome{};
    };
    std::mutex mutex;
    std::vector<WorkerFailure> heard;
    FetchLifeCycle fetches(store, matcher, settings);
    fetches.BindFatalFailure([&](WorkerFailure failure) {
        const std::lock_guard lock(mutex);
        heard.push_back(failure);
    });
    ASSERT_TRUE(fetches.StartFetch("1"));
    ASSERT_TRUE(WaitForWorkers());
    const std::lock_guard lock(mutex);
    EXPECT_EQ(heard, std::vector<WorkerFailure>{GetParam().expected});
}

INSTANTIATE_TEST_SUITE_P(
    Failures, WorkerFailureTest,
    testing::Values(FailureCase{"OutOfMemory", [] { throw std::bad_alloc(); },
                                WorkerFailure::OutOfMemory},
                    FailureCase{"StandardException", [] { throw std::runtime_error("x"); },
                                WorkerFailure::Unexpected},
                    FailureCase{"AnythingElse", [] { throw 42; }, WorkerFailure::Unexpected}),
    test::CaseName());

// A fetch that fails as it winds down once the window has gone reaches no one: the line
// is cut before the fetches are joined.
TEST_F(FetchLifeCycleTest, AFailureAsTheWindowGoesReachesNothing) {
    FetchSettings settings = Settings();
    settings.fetch = [inner = settings.fetch](const Text& number, const PlaylistRequest& request,
                                              SharedMatcher& shared, std::stop_token stop,
                                              FetchListener* listener) -> FetchOutcome {
        inner(number, request, shared, stop, listener);
        throw std::runtime_error("failed after the window had gone");
    };
    std::atomic<int> heard{0};
    {
        FetchLifeCycle fetches(store, matcher, settings);
        fetches.BindFatalFailure([&](WorkerFailure) { ++heard; });
        ASSERT_TRUE(fetches.StartFetch("late"));
        held.WaitForStarts(1);
        fetches.JoinFetches();
    }
    EXPECT_EQ(FetchLifeCycle::RunningWorkers(), 0);
    EXPECT_EQ(heard, 0);
}

}  // namespace
}  // namespace kavuro
