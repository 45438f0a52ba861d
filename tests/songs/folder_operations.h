// Every operation a download makes on a name in its folder, as a table, so that a test
// can put each of them against one name; and that test for things planted under a name:
// download_folder_test.cpp runs it, each platform's half (download_folder_test_*.cpp)
// gives it the things its file systems can hold.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "songs/download_folder.h"
#include "support/temp_folder.h"

namespace kavuro::test {

inline void Put(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::set<std::filesystem::path> Names(const std::filesystem::path& folder) {
    std::set<std::filesystem::path> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename());
    }
    return names;
}

struct FolderOperation {
    std::string name;
    std::function<std::error_code(const DownloadFolder& folder, const std::string& name)> run;
};

// The name "source" is left to the operations: RenameTo makes it first.
inline std::error_code WriteThrough(const DownloadFolder& folder, const std::string& name,
                                    FileMode mode) {
    FolderFile file;
    if (std::error_code error = folder.OpenFile(name, mode, file)) {
        return error;
    }
    if (std::error_code error = file.Write("new")) {
        return error;
    }
    return file.Close();
}

inline const std::vector<FolderOperation>& FolderOperations() {
    static const std::vector<FolderOperation> operations{
        {"Read",
         [](const DownloadFolder& folder, const std::string& name) {
             FolderFile file;
             if (std::error_code error = folder.OpenFile(name, FileMode::Read, file)) {
                 return error;
             }
             char buffer[16];
             std::size_t got = 0;
             return file.Read(buffer, got);
         }},
        {"Append",
         [](const DownloadFolder& folder, const std::string& name) {
             return WriteThrough(folder, name, FileMode::Append);
         }},
        {"CreateOrTruncate",
         [](const DownloadFolder& folder, const std::string& name) {
             return WriteThrough(folder, name, FileMode::CreateOrTruncate);
         }},
        {"CreateNew",
         [](const DownloadFolder& folder, const std::string& name) {
             return WriteThrough(folder, name, FileMode::CreateNew);
         }},
        {"RenameTo",
         [](const DownloadFolder& folder, const std::string& name) {
             if (std::error_code error = WriteThrough(folder, "source", FileMode::CreateNew)) {
                 return error;
             }
             return folder.Rename("source", name);
         }},
        {"RenameFrom", [](const DownloadFolder& folder,
                          const std::string& name) { return folder.Rename(name, "moved"); }},
        {"ReplaceWhole", [](const DownloadFolder& folder,
                            const std::string& name) { return folder.ReplaceWhole(name, "new"); }},
        {"Remove",
         [](const DownloadFolder& folder, const std::string& name) { return folder.Remove(name); }},
        {"MarkFromInternet",
         [](const DownloadFolder& folder, const std::string& name) {
             const std::error_code error =
                 folder.MarkFromInternet(name, "http://example.org/song.mp3");
             // Where the volume keeps no streams the mark is not made; that is no refusal.
             return error == std::errc::not_supported ? std::error_code() : error;
         }},
    };
    return operations;
}

// A folder to download into, "in", and beside it one it must never reach, "outside",
// holding "secret".
struct PlantedFolders {
    TempFolder temp;
    std::filesystem::path in = temp.Path() / "in";
    std::filesystem::path outside = temp.Path() / "outside";
    // Takes away what the plant made before the folders go, where removing them would not
    // (Wine's std::filesystem spins on a Unix FIFO).
    std::function<void()> cleanUp;

    PlantedFolders() {
        std::filesystem::create_directory(in);
        std::filesystem::create_directory(outside);
        Put(outside / "secret", "outside");
    }
    ~PlantedFolders() {
        if (cleanUp) {
            cleanUp();
        }
    }
    PlantedFolders(const PlantedFolders&) = delete;
    PlantedFolders& operator=(const PlantedFolders&) = delete;
};

struct PlantCase {
    std::string name;
    // Puts something under "name" in the folder; false when the system makes no such thing
    // (a device without the right to make one, a link under Wine).
    std::function<bool(PlantedFolders& folders)> plant;
    std::error_code refusal;  // what every operation gets, but those below
    std::map<std::string, std::error_code> otherwise;
    friend void PrintTo(const PlantCase& c, std::ostream* os) { *os << c.name; }
};

class PlantedNameTest : public testing::TestWithParam<PlantCase> {};

}  // namespace kavuro::test
