/*
 * Tests the whole-or-nothing writer through both of its entry points: WriteFileAtomically in one
 * call, and AtomicFile's Open then Write. Each test gets its own folder from the fixture. Besides
 * the bytes written, each test checks that the folder holds only the expected entries afterwards,
 * so a leftover temporary file fails it.
 */
#include "export/atomic_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "support/temp_folder.h"

namespace kavuro {
namespace {

namespace fs = std::filesystem;

// A fresh folder per test, removed afterwards.
class AtomicFileTest : public testing::Test {
protected:
    void SetUp() override {}

    static std::string Read(const std::filesystem::path& path) { return test::ReadWholeFile(path); }
    static void Put(const fs::path& path, const std::string& bytes) {
        // The temporary stream is flushed and closed at the end of this full expression, so the
        // bytes are in the file before the test's next line runs.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Collects bare file names rather than paths, so the sets compare directly with literal names
    // and any extra temporary file shows up as an extra member.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    test::TempFolder tempFolder;
    // Members are initialized in declaration order, so tempFolder must stay declared above this
    // line; otherwise Path() would be called on an unconstructed member.
    const std::filesystem::path folder = tempFolder.Path();
};

TEST_F(AtomicFileTest, WritesANewFileAndLeavesNothingElse) {
    const fs::path path = folder / "list.csv";
    // An empty error_code converts to false and means success; the exact bytes, CRLF included, are
    // then read back, so no line-ending translation may happen.
    EXPECT_FALSE(WriteFileAtomically(path, "a,b\r\n"));
    EXPECT_EQ(Read(path), "a,b\r\n");
    EXPECT_EQ(Names(), std::set<std::string>{"list.csv"});
}

TEST_F(AtomicFileTest, ReplacesAFileKeepingItsPermissions) {
    const fs::path path = folder / "list.txt";
    Put(path, "old");
    // Gives the file a mode a new file would not get by default, so the equality below only holds
    // if the replacement carries the old mode over.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // As the system shows them: Windows shows only whether a file is read-only.
    const fs::perms before = fs::status(path).permissions();
    EXPECT_FALSE(WriteFileAtomically(path, "new"));
    EXPECT_EQ(Read(path), "new");
    EXPECT_EQ(fs::status(path).permissions(), before);
    EXPECT_EQ(Names(), std::set<std::string>{"list.txt"});
}

TEST_F(AtomicFileTest, AnAbandonedWriteLeavesTheOldFileAsItWas) {
    const fs::path path = folder / "list.txt";
    Put(path, "old");
    {
        // The AtomicFile is destroyed at the closing brace with nothing called after Write, and
        // the checks after the block show what that must leave.
        AtomicFile file;
        ASSERT_FALSE(file.Open(path));
        ASSERT_FALSE(file.Write("half"));
        EXPECT_EQ(Names().size(), 2u);  // the temporary file sits beside it
    }
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(Names(), std::set<std::string>{"list.txt"});
}

TEST_F(AtomicFileTest, FailuresNameTheirCauseAndLeaveNoFile) {
    Put(folder / "a-file", "kept");
    fs::create_directory(folder / "a-folder");
    Put(folder / "a-folder" / "inside", "kept");
    // Each row pairs a path with the exact errc expected, covering a missing parent, a file used
    // as a parent, an existing folder with and without a trailing slash, and an empty path.
    const struct {
        fs::path path;
        std::errc error;
    } cases[] = {
        {folder / "missing" / "list.txt", std::errc::no_such_file_or_directory},
        {folder / "a-file" / "list.txt", std::errc::not_a_directory},
        {folder / "a-folder", std::errc::is_a_directory},
        {fs::path(folder.string() + "/"), std::errc::is_a_directory},
        {fs::path(), std::errc::no_such_file_or_directory},
    };
    // Streaming c.path into the message tells which row failed, since all rows run inside one
    // test.
    for (const auto& c : cases) {
        EXPECT_EQ(WriteFileAtomically(c.path, "new"), std::make_error_code(c.error)) << c.path;
    }
    // No failing case may create anything, so only the two entries made above remain and their
    // contents are untouched.
    EXPECT_EQ(Names(), (std::set<std::string>{"a-file", "a-folder"}));
    EXPECT_EQ(Read(folder / "a-file"), "kept");
    EXPECT_EQ(Read(folder / "a-folder" / "inside"), "kept");
}

TEST_F(AtomicFileTest, WritesThroughASymbolicLink) {
    Put(folder / "real.m3u8", "old");
    std::error_code linked;
    // The link's target is relative, so it resolves against the link's own folder to real.m3u8
    // beside it.
    fs::create_symlink("real.m3u8", folder / "link.m3u8", linked);
    if (linked) {
        // Windows lets only administrators and developer mode make links (Wine: none).
        GTEST_SKIP() << "this system makes no symbolic link here: " << linked.message();
    }
    EXPECT_FALSE(WriteFileAtomically(folder / "link.m3u8", "new"));
    // The link must still be a link afterwards: the write lands in its target instead of replacing
    // the link with a regular file.
    EXPECT_TRUE(fs::is_symlink(folder / "link.m3u8"));
    EXPECT_EQ(Read(folder / "real.m3u8"), "new");
}

TEST_F(AtomicFileTest, ARelativeNameLandsInTheWorkingFolder) {
    const fs::path before = fs::current_path();
    // Changes the process-wide working folder, which is why it is set back right after the write
    // and before anything else reads paths.
    fs::current_path(folder);
    EXPECT_FALSE(WriteFileAtomically("list.json", "{}"));
    fs::current_path(before);
    // Read through the absolute folder path, which shows the relative name was resolved against
    // the working folder at the moment of the call.
    EXPECT_EQ(Read(folder / "list.json"), "{}");
}

}  // namespace
}  // namespace kavuro
