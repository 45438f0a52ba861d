// The m3u8 a download writes beside the saved songs: its name, and its lines in order.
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
    EXPECT_EQ(SavedPlaylistName("12345"), "12345 播放列表.m3u8");
    EXPECT_EQ(SavedPlaylistName(""), "播放列表.m3u8");
    // Whatever a number was given as, the playlist stays in the folder.
    EXPECT_EQ(SavedPlaylistName("../x"), ".._x 播放列表.m3u8");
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
    ASSERT_FALSE(WriteSavedPlaylist(songs, SavedPlaylistName("12345"),
                                    {{first, "001 稻香-周杰伦.mp3"}, {second, "003 b-y.m4a"}}));
    EXPECT_EQ(test::ReadWholeFile(FileInFolder(folder.Path(), "12345 播放列表.m3u8")),
              "#EXTM3U\n#EXTINF:-1,周杰伦 - 稻香\n001 稻香-周杰伦.mp3\n"
              "#EXTINF:-1,b-y\n003 b-y.m4a\n");
    // Written whole or not at all: a folder in its place is left as it is.
    const std::filesystem::path plain = FileInFolder(folder.Path(), "播放列表.m3u8");
    std::filesystem::create_directory(plain);
    EXPECT_TRUE(WriteSavedPlaylist(songs, SavedPlaylistName(""), {{second, "b.mp3"}}));
    EXPECT_TRUE(std::filesystem::is_directory(plain));
}

}  // namespace
}  // namespace kavuro
