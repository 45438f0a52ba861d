#include "songs/download_record.h"

#include <cerrno>
#include <charconv>
#include <fstream>

#include "songs/song_file_name.h"

namespace kavuro {
// One song a line: "SIZE<tab>FILE NAME<tab>ADDRESS".
DownloadRecord::DownloadRecord(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::ifstream in(folder_ / kDownloadRecordName, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t first = line.find('\t');
        const std::size_t second = line.find('\t', first + 1);
        if (first == std::string::npos || second == std::string::npos) {
            continue;
        }
        std::uint64_t size = 0;
        const auto [end, error] = std::from_chars(line.data(), line.data() + first, size);
        if (error != std::errc() || end != line.data() + first) {
            continue;
        }
        Entry entry{.fileName = line.substr(first + 1, second - first - 1), .size = size};
        const std::string address = line.substr(second + 1);
        byFileName_[entry.fileName] = address;
        byAddress_[address] = std::move(entry);
    }
}

std::optional<DownloadRecord::Entry> DownloadRecord::Finished(const std::string& address) const {
    const std::lock_guard lock(mutex_);
    const auto found = byAddress_.find(address);
    if (found == byAddress_.end()) {
        return std::nullopt;
    }
    std::error_code error;
    const std::uintmax_t size =
        std::filesystem::file_size(FileInFolder(folder_, found->second.fileName), error);
    if (error || size != found->second.size) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<std::string> DownloadRecord::AddressOf(const std::string& fileName) const {
    const std::lock_guard lock(mutex_);
    const auto found = byFileName_.find(fileName);
    if (found == byFileName_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::error_code DownloadRecord::Add(const std::string& address, const Entry& entry) {
    // A line break or tab of its own would split the line.
    if (address.find_first_of("\t\r\n") != std::string::npos ||
        entry.fileName.find_first_of("\t\r\n") != std::string::npos) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    const std::lock_guard lock(mutex_);
    errno = 0;
    std::ofstream out(folder_ / kDownloadRecordName, std::ios::binary | std::ios::app);
    out << entry.size << '\t' << entry.fileName << '\t' << address << '\n';
    out.flush();
    if (!out) {
        // The stream keeps no reason of its own; the system's, where it left one.
        return errno != 0 ? std::error_code(errno, std::generic_category())
                          : std::make_error_code(std::errc::io_error);
    }
    byFileName_[entry.fileName] = address;
    byAddress_[address] = entry;
    return {};
}

}  // namespace kavuro
