// The one song batch of the window and kavuro-list: what it counts, the order and thread
// of what it tells, the host limit, the time left and the playlist it keeps.
#include "songs/song_batch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "songs/download_record.h"
#include "songs/song_file_name.h"
#include "support/loopback_http_server.h"
#include "support/song_bytes.h"
#include "support/temp_folder.h"
#include "text/gbk.h"

namespace kavuro {
namespace {

using test::LoopbackHttpServer;
using test::ScriptedAnswer;
using test::TempFolder;

// A 200 answer labelled audio/mpeg. The page answer in the first test differs from it in both its
// body and its content type.
ScriptedAnswer Song(std::string body) {
    ScriptedAnswer answer = test::Status(200, std::move(body));
    answer.fields = {"Content-Type: audio/mpeg"};
    return answer;
}

// The same answer sent in 1'000-byte chunks paced by pause, so a 4'000-byte song stays in flight
// long enough for other requests to overlap it and for progress reports to come while it arrives.
ScriptedAnswer SlowSong(std::string body, std::chrono::milliseconds pause) {
    ScriptedAnswer answer = Song(std::move(body));
    answer.chunkBytes = 1'000;
    answer.chunkDelay = pause;
    return answer;
}

// Every row carries the number 10001, which names the playlists that Playlist() and GbkPlaylist()
// look for. Both texts go through Utf8ToGbk because list rows hold GBK.
ListRow Row(const std::string& nameAndSinger, const std::string& address) {
    ListRow row;
    row.nameAndSinger = Utf8ToGbk(nameAndSinger);
    row.address = Utf8ToGbk(address);
    row.qqNumber = "10001";
    return row;
}

// One retry after 1 ms keeps dead and refused rows from slowing the tests, and a report every 10
// ms still gives several progress reports per run.
SongBatchSettings Quick() {
    SongBatchSettings settings;
    settings.retries = {.retries = 1, .firstDelay = std::chrono::milliseconds(1)};
    settings.reportEvery = std::chrono::milliseconds(10);
    return settings;
}

class SongBatch : public testing::Test {
protected:
    // Open returns a false value when it succeeds, and every test needs the folder open before it
    // runs a batch.
    void SetUp() override { ASSERT_FALSE(downloads_.Open(folder_.Path())); }

    // Any target without an answer of its own gets 404, which is how each "/gone.mp3" row becomes
    // a dead link.
    LoopbackHttpServer server_{test::Status(404, "gone")};
    TempFolder folder_;
    DownloadFolder downloads_;
    std::filesystem::path Playlist() const {
        return FileInFolder(folder_.Path(), "10001 播放列表.m3u8");
    }
    std::filesystem::path GbkPlaylist() const {
        return FileInFolder(folder_.Path(), "10001 播放列表.m3u");
    }
};

TEST_F(SongBatch, TalliesEachEndingAndTellsItOnTheCallersThreadInOrder) {
    test::RefusingPort refusing;
    server_.SetAnswer("/a.mp3", Song(test::Mp3Bytes(3'000)));
    server_.SetAnswer("/page.mp3", [] {
        ScriptedAnswer page = test::Status(200, "<html>log in</html>");
        page.fields = {"Content-Type: text/html"};
        return page;
    }());
    // Five rows: a song, a row without an address, a 404, an HTML page and a refused port. The
    // addressless row never ends and is not among the four songs. The three unsaved rows end as
    // two dead and one failed.
    const std::vector<ListRow> rows{
        Row("a-x", server_.Address("/a.mp3")),
        Row("no address-y", ""),
        Row("b-y", server_.Address("/gone.mp3")),
        Row("c-z", server_.Address("/page.mp3")),
        Row("d-w", "http://127.0.0.1:" + std::to_string(refusing.Port()) + "/d.mp3"),
    };
    // Both callbacks compare their thread with the caller's, and elsewhere turns true if either
    // ever runs on another thread. lastEnded checks that the ended count never goes down between
    // reports.
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::size_t> endedRows;
    std::size_t lastEnded = 0;
    bool elsewhere = false;
    const DownloadTally tally =
        DownloadSongBatch(rows, downloads_, Quick(), {},
                          {.songEnded =
                               [&](const SongOfList& song, const SongSaved&) {
                                   elsewhere |= std::this_thread::get_id() != caller;
                                   endedRows.push_back(song.row);
                               },
                           .progress =
                               [&](const SongBatchProgress& progress) {
                                   elsewhere |= std::this_thread::get_id() != caller;
                                   EXPECT_GE(progress.ended, lastEnded);
                                   EXPECT_EQ(progress.songs, 4u);
                                   lastEnded = progress.ended;
                               }});
    EXPECT_FALSE(elsewhere);
    // The last report counts all four songs as ended.
    EXPECT_EQ(lastEnded, 4u);
    EXPECT_THAT(endedRows, testing::UnorderedElementsAre(0u, 2u, 3u, 4u));
    EXPECT_EQ(tally.saved, 1u);
    EXPECT_EQ(tally.dead, 2u);
    EXPECT_EQ(tally.failed, 1u);
    EXPECT_FALSE(tally.stopped);
    EXPECT_TRUE(tally.playlistWritten);
    // Only the saved song is listed. Its file takes number 001 from its place as the first row,
    // just as b-y in the next test takes 002 as the second.
    EXPECT_EQ(test::ReadWholeFile(Playlist()), "#EXTM3U\n#EXTINF:-1,a-x\n001 a-x.mp3\n");
    EXPECT_EQ(test::ReadWholeFile(GbkPlaylist()), "#EXTM3U\r\n#EXTINF:-1,a-x\r\n001 a-x.mp3\r\n");
    EXPECT_EQ(tally.leftOutOfM3u, 0u);
}

// A song saved under a name GBK cannot hold is left out of the m3u only, and counted.
TEST_F(SongBatch, LeavesOutOfTheM3uWhatGbkCannotName) {
    server_.SetAnswer("/a.mp3", Song(test::Mp3Bytes(1'000)));
    server_.SetAnswer("/b.mp3", Song(test::Mp3Bytes(1'000)));
    std::vector<ListRow> rows{Row("odd", server_.Address("/a.mp3")),
                              Row("b-y", server_.Address("/b.mp3"))};
    rows[0].nameAndSinger = "\xAA\xA1-x";  // a user-defined pair: U+FFFD in its file's name
    const DownloadTally tally = DownloadSongBatch(rows, downloads_, Quick(), {}, {});
    EXPECT_EQ(tally.saved, 2u);
    EXPECT_TRUE(tally.playlistWritten);
    EXPECT_EQ(tally.leftOutOfM3u, 1u);
    // m3uPath names the GBK playlist, the one file the left-out count refers to.
    EXPECT_EQ(tally.m3uPath, GbkPlaylist());
    // The song itself is saved under its U+FFFD name and the UTF-8 playlist lists it; only the m3u
    // drops it.
    EXPECT_TRUE(std::filesystem::exists(FileInFolder(folder_.Path(), "001 \xEF\xBF\xBD-x.mp3")));
    EXPECT_THAT(test::ReadWholeFile(Playlist()), testing::HasSubstr("\n001 \xEF\xBF\xBD-x.mp3\n"));
    EXPECT_EQ(test::ReadWholeFile(GbkPlaylist()), "#EXTM3U\r\n#EXTINF:-1,b-y\r\n002 b-y.mp3\r\n");
}

// However many jobs, one host never serves more than kSongsPerHost at once; another host
// is served beside it.
TEST_F(SongBatch, NeverAsksMoreThanFourSongsOfOneHostAtOnce) {
    LoopbackHttpServer other{test::Status(404, "gone")};
    std::vector<ListRow> rows;
    // Each of the ten targets is set on both servers, giving twenty slow rows that alternate
    // between the two hosts.
    for (int i = 0; i < 10; ++i) {
        const std::string target = "/s" + std::to_string(i) + ".mp3";
        server_.SetAnswer(target, SlowSong(test::Mp3Bytes(4'000), std::chrono::milliseconds(60)));
        other.SetAnswer(target, SlowSong(test::Mp3Bytes(4'000), std::chrono::milliseconds(60)));
        rows.push_back(Row("a" + std::to_string(i), server_.Address(target)));
        // The same machine under another name is another host.
        rows.push_back(Row("b" + std::to_string(i),
                           "http://localhost:" + std::to_string(other.Port()) + target));
    }
    SongBatchSettings settings = Quick();
    // Sixteen jobs could ask one host for far more than kSongsPerHost songs at once, so only the
    // per-host limit can hold each server's peak down.
    settings.jobs = 16;
    const DownloadTally tally = DownloadSongBatch(rows, downloads_, settings, {}, {});
    EXPECT_EQ(tally.saved, rows.size());
    EXPECT_LE(server_.MostAnsweredAtOnce(), kSongsPerHost);
    EXPECT_LE(other.MostAnsweredAtOnce(), kSongsPerHost);
    // A sum above the limit shows both hosts were served at the same time, not one after the
    // other.
    EXPECT_GT(server_.MostAnsweredAtOnce() + other.MostAnsweredAtOnce(), kSongsPerHost);
}

// Songs saved before take no time: until a song has been fetched, the time left is not
// told, and the bytes are those this run fetched and kept.
TEST_F(SongBatch, TimeLeftAndBytesCountOnlyTheSongsFetched) {
    std::vector<ListRow> rows;
    for (int i = 0; i < 3; ++i) {
        const std::string target = "/s" + std::to_string(i) + ".mp3";
        server_.SetAnswer(target, Song(test::Mp3Bytes(2'000)));
        rows.push_back(Row("a" + std::to_string(i), server_.Address(target)));
    }
    // The first run saves the three quick songs, so the second run finds them already saved and
    // skips them.
    ASSERT_EQ(DownloadSongBatch(rows, downloads_, Quick(), {}, {}).saved, 3u);

    server_.SetAnswer("/new.mp3", SlowSong(test::Mp3Bytes(5'000), std::chrono::milliseconds(80)));
    // The fourth row is the only song the second run must fetch, and its slow answer leaves time
    // for reports before it ends.
    rows.push_back(Row("new", server_.Address("/new.mp3")));
    std::vector<SongBatchProgress> reports;
    const DownloadTally tally = DownloadSongBatch(
        rows, downloads_, Quick(), {},
        {.progress = [&](const SongBatchProgress& progress) { reports.push_back(progress); }});
    EXPECT_EQ(tally.skipped, 3u);
    EXPECT_EQ(tally.saved, 1u);
    ASSERT_FALSE(reports.empty());
    for (const SongBatchProgress& progress : reports) {
        // Until ended reaches 4 the new song has not finished, so no report may give a time left,
        // whatever the skipped songs add to ended.
        if (progress.ended < 4) {
            EXPECT_FALSE(progress.secondsLeft) << progress.ended << " ended";
        }
    }
    // The bytes are the new song's 5'000 alone, since the three skipped songs add nothing. The
    // final report gives zero seconds left.
    EXPECT_EQ(reports.back().bytes, 5'000u);
    EXPECT_EQ(reports.back().secondsLeft, 0.0);
}

// A run that saved or skipped nothing of the list leaves the playlist a run before wrote.
TEST_F(SongBatch, KeepsThePlaylistWhenNoSongWasSavedOrSkipped) {
    server_.SetAnswer("/a.mp3", Song(test::Mp3Bytes(1'000)));
    const std::vector<ListRow> rows{Row("a", server_.Address("/a.mp3"))};
    ASSERT_TRUE(DownloadSongBatch(rows, downloads_, Quick(), {}, {}).playlistWritten);
    const std::string written = test::ReadWholeFile(Playlist());
    const std::string writtenInGbk = test::ReadWholeFile(GbkPlaylist());

    // A run whose only row is dead, and a run with no rows, must both leave the playlists byte for
    // byte as the first run wrote them.
    const std::vector<ListRow> gone{Row("a", server_.Address("/gone.mp3"))};
    const DownloadTally failed = DownloadSongBatch(gone, downloads_, Quick(), {}, {});
    EXPECT_EQ(failed.dead, 1u);
    EXPECT_FALSE(failed.playlistWritten);
    EXPECT_EQ(test::ReadWholeFile(Playlist()), written);
    EXPECT_FALSE(DownloadSongBatch({}, downloads_, Quick(), {}, {}).playlistWritten);
    EXPECT_EQ(test::ReadWholeFile(Playlist()), written);
    EXPECT_EQ(test::ReadWholeFile(GbkPlaylist()), writtenInGbk);

    // A link planted in its place is never followed: the playlist is not written.
    const TempFolder outside;
    std::ofstream(outside.Path() / "victim", std::ios::binary) << "keep me";
    // The playlist is replaced by a symbolic link to a file outside the folder. Where links cannot
    // be made, the rest of the test is skipped.
    std::filesystem::remove(Playlist());
    std::error_code planted;
    std::filesystem::create_symlink(outside.Path() / "victim", Playlist(), planted);
    if (planted || !std::filesystem::is_symlink(Playlist())) {
        GTEST_SKIP() << "no symbolic links here (Wine makes none)";
    }
    // The first row is skipped as already saved, so this run would write the playlist again. It
    // must refuse with IsALink and leave the linked file's contents as they were.
    const DownloadTally linked = DownloadSongBatch(rows, downloads_, Quick(), {}, {});
    EXPECT_EQ(linked.skipped, 1u);
    EXPECT_EQ(linked.playlistError, FolderRefusal::IsALink);
    EXPECT_EQ(test::ReadWholeFile(outside.Path() / "victim"), "keep me");
}

TEST_F(SongBatch, ChecksEveryRowAndKeepsEachState) {
    server_.SetAnswer("/a.mp3", Song(test::Mp3Bytes(1'000)));
    const std::vector<ListRow> rows{Row("a", server_.Address("/a.mp3")), Row("none", ""),
                                    Row("b", server_.Address("/gone.mp3"))};
    std::vector<std::size_t> checkedRows;
    // CheckSongBatch takes no download folder and reports through songChecked instead of
    // songEnded.
    const CheckTally tally = CheckSongBatch(
        rows, Quick(), {}, {.songChecked = [&](const SongOfList& song, const LinkState&) {
            checkedRows.push_back(song.row);
        }});
    EXPECT_EQ(tally.alive, 1u);
    EXPECT_EQ(tally.dead, 1u);
    EXPECT_EQ(tally.noAnswer, 0u);
    // The addressless row is not checked, so only rows 0 and 2 are reported. byRow still keeps an
    // empty entry in its place, so its indices match the rows.
    EXPECT_THAT(checkedRows, testing::UnorderedElementsAre(0u, 2u));
    ASSERT_EQ(tally.byRow.size(), 3u);
    EXPECT_EQ(tally.byRow[0]->kind, LinkState::Kind::Alive);
    EXPECT_FALSE(tally.byRow[1]);
    EXPECT_EQ(tally.byRow[2]->status, 404);
}

// A saved song carries its name and singer as its title and artist; its audio is as it
// came. A lost record still makes no second copy: the song tagged again is the same bytes.
TEST_F(SongBatch, SavedSongsAreTaggedAndALostRecordMakesNoSecondCopy) {
    const std::string body = test::Mp3Song("night");
    server_.SetAnswer("/a.mp3", Song(body));
    ListRow row = Row("夜曲-周杰伦", server_.Address("/a.mp3"));
    row.name = Utf8ToGbk("夜曲");
    row.singer = Utf8ToGbk("周杰伦");
    // Each run removes the download record afterwards, so the second run cannot know from it that
    // the song was saved.
    for (int run = 1; run <= 2; ++run) {
        const DownloadTally tally = DownloadSongBatch({row}, downloads_, Quick(), {}, {});
        EXPECT_EQ(tally.saved, 1u) << run;
        EXPECT_EQ(tally.untagged, 0u) << run;
        std::filesystem::remove(folder_.Path() / std::string(kDownloadRecordName));
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
        names.push_back(entry.path().filename().string());
    }
    // After both runs the folder holds the lock file, one song file and the two playlists, with no
    // second copy of the song.
    EXPECT_THAT(names,
                testing::UnorderedElementsAre(std::string(kFolderLockName), "001 夜曲-周杰伦.mp3",
                                              "10001 播放列表.m3u8", "10001 播放列表.m3u"));
    const std::string saved =
        test::ReadWholeFile(FileInFolder(folder_.Path(), "001 夜曲-周杰伦.mp3"));
    EXPECT_EQ(test::AudioOf(saved), test::AudioOf(body));
    // ID3v2.3, the title in UTF-16 with its byte-order mark.
    EXPECT_EQ(saved.substr(0, 4), "ID3\x03");
    const std::size_t title = saved.find("TIT2");
    ASSERT_NE(title, std::string::npos);
    // Ten bytes past the TIT2 identifier skip the frame's size and flags, so the seven bytes
    // compared are the start of the title frame's content.
    EXPECT_EQ(saved.substr(title + 10, 7), std::string("\x01\xFF\xFE\x1C\x59\xF2\x66", 7));
}

}  // namespace
}  // namespace kavuro
