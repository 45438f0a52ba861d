// kavuro-list's songs' fixture: a playlist of songs the loopback server serves live, gone,
// as a login page in a song's place, and behind a redirect.
#pragma once

#include <filesystem>
#include <string>

#include "kavuro_list_fixture.h"
#include "songs/song_file_name.h"
#include "support/song_bytes.h"

namespace kavuro {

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
    std::filesystem::path SavedPlaylist() const {
        return FileInFolder(songs, "33333 播放列表.m3u8");
    }

    const std::filesystem::path songs = folder / "songs";
};

}  // namespace kavuro
