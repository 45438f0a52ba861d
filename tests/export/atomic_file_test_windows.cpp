// The whole-or-nothing file over the kinds of target a Windows file system has: the
// Windows half of its tests. Each case checks the result, what became of the old file and
// what is left in the folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "export/atomic_file.h"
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
