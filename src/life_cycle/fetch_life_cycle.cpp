#include "life_cycle/fetch_life_cycle.h"

#include <atomic>
#include <future>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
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
    std::shared_ptr<StoreWindowOperations> operations;
    std::shared_ptr<SharedMatcher> matcher;
    std::shared_ptr<FatalFailureLine> fatalFailureLine;
    std::string addressPrefix;
    std::stop_token stop;
    PageReadLimits limits;
};

void RunWorker(WorkerJob job) {
    try {
        job.fetch(*job.operations, *job.matcher, job.addressPrefix, job.stop, job.limits);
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
    fatalFailureLine_->Cut();
    StopFetches();
}

void FetchLifeCycle::BindFatalFailure(std::function<void(WorkerFailure)> hear) {
    fatalFailureLine_->Bind(std::move(hear));
}

int FetchLifeCycle::RunningWorkers() {
    return runningWorkers;
}

bool FetchLifeCycle::StartFetch() {
    auto operations = std::make_shared<StoreWindowOperations>(store_);
    std::stop_source stop;
    // A window operation takes effect without the UI thread: the new fetch waits until the
    // old one is cut off, so that the two never change the window by turns.
    std::promise<void> oldFetchStopped;
    WorkerJob job{settings_.fetch,         operations,       matcher_,        fatalFailureLine_,
                  settings_.addressPrefix, stop.get_token(), settings_.limits};
    ++runningWorkers;
    try {
        std::thread([job = std::move(job), go = oldFetchStopped.get_future()]() mutable {
            go.wait();
            RunWorker(std::move(job));  // the job is gone before the count drops
            --runningWorkers;
        }).detach();
    } catch (const std::system_error&) {
        --runningWorkers;
        return false;
    }
    StopFetches();
    current_ = Fetch{std::move(operations), std::move(stop)};
    oldFetchStopped.set_value();
    return true;
}

void FetchLifeCycle::StopFetches() {
    if (current_.operations != nullptr) {
        current_.operations->Revoke();
        current_.stop.request_stop();
    }
}

}  // namespace kavuro
