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
#include "support/call_recorder.h"

namespace kavuro::test {

class RecordingListener final : public FetchListener, public CallRecorder {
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

    // The list a window showed before the fetch.
    void SetRows(std::vector<Row> rows, std::optional<ListSource> source = std::nullopt) {
        const std::lock_guard lock(mutex_);
        rows_ = std::move(rows);
        source_ = std::move(source);
    }

    std::vector<Text> StatusHistory() const { return Locked(statusHistory_); }
    Text StatusText() const { return Locked(statusText_); }
    std::vector<Row> Rows() const { return Locked(rows_); }
    // The songs heard since the list was last cleared, and the number each was of.
    std::vector<PlaylistSong> Songs() const { return Locked(songs_); }
    std::vector<Text> Numbers() const { return Locked(numbers_); }
    std::optional<ListSource> Source() const { return Locked(source_); }

private:
    std::vector<Text> statusHistory_;
    Text statusText_;
    std::vector<Row> rows_;
    std::vector<PlaylistSong> songs_;
    std::vector<Text> numbers_;
    std::optional<ListSource> source_;
};

}  // namespace kavuro::test
