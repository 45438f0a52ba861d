// kavuro-list --check and --download against songs the loopback server serves: live,
// gone, a login page in a song's place, and a redirect.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "cli/kavuro_list_fixture.h"
#include "songs/song_file_name.h"
#include "support/song_bytes.h"
#include "text/terminal_text.h"

namespace kavuro {
namespace {

using testing::HasSubstr;
namespace fs = std::filesystem;

class KavuroListSongsTest : public KavuroListTest {
protected:
    void SetUp() override {
        KavuroListTest::SetUp();
        server.SetAnswer(std::string(kPlaylistTarget) + "33333",
                         test::Status(200, test::PlaylistAnswer({
                                               {"s1", "alive", server.Address("/s/a.mp3")},
                                               {"s2", "gone", server.Address("/s/gone.mp3")},
                                               {"s3", "login", server.Address("/s/login.mp3")},
                                               {"s4", "moved", server.Address("/s/old")},
                                           })));
        server.SetAnswer("/s/a.mp3", Song(test::Mp3Song("AAAA")));
        server.SetAnswer("/s/gone.mp3", test::Status(404, "gone"));
        test::ScriptedAnswer login = test::Status(200, "<html><body>log in</body></html>");
        login.fields = {"Content-Type: text/html"};
        server.SetAnswer("/s/login.mp3", login);
        server.SetAnswer("/s/old", test::Redirect(302, server.Address("/s/new.mp3")));
        server.SetAnswer("/s/new.mp3", Song(test::Mp3Song("NNNNNN")));
    }

    static test::ScriptedAnswer Song(std::string body) {
        test::ScriptedAnswer answer = test::Status(200, std::move(body));
        answer.fields = {"Content-Type: audio/mpeg"};
        return answer;
    }

    // Made from UTF-8 on every system: a narrow path is the ANSI code page's on Windows.
    fs::path SavedPlaylist() const { return FileInFolder(songs, "33333 播放列表.m3u8"); }

    const fs::path songs = folder / "songs";
};

TEST_F(KavuroListSongsTest, DownloadSavesTheLiveSongsAndSkipsThemNextTime) {
    const ChildResult first = Run({"--download", songs.string(), "33333"});
    EXPECT_EQ(first.exitCode, 1) << first.err;
    EXPECT_EQ(first.out, "");  // the list goes only where -o says
    EXPECT_THAT(first.err, HasSubstr("2 gone-s2: dead (HTTP 404)\n"));
    EXPECT_THAT(first.err, HasSubstr("3 login-s3: not a song (a web page or text)\n"));
    EXPECT_THAT(first.err, HasSubstr("saved 2, skipped 0, dead 2, failed 0\n"));
    EXPECT_EQ(test::AudioOf(test::ReadWholeFile(songs / "001 alive-s1.mp3")),
              test::AudioOf(test::Mp3Song("AAAA")));
    EXPECT_EQ(test::AudioOf(test::ReadWholeFile(songs / "004 moved-s4.mp3")),
              test::AudioOf(test::Mp3Song("NNNNNN")));
    EXPECT_EQ(test::ReadWholeFile(SavedPlaylist()),
              "#EXTM3U\n#EXTINF:-1,s1 - alive\n001 alive-s1.mp3\n"
              "#EXTINF:-1,s4 - moved\n004 moved-s4.mp3\n");

    const std::string playlist = test::ReadWholeFile(SavedPlaylist());
    const std::size_t asked = server.Requests().size();
    const ChildResult second = Run({"--download", songs.string(), "33333"});
    EXPECT_THAT(second.err, HasSubstr("saved 0, skipped 2, dead 2, failed 0\n"));
    // The playlist and the two dead songs were asked again, the saved ones not.
    EXPECT_EQ(server.Requests().size() - asked, 3u);
    EXPECT_EQ(test::ReadWholeFile(SavedPlaylist()), playlist);
}

TEST_F(KavuroListSongsTest, OnAChineseLocaleTheSongsAreReportedInChinese) {
    if (!SpeakChinese()) {
        GTEST_SKIP() << "the system has no zh_CN.UTF-8 locale (locale-gen zh_CN.UTF-8)";
    }
    const ChildResult download = Run({"--download", songs.string(), "33333"});
    EXPECT_THAT(download.err, HasSubstr("2 gone-s2：失效（HTTP 404）\n"));
    EXPECT_THAT(download.err, HasSubstr("3 login-s3：不是歌曲（网页或文本）\n"));
    EXPECT_THAT(download.err, HasSubstr("已保存 2 首，已跳过 0 首，失效 2 首，失败 0 首\n"));
    const ChildResult check = Run({"--check", "33333"});
    EXPECT_THAT(check.err, HasSubstr("已检查：可用 2 首，失效 2 首，无应答 0 首\n"));
}

// The record cannot be written: one warning, and the next run saves no second copy.
TEST_F(KavuroListSongsTest, AnUnwritableRecordIsOneWarningAndMakesNoSecondCopy) {
    fs::create_directories(songs / ".kavuro-downloads");
    for (int run = 1; run <= 2; ++run) {
        const ChildResult result = Run({"--download", songs.string(), "33333"});
        EXPECT_THAT(result.err, HasSubstr("saved 2, skipped 0, dead 2, failed 0\n")) << run;
        const std::string warning = "warning: cannot write ";
        const std::size_t first = result.err.find(warning);
        ASSERT_NE(first, std::string::npos) << result.err;
        EXPECT_EQ(result.err.find(warning, first + 1), std::string::npos) << result.err;
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(songs)) {
        names.push_back(entry.path().filename().u8string() == u8"33333 播放列表.m3u8"
                            ? "playlist"
                            : entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".kavuro-downloads", "001 alive-s1.mp3",
                                               "004 moved-s4.mp3", "playlist"}));
}

TEST_F(KavuroListSongsTest, DownloadExitsZeroWhenEverySongIsSaved) {
    server.SetAnswer(std::string(kPlaylistTarget) + "44444",
                     test::Status(200, test::PlaylistAnswer({
                                           {"s", "CON", server.Address("/s/a.mp3")},
                                       })));
    const ChildResult result =
        Run({"--download", songs.string(), "-o", (folder / "list.txt").string(), "44444"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(fs::exists(songs / "001 CON-s.mp3"));
    EXPECT_EQ(test::ReadWholeFile(folder / "list.txt"), "CON-s\n");
}

TEST_F(KavuroListSongsTest, CheckAddsTheLinkToCsvAndJson) {
    const ChildResult csv = Run({"--check", "-f", "csv", "33333"});
    EXPECT_EQ(csv.exitCode, 0) << csv.err;
    EXPECT_THAT(csv.err, HasSubstr("checked: alive 2, dead 2, no answer 0\n"));
    EXPECT_THAT(csv.out, HasSubstr(",link,status,type,size\r\n"));
    EXPECT_THAT(csv.out, HasSubstr("/s/a.mp3,alive,200,audio/mpeg,844\r\n"));
    EXPECT_THAT(csv.out, HasSubstr("/s/gone.mp3,dead,404,,\r\n"));
    EXPECT_THAT(csv.out, HasSubstr("/s/login.mp3,dead,200,text/html,\r\n"));
    EXPECT_THAT(csv.out, HasSubstr("/s/old,alive,200,audio/mpeg,844\r\n"));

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
    const auto asked = [this] {
        const std::vector<std::string> requests = server.TakeRequests();
        return std::count_if(requests.begin(), requests.end(), [](const std::string& request) {
            return request.find(" /s/busy.mp3 ") != std::string::npos;
        });
    };
    for (const auto& [retries, tries] : {std::pair{"0", 1}, std::pair{"1", 2}}) {
        const ChildResult result = Run({"--check", "--retries", retries, "-f", "csv", "55555"});
        EXPECT_THAT(result.out, HasSubstr("/s/busy.mp3,dead,503,,\r\n")) << retries;
        EXPECT_EQ(asked(), tries) << retries;
    }
}

// One run per folder: a second run into a folder a run is writing into stops at once and
// writes nothing; a folder that cannot be written is refused the same way, both before
// any number is asked.
TEST_F(KavuroListSongsTest, ASecondRunIntoTheSameFolderStopsAtOnce) {
    test::ScriptedAnswer slow = Song(test::Mp3Bytes(20'000));
    slow.chunkBytes = 1'000;
    slow.chunkDelay = std::chrono::milliseconds(200);
    server.SetAnswer("/s/a.mp3", slow);
    ChildProcess first(KAVURO_LIST, {"--host", Host(), "--download", songs.string(), "33333"});
    ASSERT_TRUE(server.WaitForRepliedHeads(2, std::chrono::seconds(10)));
    const auto playlistsAsked = [this] {
        const std::vector<std::string> requests = server.Requests();
        return std::count_if(requests.begin(), requests.end(), [](const std::string& request) {
            return request.find("uin=33333 ") != std::string::npos;
        });
    };
    const auto asked = playlistsAsked();
    const ChildResult second = Run({"--download", songs.string(), "33333"});
    EXPECT_EQ(second.exitCode, 2);
    EXPECT_EQ(second.err, "kavuro-list: another download is writing into " + songs.string() + "\n");
    EXPECT_EQ(playlistsAsked(), asked);
    EXPECT_THAT(first.Wait().err, HasSubstr("saved 2, skipped 0, dead 2, failed 0\n"));

    // A name the folder's lock needs taken by a folder: it cannot be written.
    const fs::path blocked = folder / "blocked";
    fs::create_directories(blocked / ".kavuro-lock");
    const ChildResult refused = Run({"--download", blocked.string(), "33333"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_THAT(refused.err, HasSubstr("kavuro-list: cannot write " + blocked.string() + ": "));
    EXPECT_EQ(playlistsAsked(), asked);
}

// On a terminal narrower than the progress line, the bar gives way and the line is cut:
// nothing wraps.
TEST_F(KavuroListSongsTest, ANarrowTerminalGetsALineThatFits) {
#ifdef _WIN32
    GTEST_SKIP() << "script(1) is a POSIX tool";
#endif
    test::ScriptedAnswer slow = Song(test::Mp3Bytes(8'000));
    slow.chunkBytes = 1'000;
    slow.chunkDelay = std::chrono::milliseconds(150);
    server.SetAnswer("/s/a.mp3", slow);
    ChildProcess child("/usr/bin/script",
                       {"-qec",
                        "stty cols 30; " + std::string(KAVURO_LIST) + " --host " + Host() +
                            " --download " + songs.string() + " 33333",
                        "/dev/null"});
    const ChildResult result = child.Wait();
    EXPECT_EQ(result.exitCode, 1) << result.out;
    bool drawn = false;
    std::size_t start = 0;
    for (std::size_t end = 0; end != std::string::npos; start = end + 1) {
        end = result.out.find_first_of("\r\n", start);
        const std::string piece = result.out.substr(start, end - start);
        drawn |= piece.find(" songs") != std::string::npos || piece.starts_with("[");
        // The song lines are the list's own: only the progress has to fit.
        if (piece.find(": dead") == std::string::npos && piece.find("QQ:") == std::string::npos &&
            piece.find("not a song") == std::string::npos &&
            piece.find("saved ") == std::string::npos) {
            EXPECT_LE(TerminalColumnsOf(piece), 29u) << piece;
        }
    }
    EXPECT_TRUE(drawn) << result.out;
}

}  // namespace
}  // namespace kavuro
