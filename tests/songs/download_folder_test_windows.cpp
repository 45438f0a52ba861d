// The download folder's Windows half: Windows links planted under a name (where the
// system makes them: not Wine 8) and, under Wine, the Unix things Wine shows a Windows
// program (a FIFO, links to a folder and to nothing), each against every operation; hidden
// dot files; the folder held against renaming; names one whatever their case; the
// Zone.Identifier mark.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "songs/download_folder.h"
#include "songs/folder_operations.h"
#include "support/case_name.h"
#include "support/temp_folder.h"

namespace kavuro {
namespace {

namespace fs = std::filesystem;
using test::Names;
using test::Put;

using test::PlantCase;
using test::PlantedNameTest;
using Planted = test::PlantedFolders;

bool IsHidden(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN);
}

// A Windows link at link, when the system makes one (Windows in developer mode or as an
// administrator; Wine 8 says it made one and makes nothing).
bool MakeWindowsLink(const fs::path& link, const fs::path& target, bool folder) {
    const DWORD flags =
        SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE | (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
    CreateSymbolicLinkW(link.c_str(), target.c_str(), flags);
    const DWORD attributes = GetFileAttributesW(link.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

template <typename Function>
Function* WineFunction(const char* name) {
    return reinterpret_cast<Function*>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
}

// The Unix path of a Windows one under Wine; empty elsewhere.
std::string UnixPath(const fs::path& path) {
    auto* const unixName = WineFunction<char * CDECL(LPCWSTR)>("wine_get_unix_file_name");
    char* const name = unixName != nullptr ? unixName(path.c_str()) : nullptr;
    if (name == nullptr) {
        return {};
    }
    std::string unixPath(name);
    HeapFree(GetProcessHeap(), 0, name);
    return unixPath;
}

// Runs a Unix shell command under Wine, which starts Unix programs too, and waits until
// it has done: Wine's handle of a Unix process does not wait for it, so the command
// leaves a mark, a file beside the folders, once done. False elsewhere or when it fails.
bool RunUnixCommand(const Planted& planted, const std::string& command) {
    const fs::path mark = planted.temp.Path() / "done";
    const std::string unixMark = UnixPath(mark);
    if (unixMark.empty()) {
        return false;
    }
    std::wstring line =
        fs::path("/bin/sh -c \"" + command + " && touch '" + unixMark + "'\"").wstring();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    for (int waited = 0; waited < 1000; ++waited) {
        if (fs::exists(mark)) {
            fs::remove(mark);
            return true;
        }
        Sleep(10);
    }
    return false;
}

// Plants under "name" what command makes of the Unix path it is given, by Unix, to see
// what Wine shows of it; Unix takes it away again.
bool PlantByUnix(Planted& planted, const std::string& command) {
    const std::string name = "'" + UnixPath(planted.in / "name") + "'";
    if (!RunUnixCommand(planted, command + " " + name)) {
        return false;
    }
    planted.cleanUp = [&planted, name] { RunUnixCommand(planted, "rm -f " + name); };
    return true;
}

const std::error_code kDone;
const std::error_code kLink = FolderRefusal::IsALink;
const std::error_code kMissing = std::make_error_code(std::errc::no_such_file_or_directory);

INSTANTIATE_TEST_SUITE_P(
    Windows, PlantedNameTest,
    testing::Values(
        PlantCase{"WindowsLinkToAFileOutside",
                  [](const Planted& p) {
                      return MakeWindowsLink(p.in / "name", p.outside / "secret", false);
                  },
                  kLink,
                  {{"Remove", kDone}}},
        PlantCase{"WindowsLinkToNothingOutside",
                  [](const Planted& p) {
                      return MakeWindowsLink(p.in / "name", p.outside / "made", false);
                  },
                  kLink,
                  {{"Remove", kDone}}},
        PlantCase{"WindowsLinkToTheFolderOutside",
                  [](const Planted& p) { return MakeWindowsLink(p.in / "name", p.outside, true); },
                  kLink,
                  {{"Remove", kDone}}},
        // Wine's handle of a Unix link to a folder is the folder: the link is not removed
        // through it, lest the folder go instead.
        PlantCase{"UnixLinkToTheFolderOutsideUnderWine",
                  [](Planted& p) { return PlantByUnix(p, "ln -s '" + UnixPath(p.outside) + "'"); },
                  kLink,
                  {}},
        // Wine shows a Unix link to nothing as nothing, though the name is taken: it is
        // read as missing and never created through; replacing it replaces the link.
        PlantCase{"UnixLinkToNothingOutsideUnderWine",
                  [](Planted& p) {
                      return PlantByUnix(p, "ln -s '" + UnixPath(p.outside / "made") + "'");
                  },
                  kMissing,
                  {{"Append", kLink},
                   {"CreateOrTruncate", kLink},
                   {"CreateNew", std::make_error_code(std::errc::file_exists)},
                   {"RenameTo", kDone},
                   {"ReplaceWhole", kDone}}},
        PlantCase{"UnixFifoUnderWine",
                  [](Planted& p) { return PlantByUnix(p, "mkfifo"); },
                  FolderRefusal::NotARegularFile,
                  {}}),
    test::CaseName());

TEST(DownloadFolderWindows, ItsOwnDotFilesAreHiddenAndSongsAreNot) {
    test::TempFolder temp;
    DownloadFolder folder;
    ASSERT_FALSE(folder.Open(temp.Path()));
    EXPECT_TRUE(IsHidden(temp.Path() / kFolderLockName));
    EXPECT_FALSE(test::WriteThrough(folder, ".kavuro-downloads", FileMode::Append));
    EXPECT_TRUE(IsHidden(temp.Path() / ".kavuro-downloads"));
    EXPECT_FALSE(test::WriteThrough(folder, "001 song.part", FileMode::Append));
    EXPECT_FALSE(folder.Rename("001 song.part", "001 song.mp3"));
    EXPECT_FALSE(folder.ReplaceWhole("list.m3u8", "list"));
    EXPECT_FALSE(folder.ReplaceWhole("list.m3u8", "list again"));
    EXPECT_FALSE(IsHidden(temp.Path() / "001 song.mp3"));
    EXPECT_FALSE(IsHidden(temp.Path() / "list.m3u8"));
    // Appending to the record keeps it hidden.
    EXPECT_FALSE(test::WriteThrough(folder, ".kavuro-downloads", FileMode::Append));
    EXPECT_TRUE(IsHidden(temp.Path() / ".kavuro-downloads"));
    EXPECT_EQ(test::ReadWholeFile(temp.Path() / ".kavuro-downloads"), "newnew");
}

TEST(DownloadFolderWindows, TheFolderCannotBeRenamedWhileHeld) {
    test::TempFolder temp;
    const fs::path folderPath = temp.Path() / "music";
    const fs::path moved = temp.Path() / "moved";
    fs::create_directory(folderPath);
    DownloadFolder folder;
    ASSERT_FALSE(folder.Open(folderPath));
    EXPECT_FALSE(MoveFileExW(folderPath.c_str(), moved.c_str(), 0));
    EXPECT_TRUE(fs::is_directory(folderPath));
    folder.Close();
    EXPECT_TRUE(MoveFileExW(folderPath.c_str(), moved.c_str(), 0));
}

struct KeyCase {
    std::string name;
    std::string one;
    std::string other;
    bool same;
    friend void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }
};

class FileNameKeyTest : public testing::TestWithParam<KeyCase> {};

TEST_P(FileNameKeyTest, NamesOnlyTheCaseSetsApartAreOne) {
    const KeyCase& c = GetParam();
    EXPECT_EQ(FileNameKey(c.one) == FileNameKey(c.other), c.same);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, FileNameKeyTest,
    testing::Values(KeyCase{"AsciiCase", "Song.MP3", "song.mp3", true},
                    KeyCase{"AccentedLetters", "Café Déjà.mp3", "CAFÉ DÉJÀ.MP3", true},
                    KeyCase{"Greek", "σοφία.mp3", "ΣΟΦΊΑ.mp3", true},
                    KeyCase{"Cyrillic", "песня.mp3", "ПЕСНЯ.mp3", true},
                    KeyCase{"FullWidthLetters", "ａｂｃ.mp3", "ＡＢＣ.mp3", true},
                    KeyCase{"Chinese", "稻香.mp3", "稻香.mp3", true},
                    KeyCase{"DifferentNames", "稻香.mp3", "晴天.mp3", false},
                    KeyCase{"DifferentExtensions", "song.mp3", "song.m4a", false}),
    test::CaseName());

// And the file system agrees: the second name opens the first name's file.
TEST(FileNameKeyWindows, AgreesWithTheFileSystem) {
    test::TempFolder temp;
    DownloadFolder folder;
    ASSERT_FALSE(folder.Open(temp.Path()));
    EXPECT_FALSE(test::WriteThrough(folder, "Café.mp3", FileMode::CreateNew));
    EXPECT_EQ(test::WriteThrough(folder, "CAFÉ.MP3", FileMode::CreateNew), std::errc::file_exists);
    EXPECT_EQ(FileNameKey("Café.mp3"), FileNameKey("CAFÉ.MP3"));
}

TEST(DownloadFolderWindows, MarksASavedFileAsFromTheInternetWhereStreamsAre) {
    test::TempFolder temp;
    Put(temp.Path() / "song.mp3", "song");
    DownloadFolder folder;
    ASSERT_FALSE(folder.Open(temp.Path()));
    const std::error_code error =
        folder.MarkFromInternet("song.mp3", "http://example.org/a%20b.mp3?x=1");
    if (error == std::errc::not_supported) {
        // FAT and Wine keep no streams: nothing is written, least of all a file named
        // "song.mp3:Zone.Identifier" beside the song (what Wine would make of one).
        std::set<fs::path> names = Names(temp.Path());
        names.erase(fs::path(kFolderLockName));
        EXPECT_EQ(names, std::set<fs::path>{"song.mp3"});
        return;
    }
    ASSERT_FALSE(error) << error.message();
    const fs::path stream = temp.Path() / "song.mp3:Zone.Identifier";
    EXPECT_EQ(test::ReadWholeFile(stream),
              "[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=http://example.org/a%20b.mp3?x=1\r\n");
    EXPECT_EQ(test::ReadWholeFile(temp.Path() / "song.mp3"), "song");
    // An address that would add a line of its own is left out.
    EXPECT_FALSE(folder.MarkFromInternet("song.mp3", "http://example.org/\r\nZoneId=0"));
    EXPECT_EQ(test::ReadWholeFile(stream), "[ZoneTransfer]\r\nZoneId=3\r\n");
}

}  // namespace
}  // namespace kavuro
