// The whole-or-nothing file over every kind of target a POSIX file system has: the
// POSIX half of its tests. Each case checks the result, what became of the old file and
// what is left in the folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "export/atomic_file.h"
#include "support/case_name.h"
#include "support/temp_folder.h"

namespace kavuro {
namespace {

namespace fs = std::filesystem;

// fs::perms::unknown means leave the mode as the stream created it, so only rows whose result
// depends on the mode pass one.
void Put(const fs::path& path, const std::string& bytes, fs::perms perms = fs::perms::unknown) {
    std::ofstream(path, std::ios::binary) << bytes;
    if (perms != fs::perms::unknown) {
        fs::permissions(path, perms);
    }
}

std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// A single name of 250 bytes, close to the usual 255-byte limit for one name on POSIX file
// systems; the LongestNameIsWritten row both creates and replaces it.
const std::string kLongName(250, 'n');
// Global because setUp and alsoCheck are separate lambdas in a static table and share no other
// state; it stays -1 until the FIFO row's setUp runs.
int fifoReader = -1;  // the FIFO case's reader, opened before the write so it never blocks

// One row of the table: setUp fills a fresh folder, path is written with "new", and error, files
// and names then describe the exact outcome, with alsoCheck adding anything row-specific.
struct TargetCase {
    std::string name;
    std::function<void(const fs::path& folder)> setUp;
    std::string path;  // in the folder, unless absolute
    std::error_code error;
    std::map<std::string, std::string> files;  // regular files' content afterwards
    std::set<std::string> names;               // everything in the folder afterwards
    // Defaults to doing nothing, so rows that need no extra check can end after names.
    std::function<void(const fs::path& folder)> alsoCheck = [](const fs::path&) {};
    bool needsRoot = false;  // to give a link to another user
    // Makes gtest print only the row's name instead of trying to dump the std::function members.
    friend void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }
};

class TargetKindTest : public testing::TestWithParam<TargetCase> {};

TEST_P(TargetKindTest, WritesWholeRefusesClearlyAndLeavesNothingBehind) {
    const TargetCase& c = GetParam();
    // Checked before the folder is made, so a skipped row creates nothing.
    if (c.needsRoot && ::geteuid() != 0) {
        GTEST_SKIP() << "giving a link to another user takes root";
    }
    test::TempFolder temp;
    const fs::path& folder = temp.Path();
    c.setUp(folder);
    // Relative row paths, such as "shared/out", are joined to this row's fresh folder; an absolute
    // one is used as given.
    const fs::path path = fs::path(c.path).is_absolute() ? fs::path(c.path) : folder / c.path;
    const std::error_code error = WriteFileAtomically(path, "new");
    // Printing message() shows the system's wording when the two codes differ.
    EXPECT_EQ(error, c.error) << error.message();
    for (const auto& [name, content] : c.files) {
        EXPECT_EQ(test::ReadWholeFile(folder / name), content) << name;
    }
    // The whole listing is compared, so a leftover temporary file, or a link replaced by a regular
    // file, fails here.
    EXPECT_EQ(Names(folder), c.names);
    c.alsoCheck(folder);
}

// A default-constructed error_code, equal to what a successful write returns.
const std::error_code kDone;

INSTANTIATE_TEST_SUITE_P(
    Targets, TargetKindTest,
    testing::Values(
        TargetCase{"NewFile", [](const fs::path&) {}, "list", kDone, {{"list", "new"}}, {"list"}},
        TargetCase{"PrivateFileStaysPrivate",
                   [](const fs::path& f) {
                       // Owner-only mode; alsoCheck then requires exactly the same bits on the
                       // replaced file, so any widening to the umask default fails.
                       Put(f / "list", "old", fs::perms::owner_read | fs::perms::owner_write);
                   },
                   "list",
                   kDone,
                   {{"list", "new"}},
                   {"list"},
                   [](const fs::path& f) {
                       EXPECT_EQ(fs::status(f / "list").permissions(),
                                 fs::perms::owner_read | fs::perms::owner_write);
                   }},
        TargetCase{"ReadOnlyFileIsRefused",
                   [](const fs::path& f) { Put(f / "list", "old", fs::perms(0444)); },
                   "list",
                   std::make_error_code(std::errc::permission_denied),
                   {{"list", "old"}},
                   {"list"}},
        TargetCase{"FifoIsWrittenInto",
                   [](const fs::path& f) {
                       // ASSERT_EQ inside this lambda returns only from the lambda, not from the
                       // test, though it still marks the test as failed.
                       ASSERT_EQ(::mkfifo((f / "fifo").c_str(), 0600), 0);
                       // Opening for reading without blocking makes a reader exist, so the later
                       // write-open of the FIFO has a reader and does not wait for one.
                       fifoReader = ::open((f / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
                   },
                   "fifo",
                   kDone,
                   {},
                   {"fifo"},
                   [](const fs::path& f) {
                       char got[8] = {};
                       // Exactly the three bytes of "new" must come through the pipe; got is
                       // zero-filled and longer than that, so the string below ends right after
                       // them.
                       EXPECT_EQ(::read(fifoReader, got, sizeof got), 3);
                       EXPECT_EQ(std::string(got), "new");
                       ::close(fifoReader);
                       // The FIFO itself must still be a FIFO, not a regular file put in its
                       // place.
                       EXPECT_TRUE(fs::is_fifo(f / "fifo"));
                   }},
        TargetCase{"DeviceIsWrittenInto",
                   [](const fs::path& f) { fs::create_symlink("/dev/null", f / "null"); },
                   "null",
                   kDone,
                   {},
                   {"null"},
                   [](const fs::path&) { EXPECT_TRUE(fs::is_character_file("/dev/null")); }},
        TargetCase{"FolderIsRefused",
                   [](const fs::path& f) { fs::create_directory(f / "sub"); },
                   "sub",
                   std::make_error_code(std::errc::is_a_directory),
                   {},
                   {"sub"}},
        TargetCase{"DanglingLinkCreatesItsFile",
                   [](const fs::path& f) { fs::create_symlink("made", f / "link"); },
                   "link",
                   kDone,
                   {{"made", "new"}},
                   {"link", "made"},
                   [](const fs::path& f) { EXPECT_TRUE(fs::is_symlink(f / "link")); }},
        TargetCase{"LinkLoopIsRefused",
                   [](const fs::path& f) {
                       // Two links that point at each other: resolving a can only end in ELOOP,
                       // and both links must be left as they were.
                       fs::create_symlink("b", f / "a");
                       fs::create_symlink("a", f / "b");
                   },
                   "a",
                   std::make_error_code(std::errc::too_many_symbolic_link_levels),
                   {},
                   {"a", "b"}},
        TargetCase{"ChainOfLinksEndsAtItsFile",
                   [](const fs::path& f) {
                       // b points to real by a relative name and a points to b by an absolute
                       // path, so the chain mixes both kinds of link before reaching the file.
                       Put(f / "real", "old");
                       fs::create_symlink("real", f / "b");
                       fs::create_symlink(f / "b", f / "a");
                   },
                   "a",
                   kDone,
                   {{"real", "new"}},
                   {"a", "b", "real"}},
        TargetCase{
            "OthersLinkInAStickyFolderIsRefused",
            [](const fs::path& f) {
                Put(f / "private", "old");
                fs::create_directory(f / "shared");
                // Mode 01777 makes shared world-writable with the sticky bit set.
                fs::permissions(f / "shared", fs::perms(01777));
                fs::create_symlink("../private", f / "shared" / "out");
                // lchown changes the owner of the link itself, not of private; only root may give
                // a file to another owner, hence needsRoot on this row.
                ASSERT_EQ(::lchown((f / "shared" / "out").c_str(), 65534, 65534), 0);
            },
            "shared/out",
            AtomicFileRefusal::SharedFolderLink,
            {{"private", "old"}},
            {"private", "shared"},
            [](const fs::path& f) { EXPECT_EQ(Names(f / "shared"), std::set<std::string>{"out"}); },
            true},
        TargetCase{"OwnLinkInAStickyFolderIsFollowed",
                   [](const fs::path& f) {
                       // Same layout as the row before, but the link keeps the running user as its
                       // owner, and here the write is expected to go through to private.
                       Put(f / "private", "old");
                       fs::create_directory(f / "shared");
                       fs::permissions(f / "shared", fs::perms(01777));
                       fs::create_symlink("../private", f / "shared" / "out");
                   },
                   "shared/out",
                   kDone,
                   {{"private", "new"}},
                   {"private", "shared"}},
        TargetCase{"FileWithOtherHardLinksIsRefused",
                   [](const fs::path& f) {
                       // list and other name the same file; the expected result is a refusal that
                       // leaves the content seen under both names as "old".
                       Put(f / "list", "old");
                       fs::create_hard_link(f / "list", f / "other");
                   },
                   "list",
                   AtomicFileRefusal::OtherHardLinks,
                   {{"list", "old"}, {"other", "old"}},
                   {"list", "other"}},
        TargetCase{"LongestNameIsWritten",
                   [](const fs::path& f) { Put(f / kLongName, "old"); },
                   kLongName,
                   kDone,
                   {{kLongName, "new"}},
                   {kLongName}}),
    test::CaseName());

TEST(AtomicFilePosix, ANewFileGetsTheUsualPermissionsNotATemporaryFilesOnes) {
    test::TempFolder folder;
    const fs::path path = folder.Path() / "list.csv";
    EXPECT_FALSE(WriteFileAtomically(path, "a,b\r\n"));
    // The umask can only be read by setting it, so it is set and at once restored; the expected
    // mode is 0666 with the mask's bits cleared, for example 0644 under mask 022.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    EXPECT_EQ(fs::status(path).permissions(),
              static_cast<fs::perms>(0666 & ~mask) & fs::perms::all);
}

// Another user watching the folder never finds the new list readable.
TEST(AtomicFilePosix, TheTemporaryFileIsNoWiderThanTheFileItReplaces) {
    test::TempFolder folder;
    const fs::path path = folder.Path() / "list";
    Put(path, "old", fs::perms::owner_read | fs::perms::owner_write);
    AtomicFile file;
    ASSERT_FALSE(file.Open(path));
    // Checked while file is still open and nothing is finished, so every entry in the folder, the
    // temporary file included, must lack all group and other bits.
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
        EXPECT_EQ(entry.status().permissions() & (fs::perms::group_all | fs::perms::others_all),
                  fs::perms::none)
            << entry.path();
    }
}

TEST(AtomicFilePosix, KeepsTheReplacedFilesExtendedAttributes) {
    test::TempFolder folder;
    const fs::path path = folder.Path() / "list";
    Put(path, "old");
    // A nonzero return means the file system takes no user.* attributes; the value is stored as 4
    // bytes with no terminating NUL.
    if (::setxattr(path.c_str(), "user.kavuro", "kept", 4, 0) != 0) {
        GTEST_SKIP() << "this file system keeps no user attributes";
    }
    EXPECT_FALSE(WriteFileAtomically(path, "new"));
    char value[8] = {};
    // value is zero-filled and longer than the 4 stored bytes, so the string built from it ends
    // after them.
    EXPECT_EQ(::getxattr(path.c_str(), "user.kavuro", value, sizeof value), 4);
    EXPECT_EQ(std::string(value), "kept");
}

}  // namespace
}  // namespace kavuro
