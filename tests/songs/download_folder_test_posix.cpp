// The download folder's POSIX half: the kinds of thing only a POSIX file system holds
// (links, FIFOs, sockets, devices), planted under a name and put against every operation;
// the folder held by its descriptor; links to the folder; a folder that cannot be written;
// the origin attribute.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "export/atomic_file.h"
#include "songs/download_folder.h"
#include "songs/folder_operations.h"
#include "support/case_name.h"
#include "support/temp_folder.h"

namespace kavuro {
namespace {

namespace fs = std::filesystem;
using test::Names;
using test::Put;

constexpr unsigned kHangSeconds = 10;

bool HasOriginAttribute(const fs::path& path) {
    char value[64];
    return ::lgetxattr(path.c_str(), "user.xdg.origin.url", value, sizeof value) >= 0;
}

void MakeSocket(const fs::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.native().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

const std::error_code kDone;
const std::error_code kLink = FolderRefusal::IsALink;
const std::error_code kSpecial = FolderRefusal::NotARegularFile;
const std::map<std::string, std::error_code> kLinkRemoved{{"Remove", kDone}};
using test::PlantCase;
using test::PlantedNameTest;
using Planted = test::PlantedFolders;

INSTANTIATE_TEST_SUITE_P(
    Posix, PlantedNameTest,
    testing::Values(PlantCase{"LinkToAFileOutside",
                              [](const Planted& p) {
                                  fs::create_symlink(p.outside / "secret", p.in / "name");
                                  return true;
                              },
                              kLink, kLinkRemoved},
                    PlantCase{"RelativeLinkOutside",
                              [](const Planted& p) {
                                  fs::create_symlink("../outside/secret", p.in / "name");
                                  return true;
                              },
                              kLink, kLinkRemoved},
                    PlantCase{"LinkToNothingOutside",
                              [](const Planted& p) {
                                  fs::create_symlink(p.outside / "made", p.in / "name");
                                  return true;
                              },
                              kLink, kLinkRemoved},
                    PlantCase{"LinkToTheFolderOutside",
                              [](const Planted& p) {
                                  fs::create_directory_symlink(p.outside, p.in / "name");
                                  return true;
                              },
                              kLink, kLinkRemoved},
                    PlantCase{"Fifo",
                              [](const Planted& p) {
                                  return ::mkfifo((p.in / "name").c_str(), 0666) == 0;
                              },
                              kSpecial,
                              {}},
                    PlantCase{"Socket",
                              [](const Planted& p) {
                                  MakeSocket(p.in / "name");
                                  return true;
                              },
                              kSpecial,
                              {}},
                    PlantCase{"Device",
                              [](const Planted& p) {
                                  return ::mknod((p.in / "name").c_str(), S_IFCHR | 0666,
                                                 makedev(1, 3)) == 0;
                              },
                              kSpecial,
                              {}}),
    test::CaseName());

// The lock's own name, planted: the folder is refused before anything is written.
TEST(DownloadFolderPosix, APlantedLockIsNeverFollowedNorWaitedOn) {
    const std::vector<std::pair<std::string, std::function<void(const Planted&, const fs::path&)>>>
        plants{
            {"link", [](const Planted& p,
                        const fs::path& lock) { fs::create_symlink(p.outside / "secret", lock); }},
            {"link to nothing",
             [](const Planted& p, const fs::path& lock) {
                 fs::create_symlink(p.outside / "made", lock);
             }},
            {"fifo", [](const Planted&, const fs::path& lock) { ::mkfifo(lock.c_str(), 0666); }},
        };
    for (const auto& [kind, plant] : plants) {
        SCOPED_TRACE(kind);
        Planted planted;
        plant(planted, planted.in / kFolderLockName);
        DownloadFolder folder;
        ::alarm(kHangSeconds);
        const std::error_code error = folder.Open(planted.in);
        ::alarm(0);
        EXPECT_EQ(error, kind == "fifo" ? kSpecial : kLink) << error.message();
        EXPECT_FALSE(folder.IsOpen());
        EXPECT_EQ(Names(planted.outside), std::set<fs::path>{"secret"});
        EXPECT_EQ(test::ReadWholeFile(planted.outside / "secret"), "outside");
    }
}

// Renaming the folder and putting a link in its place mid-run leads nothing elsewhere.
TEST(DownloadFolderPosix, TheFolderIsHeldNotItsName) {
    Planted planted;
    DownloadFolder folder;
    ASSERT_FALSE(folder.Open(planted.in));
    fs::rename(planted.in, planted.temp.Path() / "moved");
    fs::create_directory_symlink(planted.outside, planted.in);
    EXPECT_FALSE(test::WriteThrough(folder, "song.part", FileMode::Append));
    EXPECT_FALSE(folder.Rename("song.part", "song.mp3"));
    EXPECT_FALSE(folder.ReplaceWhole("list.m3u8", "list"));
    EXPECT_EQ(Names(planted.outside), std::set<fs::path>{"secret"});
    EXPECT_EQ(Names(planted.temp.Path() / "moved"),
              (std::set<fs::path>{kFolderLockName, "list.m3u8", "song.mp3"}));
}

struct FolderLinkCase {
    std::string name;
    bool sharedFolder;  // the link lies in a sticky folder anyone may write
    bool othersLink;    // and another user owns it
    std::error_code error;
    friend void PrintTo(const FolderLinkCase& c, std::ostream* os) { *os << c.name; }
};

class FolderLinkTest : public testing::TestWithParam<FolderLinkCase> {};

// A link to the folder is followed as -o follows a link to its file.
TEST_P(FolderLinkTest, IsFollowedUnderTheSharedFolderRule) {
    const FolderLinkCase& c = GetParam();
    if (c.othersLink && ::geteuid() != 0) {
        GTEST_SKIP() << "giving a link to another user takes root";
    }
    Planted planted;
    fs::path at = planted.temp.Path();
    if (c.sharedFolder) {
        at /= "shared";
        fs::create_directory(at);
        fs::permissions(at, fs::perms(01777));
    }
    const fs::path link = at / "music";
    fs::create_directory_symlink(planted.in, link);
    if (c.othersLink) {
        ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
    }
    DownloadFolder folder;
    EXPECT_EQ(folder.Open(link), c.error);
    EXPECT_EQ(folder.Open(link.string() + "/"), c.error);  // the same link, however written
    if (!c.error) {
        EXPECT_FALSE(test::WriteThrough(folder, "song.part", FileMode::Append));
        EXPECT_EQ(test::ReadWholeFile(planted.in / "song.part"), "new");
    } else {
        EXPECT_EQ(Names(planted.in), std::set<fs::path>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Links, FolderLinkTest,
                         testing::Values(FolderLinkCase{"InAnOrdinaryFolder", false, false, kDone},
                                         FolderLinkCase{"OwnInASharedFolder", true, false, kDone},
                                         FolderLinkCase{"OthersInASharedFolder", true, true,
                                                        AtomicFileRefusal::SharedFolderLink}),
                         test::CaseName());

// Runs open in a child that has become "nobody": what a user without the right to write
// the folder gets, even in a test run as root (whom permissions let by).
std::error_code OpenAsNobody(const fs::path& path) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(100);
        }
        DownloadFolder folder;
        const std::error_code error = folder.Open(path);
        folder.Close();
        ::_exit(!error ? 0 : error.category() == std::generic_category() ? error.value() : 101);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 102, std::generic_category()};
}

TEST(DownloadFolderPosix, AFolderTheUserCannotWriteIsRefusedAtOnce) {
    test::TempFolder temp;
    fs::permissions(temp.Path(), fs::perms(0555));
    if (::geteuid() == 0) {
        // Root may write it: the user's refusal comes from a child that is not root, which
        // holds the folder once it may write it.
        EXPECT_EQ(OpenAsNobody(temp.Path()), std::errc::permission_denied);
        EXPECT_EQ(Names(temp.Path()), std::set<fs::path>{});
        fs::permissions(temp.Path(), fs::perms(0777));
        EXPECT_EQ(OpenAsNobody(temp.Path()), std::error_code(0, std::generic_category()));
    } else {
        DownloadFolder folder;
        EXPECT_EQ(folder.Open(temp.Path()), std::errc::permission_denied);
        EXPECT_FALSE(folder.IsOpen());
    }
    EXPECT_EQ(Names(temp.Path()), std::set<fs::path>{});
    fs::permissions(temp.Path(), fs::perms(0755));
}

TEST(DownloadFolderPosix, ReplaceWholeKeepsTheReplacedFilesPermissions) {
    test::TempFolder temp;
    Put(temp.Path() / "list.m3u8", "old");
    fs::permissions(temp.Path() / "list.m3u8", fs::perms(0600));
    DownloadFolder folder;
    ASSERT_FALSE(folder.Open(temp.Path()));
    EXPECT_FALSE(folder.ReplaceWhole("list.m3u8", "new"));
    EXPECT_EQ(test::ReadWholeFile(temp.Path() / "list.m3u8"), "new");
    EXPECT_EQ(fs::status(temp.Path() / "list.m3u8").permissions(), fs::perms(0600));
}

TEST(DownloadFolderPosix, MarksASavedFileWithTheAddressItCameFrom) {
    test::TempFolder temp;
    Put(temp.Path() / "song.mp3", "song");
    if (::setxattr((temp.Path() / "song.mp3").c_str(), "user.kavuro", "x", 1, 0) != 0) {
        GTEST_SKIP() << "this file system keeps no user attributes";
    }
    DownloadFolder folder;
    ASSERT_FALSE(folder.Open(temp.Path()));
    const std::string address = "http://example.org/a%20b.mp3?x=1";
    EXPECT_FALSE(folder.MarkFromInternet("song.mp3", address));
    char value[64] = {};
    EXPECT_EQ(
        ::getxattr((temp.Path() / "song.mp3").c_str(), "user.xdg.origin.url", value, sizeof value),
        static_cast<ssize_t>(address.size()));
    EXPECT_EQ(std::string(value), address);

    // An address that would break a line is left out.
    Put(temp.Path() / "other.mp3", "song");
    EXPECT_FALSE(folder.MarkFromInternet("other.mp3", "http://example.org/\r\nZoneId=0"));
    EXPECT_FALSE(HasOriginAttribute(temp.Path() / "other.mp3"));
    EXPECT_EQ(folder.MarkFromInternet("missing.mp3", "http://example.org/"),
              std::errc::no_such_file_or_directory);
}

TEST(FileNameKeyPosix, IsTheNameItself) {
    EXPECT_EQ(FileNameKey("Song.MP3"), "Song.MP3");
    EXPECT_NE(FileNameKey("Song.MP3"), FileNameKey("song.mp3"));
    EXPECT_EQ(FileNameKey("稻香.mp3"), "稻香.mp3");
}

}  // namespace
}  // namespace kavuro
