#include "life_cycle/fetch_life_cycle.h"

#include <algorithm>
#include <future>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>

namespace kavuro {

// The one way from a worker back to whoever bound the line. Cutting takes the lock a
// report takes, so a report either reaches a live listener or none.
class FatalFailureLine {
public:
    void Bind(std::function<void(WorkerFailure)> hear) {
        const std::lock_guard lock(mutex_);
        hear_ = std::move(hear);
    }
    void Report(WorkerFailure failure) {
        const std::lock_guard lock(mutex_);
        if (hear_) {
            hear_(failure);
        }
    }
    void Cut() { Bind(nullptr); }

private:
    std::mutex mutex_;
    std::function<void(WorkerFailure)> hear_;
};

namespace {

std::atomic<int> runningWorkers{0};

// Everything one worker needs, handed over whole so that the worker owns it.
struct WorkerJob {
    FetchRoutine fetch;
    Text number;
    std::shared_ptr<StoreSongSink> sink;
    std::shared_ptr<SharedMatcher> matcher;
    std::shared_ptr<FatalFailureLine> fatalFailureLine;
    PlaylistRequest request;
    std::shared_ptr<std::atomic<bool>> ended;
};

void RunWorker(const WorkerJob& job, const std::stop_token& stop) {
    try {
        job.fetch(job.number, job.request, *job.matcher, stop, job.sink.get());
    } catch (const std::bad_alloc&) {
        job.fatalFailureLine->Report(WorkerFailure::OutOfMemory);
    } catch (...) {
        job.fatalFailureLine->Report(WorkerFailure::Unexpected);
    }
}

}  // namespace

FetchLifeCycle::FetchLifeCycle(std::shared_ptr<WindowStore> store,
                               std::shared_ptr<SharedMatcher> matcher, FetchSettings settings)
    : store_(std::move(store)),
      matcher_(std::move(matcher)),
      settings_(std::move(settings)),
      fatalFailureLine_(std::make_shared<FatalFailureLine>()) {}

FetchLifeCycle::~FetchLifeCycle() {
    JoinFetches();
}

void FetchLifeCycle::BindFatalFailure(std::function<void(WorkerFailure)> hear) {
    fatalFailureLine_->Bind(std::move(hear));
}

int FetchLifeCycle::RunningWorkers() {
    return runningWorkers;
}

bool FetchLifeCycle::StartFetch(const Text& number) {
    JoinEnded();
    auto sink = std::make_shared<StoreSongSink>(store_);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    // A window operation takes effect without the UI thread: the new fetch waits until the
    // old one is cut off, so that the two never change the window by turns.
    std::promise<void> oldFetchStopped;
    WorkerJob job{settings_.fetch,   number, sink, matcher_, fatalFailureLine_,
                  settings_.request, ended};
    ++runningWorkers;
    std::jthread worker;
    try {
        worker = std::jthread(
            [job = std::move(job), go = oldFetchStopped.get_future()](std::stop_token stop) {
                go.wait();
                RunWorker(job, stop);
                *job.ended = true;
                --runningWorkers;
            });
    } catch (const std::system_error&) {
        --runningWorkers;
        return false;
    }
    StopFetches();
    if (current_.worker.joinable()) {
        stopped_.push_back(std::move(current_));
    }
    current_ = Fetch{std::move(sink), std::move(worker), std::move(ended)};
    oldFetchStopped.set_value();
    return true;
}

void FetchLifeCycle::StopFetches() {
    if (current_.sink != nullptr) {
        current_.sink->Revoke();
        current_.worker.request_stop();
    }
}

void FetchLifeCycle::JoinFetches() {
    fatalFailureLine_->Cut();
    StopFetches();
    if (current_.worker.joinable()) {
        stopped_.push_back(std::move(current_));
        current_ = Fetch{};
    }
    for (Fetch& fetch : stopped_) {
        fetch.worker.join();
    }
    stopped_.clear();
}

void FetchLifeCycle::JoinEnded() {
    std::erase_if(stopped_, [](Fetch& fetch) {
        if (!*fetch.ended) {
            return false;
        }
        fetch.worker.join();  // at its very end: the count has dropped already
        return true;
    });
}

}  // namespace kavuro
