// RecordingListener: a fetch's listener that records every event and keeps the list as a
// window would show it (the rows cleared and filled, the status, the source), for tests
// of the fetch. Thread-safe, so a fetch may run on a worker while the test reads it.
#pragma once

#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "playlist/playlist_fetch.h"

namespace kavuro::test {

class RecordingListener final : public FetchListener {
public:
    using Row = std::array<Text, 2>;  // as the list shows a song: name-singer, address

    void StatusChanged(const Text& status) override {
        Record("StatusChanged", [&] {
            statusText_ = status;
            statusHistory_.push_back(status);
        });
    }
    void ListCleared() override {
        Record("ListCleared", [&] {
            rows_.clear();
            songs_.clear();
            numbers_.clear();
            source_.reset();
        });
    }
    void SongRead(const PlaylistSong& song, const Text& qqNumber, const Text& status) override {
        Record("SongRead", [&] {
            rows_.push_back({NameAndSinger(song), song.address});
            songs_.push_back(song);
            numbers_.push_back(qqNumber);
            statusText_ = status;
            statusHistory_.push_back(status);
        });
    }
    void Listed(const ListSource& source) override {
        Record("Listed", [&] { source_ = source; });
    }

    // Runs before every later event is taken, with the event's name; for faults that must
    // land between two events (a cancellation).
    void BeforeEachCall(std::function<void(const std::string& call)> hook) {
        const std::lock_guard lock(mutex_);
        beforeEachCall_ = std::move(hook);
    }
    // The list a window showed before the fetch.
    void SetRows(std::vector<Row> rows, std::optional<ListSource> source = std::nullopt) {
        const std::lock_guard lock(mutex_);
        rows_ = std::move(rows);
        source_ = std::move(source);
    }

    std::vector<std::string> Calls() const { return Locked(calls_); }
    std::vector<Text> StatusHistory() const { return Locked(statusHistory_); }
    Text StatusText() const { return Locked(statusText_); }
    std::vector<Row> Rows() const { return Locked(rows_); }
    // The songs heard since the list was last cleared, and the number each was of.
    std::vector<PlaylistSong> Songs() const { return Locked(songs_); }
    std::vector<Text> Numbers() const { return Locked(numbers_); }
    std::optional<ListSource> Source() const { return Locked(source_); }

private:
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
        calls_.emplace_back(call);
        effect();
    }
    template <typename Value>
    Value Locked(const Value& value) const {
        const std::lock_guard lock(mutex_);
        return value;
    }

    mutable std::mutex mutex_;
    std::function<void(const std::string&)> beforeEachCall_;
    std::vector<std::string> calls_;
    std::vector<Text> statusHistory_;
    Text statusText_;
    std::vector<Row> rows_;
    std::vector<PlaylistSong> songs_;
    std::vector<Text> numbers_;
    std::optional<ListSource> source_;
};

}  // namespace kavuro::test
