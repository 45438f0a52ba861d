// kavuro-list --check and --download against songs the loopback server serves: live,
// gone, a login page in a song's place, and a redirect.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "kavuro_list_songs_fixture.h"
#include "songs/song_file_name.h"
#include "support/song_bytes.h"
#include "text/terminal_text.h"

namespace kavuro {
namespace {

using testing::HasSubstr;
namespace fs = std::filesystem;

// The fixture's playlist 33333 holds four songs: s1 served live, s2 answered 404, s3 a 200 whose
// Content-Type is text/html, and s4 behind a 302 to new.mp3. The run saves s1 and s4, since the
// redirect is followed, and counts s2 and s3 as dead. The exit code is 1 even though nothing
// failed outright, so dead songs alone are enough to make it 1.
TEST_F(KavuroListSongsTest, DownloadSavesTheLiveSongsAndSkipsThemNextTime) {
    const ChildResult first = Run({"--download", songs.string(), "33333"});
    EXPECT_EQ(first.exitCode, 1) << first.err;
    EXPECT_EQ(first.out, "");  // the list goes only where -o says
    EXPECT_THAT(first.err, HasSubstr("2 gone-s2: dead (HTTP 404)\n"));
    EXPECT_THAT(first.err, HasSubstr("3 login-s3: not a song (a web page or text)\n"));
    EXPECT_THAT(first.err, HasSubstr("saved 2, skipped 0, dead 2, failed 0\n"));
    // Only AudioOf of each side is compared, so this holds for the audio part of the saved file
    // whatever else the file carries.
    EXPECT_EQ(test::AudioOf(test::ReadWholeFile(songs / "001 alive-s1.mp3")),
              test::AudioOf(test::Mp3Song("AAAA")));
    EXPECT_EQ(test::AudioOf(test::ReadWholeFile(songs / "004 moved-s4.mp3")),
              test::AudioOf(test::Mp3Song("NNNNNN")));
    // The saved playlist names only the two songs that were saved. Each entry is the file name
    // inside the folder, with singer and title in its EXTINF line (s1 - alive), so the playlist
    // plays from the folder it sits in.
    EXPECT_EQ(test::ReadWholeFile(SavedPlaylist()),
              "#EXTM3U\n#EXTINF:-1,s1 - alive\n001 alive-s1.mp3\n"
              "#EXTINF:-1,s4 - moved\n004 moved-s4.mp3\n");

    // The playlist's bytes and the server's request count are taken before the second run, so that
    // run's requests can be measured as a difference.
    const std::string playlist = test::ReadWholeFile(SavedPlaylist());
    const std::size_t asked = server.Requests().size();
    const ChildResult second = Run({"--download", songs.string(), "33333"});
    // The second run finds both files already there and counts them as skipped, but reports the
    // two dead songs again.
    EXPECT_THAT(second.err, HasSubstr("saved 0, skipped 2, dead 2, failed 0\n"));
    // The playlist and the two dead songs were asked again, the saved ones not.
    EXPECT_EQ(server.Requests().size() - asked, 3u);
    // Rewriting the playlist in the second run leaves it byte for byte as the first run wrote it.
    EXPECT_EQ(test::ReadWholeFile(SavedPlaylist()), playlist);
}

// The record cannot be written: one warning, and the next run saves no second copy.
TEST_F(KavuroListSongsTest, AnUnwritableRecordIsOneWarningAndMakesNoSecondCopy) {
    // A directory takes the name .kavuro-downloads in the songs folder, and that is what makes the
    // download record unwritable in this test.
    fs::create_directories(songs / ".kavuro-downloads");
    // With no record kept, the second run cannot skip anything, so it saves both songs again. The
    // folder check below shows it wrote them over the same names.
    for (int run = 1; run <= 2; ++run) {
        const ChildResult result = Run({"--download", songs.string(), "33333"});
        EXPECT_THAT(result.err, HasSubstr("saved 2, skipped 0, dead 2, failed 0\n")) << run;
        const std::string warning = "warning: cannot write ";
        // The search for a second warning starts one byte past the first one, so each run must
        // give exactly one warning, not one per song.
        const std::size_t first = result.err.find(warning);
        ASSERT_NE(first, std::string::npos) << result.err;
        EXPECT_EQ(result.err.find(warning, first + 1), std::string::npos) << result.err;
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(songs)) {
        const std::u8string name = entry.path().filename().u8string();
        // The playlists' Chinese names are compared as UTF-8 and mapped to ASCII labels. The
        // comparison then does not depend on the narrow encoding of a path (on Windows, the ANSI
        // code page). Both an .m3u8 and an .m3u playlist are expected.
        names.push_back(name == u8"33333 播放列表.m3u8"  ? "playlist"
                        : name == u8"33333 播放列表.m3u" ? "gbk playlist"
                                                         : entry.path().filename().string());
    }
    // directory_iterator gives no order, so the names are sorted first. The expected list holds
    // only the record's directory, the two songs and the two playlists, which leaves no room for a
    // second copy.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".kavuro-downloads", "001 alive-s1.mp3",
                                               "004 moved-s4.mp3", "gbk playlist", "playlist"}));
}

// This playlist has a single live song with the title CON and the singer s, so every song is saved
// and the exit code is 0.
TEST_F(KavuroListSongsTest, DownloadExitsZeroWhenEverySongIsSaved) {
    server.SetAnswer(std::string(kPlaylistTarget) + "44444",
                     test::Status(200, test::PlaylistAnswer({
                                           {"s", "CON", server.Address("/s/a.mp3")},
                                       })));
    // The run gives both --download and -o, so the list file and the song files are written in the
    // same run.
    const ChildResult result =
        Run({"--download", songs.string(), "-o", (folder / "list.txt").string(), "44444"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(fs::exists(songs / "001 CON-s.mp3"));
    // The list file given with -o still gets the plain txt list, title-singer, next to the
    // downloaded songs.
    EXPECT_EQ(test::ReadWholeFile(folder / "list.txt"), "CON-s\n");
}

// --check exits 0 here even though two songs are dead, which is unlike --download with the same
// playlist.
TEST_F(KavuroListSongsTest, CheckAddsTheLinkToCsvAndJson) {
    const ChildResult csv = Run({"--check", "-f", "csv", "33333"});
    EXPECT_EQ(csv.exitCode, 0) << csv.err;
    EXPECT_THAT(csv.err, HasSubstr("checked: alive 2, dead 2, no answer 0\n"));
    // CSV gains four columns: link, status code, type and size. The login page is dead despite its
    // 200 because its type is text/html, and it gets no size. The 404 gets neither a type nor a
    // size.
    EXPECT_THAT(csv.out, HasSubstr(",链接,状态码,类型,大小\r\n"));
    EXPECT_THAT(csv.out, HasSubstr("/s/a.mp3,可用,200,audio/mpeg,844\r\n"));
    EXPECT_THAT(csv.out, HasSubstr("/s/gone.mp3,失效,404,,\r\n"));
    EXPECT_THAT(csv.out, HasSubstr("/s/login.mp3,失效,200,text/html,\r\n"));
    EXPECT_THAT(csv.out, HasSubstr("/s/old,可用,200,audio/mpeg,844\r\n"));

    // In JSON the link state is the English word, alive or dead. A dead song's object has no size
    // key at all, where CSV leaves the cell empty.
    const ChildResult json = Run({"--check", "-f", "json", "33333"});
    EXPECT_THAT(json.out, HasSubstr("\"link\": \"alive\", \"status\": 200, \"type\": "
                                    "\"audio/mpeg\", \"size\": 844}"));
    EXPECT_THAT(json.out, HasSubstr("\"link\": \"dead\", \"status\": 404, \"type\": \"\"}"));

    // txt stays as it was.
    EXPECT_EQ(Run({"--check", "33333"}).out, "alive-s1\ngone-s2\nlogin-s3\nmoved-s4\n");
}

// A busy song is asked again as often as --retries says; the last answer is the one given.
TEST_F(KavuroListSongsTest, CheckAsksABusySongAgainAsRetriesSay) {
    server.SetAnswer(std::string(kPlaylistTarget) + "55555",
                     test::Status(200, test::PlaylistAnswer({
                                           {"s", "busy", server.Address("/s/busy.mp3")},
                                       })));
    server.SetAnswer("/s/busy.mp3", test::Status(503, "busy"));
    // TakeRequests empties the server's record, so each call counts only the requests made since
    // the previous call. The count keeps just the request lines for the busy song and leaves out
    // the playlist's.
    const auto asked = [this] {
        const std::vector<std::string> requests = server.TakeRequests();
        return std::count_if(requests.begin(), requests.end(), [](const std::string& request) {
            return request.find(" /s/busy.mp3 ") != std::string::npos;
        });
    };
    // --retries 0 gives one try and --retries 1 gives two. Each time, the reported answer is still
    // the final 503, marked dead.
    for (const auto& [retries, tries] : {std::pair{"0", 1}, std::pair{"1", 2}}) {
        const ChildResult result = Run({"--check", "--retries", retries, "-f", "csv", "55555"});
        EXPECT_THAT(result.out, HasSubstr("/s/busy.mp3,失效,503,,\r\n")) << retries;
        EXPECT_EQ(asked(), tries) << retries;
    }
}

// One run per folder: a second run into a folder a run is writing into stops at once and
// writes nothing; a folder that cannot be written is refused the same way, both before
// any number is asked.
TEST_F(KavuroListSongsTest, ASecondRunIntoTheSameFolderStopsAtOnce) {
    // The song comes in 20 chunks of 1000 bytes, one every 200 ms, which is about four seconds.
    // That keeps the first run writing into the folder while the second run starts.
    test::ScriptedAnswer slow = Song(test::Mp3Bytes(20'000));
    slow.chunkBytes = 1'000;
    slow.chunkDelay = std::chrono::milliseconds(200);
    server.SetAnswer("/s/a.mp3", slow);
    // The first run goes on in the background while the test goes on.
    test::InProcessRun first({"--host", Host(), "--download", songs.string(), "33333"});
    // Waits until the server has answered the heads of two requests, so the first run is under way
    // before the second starts. The test stops here if that takes more than 10 s.
    ASSERT_TRUE(server.WaitForRepliedHeads(2, std::chrono::seconds(10)));
    const auto playlistsAsked = [this] {
        const std::vector<std::string> requests = server.Requests();
        return std::count_if(requests.begin(), requests.end(), [](const std::string& request) {
            // The space after the number matches the end of the number in the request line, so a
            // longer number that starts with 33333 is not counted.
            return request.find("uin=33333 ") != std::string::npos;
        });
    };
    const auto asked = playlistsAsked();
    const ChildResult second = Run({"--download", songs.string(), "33333"});
    EXPECT_EQ(second.exitCode, 2);
    EXPECT_EQ(second.err, "kavuro-list: another download is writing into " + songs.string() + "\n");
    // The same count as before the second run shows it was refused before asking for any playlist.
    EXPECT_EQ(playlistsAsked(), asked);
    // The second run's refusal leaves the first run's results as they would have been with no
    // second run.
    EXPECT_THAT(first.Wait().err, HasSubstr("saved 2, skipped 0, dead 2, failed 0\n"));

    // A name the folder's lock needs taken by a folder: it cannot be written.
    const fs::path blocked = folder / "blocked";
    // A directory named .kavuro-lock takes the name the lock needs, so the lock cannot be written
    // and the folder counts as unwritable.
    fs::create_directories(blocked / ".kavuro-lock");
    const ChildResult refused = Run({"--download", blocked.string(), "33333"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_THAT(refused.err, HasSubstr("kavuro-list: cannot write " + blocked.string() + ": "));
    EXPECT_EQ(playlistsAsked(), asked);
}

}  // namespace
}  // namespace kavuro
