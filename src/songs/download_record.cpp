#include "songs/download_record.h"

#include <array>
#include <charconv>

namespace kavuro {
namespace {

// Far more than any record of songs; a larger file is read no further.
constexpr std::size_t kLongestRecord = 64u << 20;

std::string ReadWhole(const DownloadFolder& folder) {
    FolderFile file;
    std::string text;
    if (folder.OpenFile(kDownloadRecordName, FileMode::Read, file)) {
        return text;
    }
    std::array<char, 64 * 1024> piece{};
    std::size_t got = 0;
    while (!file.Read(piece, got) && got > 0 && text.size() < kLongestRecord) {
        text.append(piece.data(), got);
    }
    return text;
}

}  // namespace

// One song a line: "SIZE<tab>FILE NAME<tab>ADDRESS".
DownloadRecord::DownloadRecord(const DownloadFolder& folder) : folder_(folder) {
    const std::string text = ReadWhole(folder_);
    tornEnd_ = !text.empty() && text.back() != '\n';
    std::string_view rest = text;
    // A line without its end was cut short: its address may be cut too.
    while (rest.find('\n') != std::string_view::npos) {
        const std::string_view line = rest.substr(0, rest.find('\n'));
        rest.remove_prefix(line.size() + 1);
        const std::size_t first = line.find('\t');
        const std::size_t second = line.find('\t', first + 1);
        if (first == std::string_view::npos || second == std::string_view::npos) {
            continue;
        }
        std::uint64_t size = 0;
        const auto [end, error] = std::from_chars(line.data(), line.data() + first, size);
        if (error != std::errc() || end != line.data() + first) {
            continue;
        }
        Entry entry{.fileName = std::string(line.substr(first + 1, second - first - 1)),
                    .size = size};
        // Only a song's own name: never a path, a dot file of ours or anything a name of
        // the folder cannot be.
        if (!IsFolderFileName(entry.fileName) || entry.fileName.starts_with('.')) {
            continue;
        }
        std::string address(line.substr(second + 1));
        if (!address.empty() && address.back() == '\r') {
            address.pop_back();
        }
        byFileName_[FileNameKey(entry.fileName)] = address;
        byAddress_[std::move(address)] = std::move(entry);
    }
}

std::optional<DownloadRecord::Entry> DownloadRecord::Finished(const std::string& address) const {
    const std::lock_guard lock(mutex_);
    const auto found = byAddress_.find(address);
    if (found == byAddress_.end()) {
        return std::nullopt;
    }
    const FolderEntry file = folder_.Look(found->second.fileName);
    if (file.kind != FolderEntry::Kind::Regular || file.size != found->second.size) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<std::string> DownloadRecord::AddressOf(const std::string& fileName) const {
    const std::lock_guard lock(mutex_);
    const auto found = byFileName_.find(FileNameKey(fileName));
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
    std::string line = tornEnd_ ? "\n" : "";
    line.append(std::to_string(entry.size)).append("\t").append(entry.fileName);
    line.append("\t").append(address).append("\n");
    FolderFile file;
    std::error_code error = folder_.OpenFile(kDownloadRecordName, FileMode::Append, file);
    if (!error) {
        error = file.Write(line);
    }
    if (const std::error_code closed = file.Close(); !error) {
        error = closed;
    }
    // A line written in part ends the next one begins with.
    tornEnd_ = bool(error);
    if (error) {
        return error;
    }
    byFileName_[FileNameKey(entry.fileName)] = address;
    byAddress_[address] = entry;
    return {};
}

}  // namespace kavuro
