// The small record, in the download folder, of the addresses whose songs were saved whole
// and where: what lets a later run skip them, and tell a song of its own from a
// different one that happens to have the same name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

namespace kavuro {

inline constexpr std::string_view kDownloadRecordName = ".kavuro-downloads";

class DownloadRecord {
public:
    struct Entry {
        std::string fileName;  // UTF-8, in the folder
        std::uint64_t size = 0;
    };

    // Reads the folder's record, if there is one; lines it cannot read are ignored.
    explicit DownloadRecord(std::filesystem::path folder);

    // The song saved for this address, while its file is still there with its size.
    std::optional<Entry> Finished(const std::string& address) const;
    // The address whose song fileName was saved as, when recorded.
    std::optional<std::string> AddressOf(const std::string& fileName) const;
    // Records a song saved whole; appended at once, so that an interruption keeps it.
    std::error_code Add(const std::string& address, const Entry& entry);

private:
    std::filesystem::path folder_;
    mutable std::mutex mutex_;
    std::map<std::string, Entry> byAddress_;         // under mutex_
    std::map<std::string, std::string> byFileName_;  // file name to address, under mutex_
};

}  // namespace kavuro
