// The small record, in the download folder, of the addresses whose songs were saved whole
// and where: what lets a later run skip them, and tell a song of its own from a
// different one that happens to have the same name.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "songs/download_folder.h"

namespace kavuro {

inline constexpr std::string_view kDownloadRecordName = ".kavuro-downloads";

class DownloadRecord {
public:
    struct Entry {
        std::string fileName;  // UTF-8, in the folder
        std::uint64_t size = 0;
    };

    // Reads the folder's record, if there is one. A line it cannot read is ignored, and so
    // is one that names anything but a plain file name of the folder, or that a run cut
    // short before its end.
    explicit DownloadRecord(const DownloadFolder& folder);

    // The song saved for this address, while its file is still there with its size.
    std::optional<Entry> Finished(const std::string& address) const;
    // The address whose song fileName was saved as, when recorded (names that differ
    // only in case are one name on Windows).
    std::optional<std::string> AddressOf(const std::string& fileName) const;
    // Records a song saved whole; appended at once, so that an interruption keeps it. A
    // last line left torn by a run before is ended first.
    std::error_code Add(const std::string& address, const Entry& entry);

private:
    const DownloadFolder& folder_;
    mutable std::mutex mutex_;
    std::map<std::string, Entry> byAddress_;         // under mutex_
    std::map<std::string, std::string> byFileName_;  // name key to address, under mutex_
    bool tornEnd_ = false;                           // the file ends inside a line; under mutex_
};

}  // namespace kavuro
