// The whole-or-nothing file over the kinds of target a Windows file system has: the
// Windows half of its tests. Each case checks the result, what became of the old file and
// what is left in the folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "export/atomic_file.h"
#include "export/long_path.h"
#include "support/temp_folder.h"

namespace kavuro {
namespace {

namespace fs = std::filesystem;

std::set<fs::path> Names(const fs::path& folder) {
    std::set<fs::path> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename());
    }
    return names;
}

void Put(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The extended form of a full path, made here by hand for the checks' own calls.
std::wstring Extended(const fs::path& full) {
    return L"\\\\?\\" + fs::path(full).make_preferred().wstring();
}

std::string ReadExtended(const fs::path& full) {
    const HANDLE file = CreateFileW(Extended(full).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return "(not there)";
    }
    std::string bytes(4096, '\0');
    DWORD got = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(file);
    bytes.resize(got);
    return bytes;
}

std::set<std::wstring> NamesExtended(const fs::path& folder) {
    std::set<std::wstring> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((Extended(folder) + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        if (std::wstring_view(found.cFileName) != L"." &&
            std::wstring_view(found.cFileName) != L"..") {
            names.insert(found.cFileName);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// A list whose path runs past MAX_PATH, given in its ordinary form, is written, replaced
// and leaves nothing beside it; its folders are made and removed in the extended form.
TEST(AtomicFileWindows, APathPastTheOldLimitIsWrittenAndReplaced) {
    test::TempFolder folder;
    std::vector<fs::path> made;
    fs::path deep = folder.Path();
    while (deep.wstring().size() < 2 * kWindowsMaxPath) {
        deep /= std::wstring(60, L'\u6B4C');  // 歌
        ASSERT_TRUE(CreateDirectoryW(Extended(deep).c_str(), nullptr)) << GetLastError();
        made.push_back(deep);
    }
    const fs::path list = deep / L"歌单.m3u8";
    EXPECT_EQ(WriteFileAtomically(list, "first"), std::error_code());
    EXPECT_EQ(WriteFileAtomically(list, "second"), std::error_code());
    EXPECT_EQ(ReadExtended(list), "second");
    EXPECT_EQ(NamesExtended(deep), std::set<std::wstring>{L"歌单.m3u8"});
    DeleteFileW(Extended(list).c_str());
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        RemoveDirectoryW(Extended(*it).c_str());
    }
}

TEST(AtomicFileWindows, ReadOnlyFileIsRefusedAndKept) {
    test::TempFolder folder;
    const fs::path path = folder.Path() / "list";
    Put(path, "old");
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_EQ(WriteFileAtomically(path, "new"), std::make_error_code(std::errc::permission_denied));
    EXPECT_EQ(test::ReadWholeFile(path), "old");
    EXPECT_EQ(Names(folder.Path()), std::set<fs::path>{"list"});
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);  // so it can go
}

TEST(AtomicFileWindows, FileWithOtherHardLinksIsRefused) {
    test::TempFolder folder;
    const fs::path path = folder.Path() / "list";
    Put(path, "old");
    std::error_code linked;
    fs::create_hard_link(path, folder.Path() / "other", linked);
    if (linked) {
        GTEST_SKIP() << "this file system makes no hard links: " << linked.message();
    }
    EXPECT_EQ(WriteFileAtomically(path, "new"), AtomicFileRefusal::OtherHardLinks);
    EXPECT_EQ(test::ReadWholeFile(folder.Path() / "other"), "old");
}

// Folder and file names in Japanese, Chinese and emoji: neither UTF-8 nor GBK strings
// reach the system, only wide ones.
TEST(AtomicFileWindows, NamesInAnyScriptAreWritten) {
    test::TempFolder folder;
    const fs::path sub = folder.Path() / fs::path(u8"音楽 🎵");
    fs::create_directory(sub);
    const fs::path path = sub / fs::path(u8"歌单-稻香.m3u8");
    EXPECT_FALSE(WriteFileAtomically(path, "new"));
    EXPECT_EQ(test::ReadWholeFile(path), "new");
    EXPECT_EQ(Names(sub), std::set<fs::path>{path.filename()});
}

TEST(AtomicFileWindows, NulIsWrittenIntoAsItIs) {
    EXPECT_EQ(WriteFileAtomically("NUL", "new"), std::error_code());
}

}  // namespace
}  // namespace kavuro
