// The m3u8 and m3u a download writes beside the saved songs: their names, and their lines
// in order.
#include "songs/saved_playlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "songs/song_file_name.h"
#include "support/temp_folder.h"
#include "text/gbk.h"

namespace kavuro {
namespace {

ListRow RowOf(std::string qqNumber) {
    ListRow row;
    row.qqNumber = Utf8ToGbk(qqNumber);
    return row;
}

TEST(SavedPlaylist, IsNamedForTheNumberEveryRowThatKnowsOneShares) {
    struct Case {
        const char* what;
        std::vector<std::string> numbers;  // the rows' numbers, "" for not known
        std::string shared;
    };
    const Case cases[] = {
        {"one number", {"12345", "12345"}, "12345"},
        {"some rows without", {"", "12345", ""}, "12345"},
        {"several numbers", {"12345", "67890", "12345"}, ""},
        {"none known", {"", ""}, ""},
        {"no rows", {}, ""},
    };
    for (const Case& c : cases) {
        std::vector<ListRow> rows;
        for (const std::string& number : c.numbers) {
            rows.push_back(RowOf(number));
        }
        EXPECT_EQ(SharedQqNumber(rows), c.shared) << c.what;
    }
    EXPECT_EQ(SavedPlaylistName("12345", ListFormat::M3u8), "12345 播放列表.m3u8");
    EXPECT_EQ(SavedPlaylistName("12345", ListFormat::M3u), "12345 播放列表.m3u");
    EXPECT_EQ(SavedPlaylistName("", ListFormat::M3u8), "播放列表.m3u8");
    // Whatever a number was given as, the playlist stays in the folder.
    EXPECT_EQ(SavedPlaylistName("../x", ListFormat::M3u), ".._x 播放列表.m3u");
}

TEST(SavedPlaylist, ListsTheFilesInTheOrderGivenWithRelativePaths) {
    test::TempFolder folder;
    ListRow first = RowOf("12345");
    first.nameAndSinger = Utf8ToGbk("稻香-周杰伦");
    first.name = Utf8ToGbk("稻香");
    first.singer = Utf8ToGbk("周杰伦");
    ListRow second;
    second.nameAndSinger = "b-y";
    DownloadFolder songs;
    ASSERT_FALSE(songs.Open(folder.Path()));
    const std::vector<SavedSongFile> saved{{first, "001 稻香-周杰伦.mp3"}, {second, "003 b-y.m4a"}};
    ASSERT_FALSE(WriteSavedPlaylist(songs, SavedPlaylistName("12345", ListFormat::M3u8), saved,
                                    ListFormat::M3u8));
    ASSERT_FALSE(WriteSavedPlaylist(songs, SavedPlaylistName("12345", ListFormat::M3u), saved,
                                    ListFormat::M3u));
    EXPECT_EQ(test::ReadWholeFile(FileInFolder(folder.Path(), "12345 播放列表.m3u8")),
              "#EXTM3U\n#EXTINF:-1,周杰伦 - 稻香\n001 稻香-周杰伦.mp3\n"
              "#EXTINF:-1,b-y\n003 b-y.m4a\n");
    EXPECT_EQ(test::ReadWholeFile(FileInFolder(folder.Path(), "12345 播放列表.m3u")),
              Utf8ToGbk("#EXTM3U\r\n#EXTINF:-1,周杰伦 - 稻香\r\n001 稻香-周杰伦.mp3\r\n"
                        "#EXTINF:-1,b-y\r\n003 b-y.m4a\r\n"));
    // Written whole or not at all: a folder in its place is left as it is.
    const std::filesystem::path plain = FileInFolder(folder.Path(), "播放列表.m3u");
    std::filesystem::create_directory(plain);
    EXPECT_TRUE(WriteSavedPlaylist(songs, SavedPlaylistName("", ListFormat::M3u),
                                   {{second, "b.mp3"}}, ListFormat::M3u));
    EXPECT_TRUE(std::filesystem::is_directory(plain));
}

// A name with a pair GBK leaves unassigned (AAA1, a user-defined character) is saved with
// U+FFFD: the m3u8 names that very file, and the m3u, which could only write '?', leaves
// it out and says so.
TEST(SavedPlaylist, NamesEachFileAsItIsOrLeavesItOut) {
    test::TempFolder folder;
    DownloadFolder songs;
    ASSERT_FALSE(songs.Open(folder.Path()));
    ListRow odd;
    odd.nameAndSinger = "a\xAA\xA1-x";
    ListRow plain;
    plain.nameAndSinger = "b-y";
    const std::string oddFile = "001 a\xEF\xBF\xBD-x.mp3";  // U+FFFD
    const std::vector<SavedSongFile> saved{{odd, oddFile}, {plain, "002 b-y.mp3"}};
    ASSERT_FALSE(WriteSavedPlaylist(songs, "p.m3u8", saved, ListFormat::M3u8));
    EXPECT_EQ(
        test::ReadWholeFile(FileInFolder(folder.Path(), "p.m3u8")),
        "#EXTM3U\n#EXTINF:-1,a\xEF\xBF\xBD-x\n" + oddFile + "\n#EXTINF:-1,b-y\n002 b-y.mp3\n");
    WriteReport report;
    ASSERT_FALSE(WriteSavedPlaylist(songs, "p.m3u", saved, ListFormat::M3u, &report));
    EXPECT_EQ(test::ReadWholeFile(FileInFolder(folder.Path(), "p.m3u")),
              "#EXTM3U\r\n#EXTINF:-1,b-y\r\n002 b-y.mp3\r\n");
    EXPECT_EQ(report.namesNotGbk, 1u);
    EXPECT_EQ(report.songsLeftOut, 0u);
}

}  // namespace
}  // namespace kavuro
