// The download folder on every platform: names it takes and refuses, the four ways of
// opening a file, renaming that never replaces, replacing whole, removing, looking, and
// the lock that makes one run per folder (in this process and from another).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "songs/download_folder.h"
#include "songs/folder_operations.h"
#include "support/case_name.h"
#include "support/child_process.h"
#include "support/temp_folder.h"

namespace kavuro {
namespace {

namespace fs = std::filesystem;
using test::Names;
using test::Put;

fs::path Utf8Path(const std::string& name) {
    return fs::path(std::u8string(name.begin(), name.end()));
}

// A held folder with nothing in it but its lock.
class DownloadFolderTest : public testing::Test {
protected:
    // Open returns an error_code, so ASSERT_FALSE demands an empty one, meaning success. A failure
    // stops the test before its body runs, so every test in this fixture starts with folder_
    // holding an empty temp folder.
    void SetUp() override { ASSERT_FALSE(folder_.Open(temp_.Path())); }
    const fs::path& Path() const { return temp_.Path(); }
    // What is in the folder besides the lock.
    std::set<fs::path> Files() const {
        // Names lists every entry of the folder. Dropping kFolderLockName leaves only what the
        // test's operations made, and erase does nothing if the lock is not listed.
        std::set<fs::path> names = Names(Path());
        names.erase(fs::path(kFolderLockName));
        return names;
    }

    // Members are destroyed in reverse order of declaration, so folder_ lets go of the folder
    // while temp_ still exists.
    test::TempFolder temp_;
    DownloadFolder folder_;
};

struct NameCase {
    std::string name;  // of the case
    std::string fileName;
    // Only the case name is printed, so test output never shows raw bytes such as a NUL or a
    // newline from fileName.
    friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
};

class RefusedNameTest : public DownloadFolderTest, public testing::WithParamInterface<NameCase> {};

TEST_P(RefusedNameTest, NoOperationTakesItNorTouchesTheFolder) {
    // The folder is not emptied between operations. Checking Files after each one therefore
    // catches the first operation that leaves anything behind, even though it was refused.
    for (const test::FolderOperation& operation : test::FolderOperations()) {
        SCOPED_TRACE(operation.name);
        EXPECT_EQ(operation.run(folder_, GetParam().fileName), FolderRefusal::NotAFileName);
        EXPECT_EQ(folder_.Look(GetParam().fileName).error, FolderRefusal::NotAFileName);
        std::set<fs::path> left = Files();
        left.erase("source");  // RenameTo's own
        EXPECT_EQ(left, std::set<fs::path>{});
    }
}

// The NUL case is built with an explicit length of 3, because std::string("a\0b") would stop at
// the NUL and give just "a". TooLong is 300 copies of 'n'.
INSTANTIATE_TEST_SUITE_P(
    Names, RefusedNameTest,
    testing::Values(
        NameCase{"Empty", ""}, NameCase{"Dot", "."}, NameCase{"DotDot", ".."},
        NameCase{"Path", "sub/song.mp3"}, NameCase{"Parent", "../song.mp3"},
        NameCase{"Absolute", "/tmp/song.mp3"}, NameCase{"BackslashPath", "..\\song.mp3"},
        NameCase{"Stream", "song.mp3:Zone.Identifier"}, NameCase{"DriveLetter", "C:song.mp3"},
        NameCase{"Device", "CON"}, NameCase{"DeviceWithExtension", "nul.txt"},
        NameCase{"TrailingDot", "song."}, NameCase{"TrailingSpace", "song "},
        NameCase{"ControlCharacter", "so\nng"}, NameCase{"NulCharacter", std::string("a\0b", 3)},
        NameCase{"InvalidUtf8", "\xff\xfe.mp3"}, NameCase{"TooLong", std::string(300, 'n')}),
    test::CaseName());

TEST_F(DownloadFolderTest, TakesNamesInAnyScriptAndItsOwnDotNames) {
    // Each literal is copied into a std::string. The names all differ, so CreateNew never meets a
    // name taken earlier in the loop.
    for (const std::string name :
         {"001 稻香-周杰伦.mp3", "002 音楽 🎵.part", ".kavuro-downloads", "a..b", "ok.mp3"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(IsFolderFileName(name));
        EXPECT_FALSE(test::WriteThrough(folder_, name, FileMode::CreateNew));
        // The path is built through Utf8Path, so the file is found only if the folder stored the
        // name's UTF-8 bytes as they were given.
        EXPECT_EQ(test::ReadWholeFile(Path() / Utf8Path(name)), "new");
    }
}

struct ModeCase {
    std::string name;
    FileMode mode;
    // before is put under "song" ahead of OpenFile, error is what OpenFile must return, and after
    // is the content the file must end with.
    std::optional<std::string> before;  // none: the name is free
    std::error_code error;
    std::optional<std::string> after;  // the file once "new" was written; none: no file
    friend void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }
};

class FileModeTest : public DownloadFolderTest, public testing::WithParamInterface<ModeCase> {};

TEST_P(FileModeTest, OpensAsTheModeSays) {
    const ModeCase& c = GetParam();
    if (c.before) {
        Put(Path() / "song", *c.before);
    }
    FolderFile file;
    const std::error_code error = folder_.OpenFile("song", c.mode, file);
    EXPECT_EQ(error, c.error) << error.message();
    // A file is open exactly when OpenFile reported no error. For ReadMissing, the file stays
    // closed.
    EXPECT_EQ(file.IsOpen(), !error);
    if (!error && c.mode != FileMode::Read) {
        // Only the writing modes write "new"; Read leaves the content alone. For
        // AppendAddsAtTheEnd the size becomes 3 + 3 = 6, and for TruncateEmpties "old and long"
        // gives way to 3 bytes. Every writing case with no error has an after value, so the
        // dereference below has something to read.
        EXPECT_FALSE(file.Write("new"));
        std::uint64_t size = 0;
        EXPECT_FALSE(file.Size(size));
        EXPECT_EQ(size, c.after->size());
    }
    // Close must succeed even on a file that never opened, as in ReadMissing.
    EXPECT_FALSE(file.Close());
    if (c.after) {
        EXPECT_EQ(test::ReadWholeFile(Path() / "song"), *c.after);
    } else {
        EXPECT_FALSE(fs::exists(Path() / "song"));
    }
}

// A default error_code means no error, so it matches what a successful call returns.
const std::error_code kDone;

INSTANTIATE_TEST_SUITE_P(
    Modes, FileModeTest,
    testing::Values(
        ModeCase{"ReadMissing", FileMode::Read, std::nullopt,
                 std::make_error_code(std::errc::no_such_file_or_directory), std::nullopt},
        ModeCase{"ReadExisting", FileMode::Read, "old", kDone, "old"},
        ModeCase{"AppendCreates", FileMode::Append, std::nullopt, kDone, "new"},
        ModeCase{"AppendAddsAtTheEnd", FileMode::Append, "old", kDone, "oldnew"},
        ModeCase{"TruncateCreates", FileMode::CreateOrTruncate, std::nullopt, kDone, "new"},
        ModeCase{"TruncateEmpties", FileMode::CreateOrTruncate, "old and long", kDone, "new"},
        ModeCase{"CreateNewCreates", FileMode::CreateNew, std::nullopt, kDone, "new"},
        ModeCase{"CreateNewRefusesATakenName", FileMode::CreateNew, "old",
                 std::make_error_code(std::errc::file_exists), "old"}),
    test::CaseName());

TEST_F(DownloadFolderTest, AFileReadsInPiecesAndTellsItsSize) {
    // 100,000 'x' plus "end" makes 100,003 bytes, far more than one 4096-byte buffer. The loop
    // below therefore needs about 25 reads that return data before the one that returns 0.
    const std::string content(100'000, 'x');
    Put(Path() / "song", content + "end");
    FolderFile file;
    ASSERT_FALSE(folder_.OpenFile("song", FileMode::Read, file));
    std::uint64_t size = 0;
    EXPECT_FALSE(file.Size(size));
    EXPECT_EQ(size, content.size() + 3);
    std::string read;
    char buffer[4096];
    // got starts nonzero only so the loop runs. Each Read reports in got how many bytes it placed
    // in buffer, and 0 ends the loop.
    for (std::size_t got = 1; got > 0;) {
        ASSERT_FALSE(file.Read(buffer, got));
        read.append(buffer, got);
    }
    EXPECT_EQ(read, content + "end");
    // A file moved on is the same open file; the one it left is closed.
    FolderFile moved = std::move(file);
    EXPECT_TRUE(moved.IsOpen());
    EXPECT_FALSE(moved.Size(size));
    EXPECT_FALSE(moved.Close());
    EXPECT_FALSE(moved.IsOpen());
    // A second Close on an already closed file still reports no error. After that, Read and Write
    // on the closed file give bad_file_descriptor.
    EXPECT_FALSE(moved.Close());
    EXPECT_EQ(moved.Write("x"), std::errc::bad_file_descriptor);
    std::size_t got = 0;
    EXPECT_EQ(moved.Read(buffer, got), std::errc::bad_file_descriptor);
}

TEST_F(DownloadFolderTest, RenameNeverReplaces) {
    Put(Path() / "a.part", "song");
    Put(Path() / "taken.mp3", "another song");
    // A taken target gives file_exists and leaves both files untouched. Renaming to a free name
    // moves the content, and a second rename of the now-missing source gives
    // no_such_file_or_directory.
    EXPECT_EQ(folder_.Rename("a.part", "taken.mp3"), std::errc::file_exists);
    EXPECT_EQ(test::ReadWholeFile(Path() / "taken.mp3"), "another song");
    EXPECT_EQ(test::ReadWholeFile(Path() / "a.part"), "song");

    EXPECT_FALSE(folder_.Rename("a.part", "a.mp3"));
    EXPECT_EQ(test::ReadWholeFile(Path() / "a.mp3"), "song");
    EXPECT_EQ(Files(), (std::set<fs::path>{"a.mp3", "taken.mp3"}));
    EXPECT_EQ(folder_.Rename("a.part", "b.mp3"), std::errc::no_such_file_or_directory);
}

TEST_F(DownloadFolderTest, ReplaceWholeWritesANewFileOrReplacesOneAndLeavesNothingElse) {
    // Three writes, the last with empty content, and afterwards only list.m3u8 remains. Any
    // temporary file used to replace it must be gone.
    EXPECT_FALSE(folder_.ReplaceWhole("list.m3u8", "first"));
    EXPECT_EQ(test::ReadWholeFile(Path() / "list.m3u8"), "first");
    EXPECT_FALSE(folder_.ReplaceWhole("list.m3u8", "second"));
    EXPECT_EQ(test::ReadWholeFile(Path() / "list.m3u8"), "second");
    EXPECT_FALSE(folder_.ReplaceWhole("list.m3u8", ""));
    EXPECT_EQ(test::ReadWholeFile(Path() / "list.m3u8"), "");
    EXPECT_EQ(Files(), std::set<fs::path>{"list.m3u8"});
}

TEST_F(DownloadFolderTest, ReplaceWholeKeepsAReadOnlyFile) {
    Put(Path() / "list.m3u8", "old");
    fs::permissions(Path() / "list.m3u8",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    // With every write bit removed, ReplaceWhole must give permission_denied and keep "old".
    EXPECT_EQ(folder_.ReplaceWhole("list.m3u8", "new"), std::errc::permission_denied);
    EXPECT_EQ(test::ReadWholeFile(Path() / "list.m3u8"), "old");
    EXPECT_EQ(Files(), std::set<fs::path>{"list.m3u8"});
    // EXPECT_* checks do not return early, so the owner's write bit is put back even when a check
    // above fails.
    fs::permissions(Path() / "list.m3u8", fs::perms::owner_write, fs::perm_options::add);
}

TEST_F(DownloadFolderTest, RemoveTakesAFileAwayAndSaysWhenNoneIsThere) {
    Put(Path() / "a.part", "song");
    EXPECT_FALSE(folder_.Remove("a.part"));
    EXPECT_EQ(Files(), std::set<fs::path>{});
    // Removing a name that is no longer there is an error, not a silent success.
    EXPECT_EQ(folder_.Remove("a.part"), std::errc::no_such_file_or_directory);
}

TEST_F(DownloadFolderTest, LookSaysWhatIsUnderANameAndItsSize) {
    Put(Path() / "song", "12345");
    fs::create_directory(Path() / "sub");
    // A free name is kind None with no error; only a failed look sets error. The size 5 is the
    // length of "12345".
    EXPECT_EQ(folder_.Look("free").kind, FolderEntry::Kind::None);
    EXPECT_FALSE(folder_.Look("free").error);
    EXPECT_EQ(folder_.Look("song").kind, FolderEntry::Kind::Regular);
    EXPECT_EQ(folder_.Look("song").size, 5u);
    EXPECT_EQ(folder_.Look("sub").kind, FolderEntry::Kind::Folder);
}

// Ends the test program, a failure, when run does not return within the time: an
// operation that waits on a FIFO would otherwise hang the run.
template <typename Run>
auto WithinTenSeconds(const Run& run) {
    // done is read and written only under the mutex. The watchdog therefore cannot miss it between
    // testing the predicate and going to sleep.
    std::mutex mutex;
    std::condition_variable returned;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        // The predicate form of wait_for handles spurious wakeups and a notify that came before
        // the wait started. It returns false only when the ten seconds run out with done still
        // false.
        if (!returned.wait_for(lock, std::chrono::seconds(10), [&] { return done; })) {
            std::fputs("an operation waited instead of returning\n", stderr);
            // _Exit ends the process at once, without running destructors. stderr is unbuffered,
            // so the message written just above is still seen.
            std::_Exit(1);
        }
    });
    const auto result = run();
    {
        const std::lock_guard lock(mutex);
        done = true;
    }
    returned.notify_all();
    // join comes before returning, so the watchdog never outlives mutex, returned and done, which
    // it holds by reference.
    watchdog.join();
    return result;
}

using test::PlantedNameTest;

TEST_P(PlantedNameTest, ReachesNothingOutsideAndNeverWaits) {
    const test::PlantCase& c = GetParam();
    for (const test::FolderOperation& operation : test::FolderOperations()) {
        SCOPED_TRACE(operation.name);
        // Fresh folders are made for each operation, because an operation that succeeds, such as
        // Remove, changes what was planted.
        test::PlantedFolders planted;
        if (!c.plant(planted)) {
            // GTEST_SKIP returns from the test body, so one plant that this system cannot make
            // skips every operation.
            GTEST_SKIP() << "this system makes no such thing";
        }
        DownloadFolder folder;
        ASSERT_FALSE(folder.Open(planted.in));
        const FolderEntry before = folder.Look("name");
        const auto other = c.otherwise.find(operation.name);
        // An operation listed in otherwise expects its own result; every other operation expects
        // c.refusal. For HardLinkToAFileOutside, Read expects success and CreateNew expects
        // file_exists, while an operation not listed expects OtherHardLinks.
        const std::error_code expected = other == c.otherwise.end() ? c.refusal : other->second;
        const std::error_code error =
            WithinTenSeconds([&] { return operation.run(folder, "name"); });
        EXPECT_EQ(error, expected) << error.message();

        // Whatever happened inside, the outside folder must still hold exactly "secret" with
        // "outside" in it.
        EXPECT_EQ(Names(planted.outside), std::set<fs::path>{"secret"});
        EXPECT_EQ(test::ReadWholeFile(planted.outside / "secret"), "outside");
        const FolderEntry after = folder.Look("name");
        if (error) {
            // Refused: the name holds what was planted, as it was.
            EXPECT_EQ(after.kind, before.kind);
            EXPECT_EQ(after.size, before.size);
        } else if (operation.name == "Remove") {
            EXPECT_EQ(after.kind, FolderEntry::Kind::None);
        }
    }
}

// kTaken is what CreateNew and RenameTo give when "name" already holds the planted link.
const std::error_code kTaken = std::make_error_code(std::errc::file_exists);

// What every file system holds; each platform's half adds its own.
INSTANTIATE_TEST_SUITE_P(Everywhere, PlantedNameTest,
                         testing::Values(test::PlantCase{"Folder",
                                                         [](const test::PlantedFolders& p) {
                                                             // The inner file makes "name" a folder that is not
                                                             // empty. Every operation expects IsAFolder, since
                                                             // this case lists no exceptions.
                                                             fs::create_directory(p.in / "name");
                                                             Put(p.in / "name" / "inner", "kept");
                                                             return true;
                                                         },
                                                         FolderRefusal::IsAFolder,
                                                         {}},
                                         test::PlantCase{"HardLinkToAFileOutside",
                                                         [](const test::PlantedFolders& p) {
                                                             std::error_code error;
                                                             // The error_code overload reports failure instead of
                                                             // throwing. Where hard links cannot be made, the
                                                             // lambda returns false and the case is skipped.
                                                             fs::create_hard_link(
                                                                 p.outside / "secret",
                                                                 p.in / "name", error);
                                                             return !error;
                                                         },
                                                         FolderRefusal::OtherHardLinks,
                                                         {{"Read", kDone},
                                                          {"CreateNew", kTaken},
                                                          {"RenameTo", kTaken},
                                                          {"RenameFrom", kDone},
                                                          {"Remove", kDone}}}),
                         test::CaseName());

TEST(DownloadFolderOpen, NeedsAFolderThatIsThere) {
    test::TempFolder temp;
    Put(temp.Path() / "file", "x");
    DownloadFolder folder;
    // Each failed Open, including one with an empty path, leaves the object closed and creates no
    // lock file in temp. The Names check below confirms that.
    EXPECT_EQ(folder.Open(temp.Path() / "missing"), std::errc::no_such_file_or_directory);
    EXPECT_EQ(folder.Open(temp.Path() / "file"), std::errc::not_a_directory);
    EXPECT_EQ(folder.Open(""), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(folder.IsOpen());
    EXPECT_EQ(Names(temp.Path()), std::set<fs::path>{"file"});
    // Nothing is done in a folder that is not held.
    EXPECT_EQ(folder.Remove("file"), std::errc::bad_file_descriptor);
    EXPECT_EQ(folder.Look("file").error, std::errc::bad_file_descriptor);
    FolderFile file;
    EXPECT_EQ(folder.OpenFile("file", FileMode::Read, file), std::errc::bad_file_descriptor);

    // The earlier failures leave the object usable: Open then succeeds, and Path returns the path
    // it was given.
    EXPECT_FALSE(folder.Open(temp.Path()));
    EXPECT_TRUE(folder.IsOpen());
    EXPECT_EQ(folder.Path(), temp.Path());
}

TEST(DownloadFolderLock, OneHolderInAProcessAndTheLockGoesWithIt) {
    test::TempFolder temp;
    {
        DownloadFolder first;
        ASSERT_FALSE(first.Open(temp.Path()));
        DownloadFolder second;
        EXPECT_EQ(second.Open(temp.Path()), FolderRefusal::Busy);
        EXPECT_FALSE(second.IsOpen());
        // A refusal does not change any state, so asking again gives Busy again.
        EXPECT_EQ(second.Open(temp.Path()), FolderRefusal::Busy);
        first.Close();
        EXPECT_FALSE(second.Open(temp.Path()));
        // Once second holds the folder, first cannot reopen it even though first held it before.
        EXPECT_EQ(first.Open(temp.Path()), FolderRefusal::Busy);
    }
    // With both holders destroyed, the folder is empty again: the lock file goes with the last
    // holder. A new holder can then open it.
    EXPECT_EQ(Names(temp.Path()), std::set<fs::path>{});
    DownloadFolder again;
    EXPECT_FALSE(again.Open(temp.Path()));
}

TEST(DownloadFolderLock, OneHolderAcrossProcesses) {
    test::TempFolder temp;
    const std::string folder = temp.Path().string();
    {
        DownloadFolder mine;
        ASSERT_FALSE(mine.Open(temp.Path()));
        // The child runs the holder program while this process holds the folder. Its return of 3
        // and the word "busy" on stderr show the lock is seen across processes.
        test::ChildProcess child(DOWNLOAD_FOLDER_HOLDER, {folder});
        ASSERT_TRUE(child.Started());
        const test::ChildResult result = child.Wait();
        EXPECT_EQ(result.exitCode, 3) << result.err;
        EXPECT_NE(result.err.find("busy"), std::string::npos) << result.err;
    }
    test::ChildProcess child(DOWNLOAD_FOLDER_HOLDER, {folder});
    // Up to 30 seconds are allowed for the child to report "held". On failure, the message waits
    // for the child and shows what it wrote.
    ASSERT_TRUE(child.WaitForError("held", std::chrono::seconds(30))) << child.Wait().err;
    DownloadFolder mine;
    EXPECT_EQ(mine.Open(temp.Path()), FolderRefusal::Busy);
    const test::ChildResult result = child.Wait();  // its input closes: it lets go
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The lock is free only after the child has exited.
    EXPECT_FALSE(mine.Open(temp.Path()));
}

TEST(FolderRefusalMessages, SayWhatIsWrongInPlainEnglish) {
    EXPECT_EQ(make_error_code(FolderRefusal::IsALink).message(),
              "is a link, which is never followed");
    EXPECT_EQ(make_error_code(FolderRefusal::NotARegularFile).message(), "is not a regular file");
    EXPECT_EQ(make_error_code(FolderRefusal::Busy).message(),
              "another download is using the folder");
    // Busy is an error of its own and does not compare equal to permission_denied. Code that tests
    // for errc values will not mistake one for the other.
    EXPECT_NE(make_error_code(FolderRefusal::Busy), std::errc::permission_denied);
}

}  // namespace
}  // namespace kavuro
