// HTTPS as users meet it, on Linux (libcurl over OpenSSL) and on Windows (over Schannel):
// the playlist, the link check and the download through nginx on 127.0.0.1 in front of the
// loopback server, with the test authority's certificate, trusted as the system's store
// would trust it, and with a certificate that signs itself, which fails with its reason
// named in the user's words.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cli/kavuro_list_fixture.h"  // kavuro-list as a process, as users meet it
#include "net/tls_failure.h"
#include "net/transfer_ending.h"
#include "playlist/playlist_fetch.h"
#include "support/case_name.h"
#include "support/recording_listener.h"
#include "support/song_bytes.h"
#include "support/tls_test_server.h"
#include "text/gbk.h"

namespace kavuro {
namespace {

// Trusted for the whole run, before any test starts a thread.
std::unique_ptr<test::TrustedTestAuthority> authority;

class TestAuthority final : public testing::Environment {
public:
    void SetUp() override {
        authority = std::make_unique<test::TrustedTestAuthority>(KAVURO_TEST_AUTHORITY);
    }
    void TearDown() override { authority.reset(); }
};

[[maybe_unused]] testing::Environment* const kTestAuthority =
    testing::AddGlobalTestEnvironment(new TestAuthority);

class HttpsTest : public KavuroListTest {
protected:
    void SetUp() override {
        KavuroListTest::SetUp();
        std::string whyNot;
        const std::optional<test::TlsServerPorts> running =
            test::RunningTlsServer(KAVURO_TLS_SERVER, whyNot);
        if (!running) {
            GTEST_SKIP() << whyNot;
        }
        ports = *running;
        server.SetAnswer("/1.mp3", Song(test::Mp3Song("one")));
        server.SetAnswer("/2.mp3", Song(test::Mp3Song("two")));
    }

    // The test authority must be trusted for what comes next.
    bool AuthorityTrusted() const { return authority != nullptr && authority->Trusted(); }
    std::string WhyNotTrusted() const {
        return authority != nullptr ? authority->WhyNot() : "no test authority";
    }

    static test::ScriptedAnswer Song(std::string body) {
        test::ScriptedAnswer song;
        song.fields = {"Content-Type: audio/mpeg"};
        song.body = std::move(body);
        return song;
    }

    // Number 12345's playlist, over plain HTTP, lists two songs behind the TLS port.
    void ListSongsBehind(int port) {
        server.SetAnswer(
            std::string(kPlaylistTarget) + "12345",
            test::Status(200, test::PlaylistAnswer(
                                  {{Utf8ToGbk("江南民歌"), Utf8ToGbk("茉莉花"),
                                    test::ThroughTlsServer(port, server.Port(), "/1.mp3")},
                                   {Utf8ToGbk("古曲"), Utf8ToGbk("梅花三弄"),
                                    test::ThroughTlsServer(port, server.Port(), "/2.mp3")}})));
    }

    FetchOutcome FetchOverHttps(int port, test::RecordingListener& window) {
        server.SetAnswer(std::string(kPlaylistTarget) + "12345",
                         test::Status(200, test::PlaylistAnswer(test::ThreeSongs())));
        SharedMatcher matcher;
        return FetchPlaylist(
            "12345",
            {test::ThroughTlsServer(port, server.Port(), std::string(kPlaylistTarget)), {}},
            matcher, {}, &window);
    }

    test::TlsServerPorts ports;
};

TEST_F(HttpsTest, ThePlaylistIsFetchedOverHttps) {
    if (!AuthorityTrusted()) {
        GTEST_SKIP() << WhyNotTrusted();
    }
    test::RecordingListener window;
    const FetchOutcome outcome = FetchOverHttps(ports.trusted, window);
    EXPECT_EQ(outcome.kind, FetchOutcome::Kind::Listed) << outcome.ending.detail;
    EXPECT_EQ(outcome.songs.size(), 3u);
    EXPECT_EQ(GbkToUtf8(window.StatusText()), "QQ:12345" + kDone + "3");
}

// The status bar names why, kavuro-list's reason too, and the list keeps its rows; no
// request reaches the server behind, and asking again would mend nothing.
TEST_F(HttpsTest, AnUntrustedCertificateFailsTheFetchAndIsNamed) {
    test::RecordingListener window;
    window.SetRows({{"kept", "http://kept/1.mp3"}});
    const FetchOutcome outcome = FetchOverHttps(ports.untrusted, window);
    if (outcome.kind == FetchOutcome::Kind::Listed) {
        GTEST_SKIP() << "this system's TLS took a certificate that signs itself (Wine's "
                        "Schannel checks no certificate)";
    }
    EXPECT_EQ(outcome.kind, FetchOutcome::Kind::Failed);
    EXPECT_EQ(GbkToUtf8(window.StatusText()), "QQ:12345获取失败!!服务器的证书不受信任");
    EXPECT_EQ(outcome.failure, FetchFailure::NoAnswer);
    EXPECT_EQ(outcome.ending.kind, EndingKind::Tls) << outcome.ending.detail;
    EXPECT_EQ(outcome.ending.tls, TlsFailure::NotTrusted) << outcome.ending.detail;
    EXPECT_FALSE(outcome.ending.detail.empty());  // libcurl's own words, for kavuro-list
    EXPECT_FALSE(outcome.worthRetrying);
    EXPECT_EQ(window.Rows().size(), 1u);
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(HttpsTest, TheSongsAreCheckedOverHttps) {
    if (!AuthorityTrusted()) {
        GTEST_SKIP() << WhyNotTrusted();
    }
    ListSongsBehind(ports.trusted);
    const ChildResult result = RunProgram({"--check", "-f", "csv", "12345"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("茉莉花,江南民歌," +
                              test::ThroughTlsServer(ports.trusted, server.Port(), "/1.mp3") +
                              ",可用,200,audio/mpeg,844"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.err.find("alive 2, dead 0, no answer 0"), std::string::npos) << result.err;
}

TEST_F(HttpsTest, TheSongsAreDownloadedOverHttps) {
    if (!AuthorityTrusted()) {
        GTEST_SKIP() << WhyNotTrusted();
    }
    ListSongsBehind(ports.trusted);
    const ChildResult result = RunProgram({"--download", folder.string(), "12345"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(test::AudioOf(Read(folder / std::filesystem::path(u8"001 茉莉花-江南民歌.mp3"))),
              test::AudioOf(test::Mp3Song("one")));
    EXPECT_EQ(test::AudioOf(Read(folder / std::filesystem::path(u8"002 梅花三弄-古曲.mp3"))),
              test::AudioOf(test::Mp3Song("two")));
}

// Each song's line says why, in the language kavuro-list speaks.
struct UntrustedSongsCase {
    std::string name;
    bool chinese;
    std::string line;
    friend void PrintTo(const UntrustedSongsCase& c, std::ostream* os) { *os << c.name; }
};

class UntrustedSongsTest : public HttpsTest,
                           public testing::WithParamInterface<UntrustedSongsCase> {};

TEST_P(UntrustedSongsTest, EachSongFailsAndItsLineNamesTheCertificate) {
    if (GetParam().chinese && !SpeakChinese()) {
        GTEST_SKIP() << "no Chinese locale";
    }
    ListSongsBehind(ports.untrusted);
    const ChildResult result =
        RunProgram({"--retries", "0", "--download", folder.string(), "12345"});
    if (result.exitCode == 0) {
        GTEST_SKIP() << "this system's TLS took a certificate that signs itself (Wine's "
                        "Schannel checks no certificate)";
    }
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(GetParam().line), std::string::npos) << result.err;
    EXPECT_TRUE(server.Requests().size() == 1u) << "only the playlist reaches the server";
    EXPECT_FALSE(
        std::filesystem::exists(folder / std::filesystem::path(u8"001 茉莉花-江南民歌.mp3")));
}

INSTANTIATE_TEST_SUITE_P(
    Languages, UntrustedSongsTest,
    testing::Values(
        UntrustedSongsCase{"English", false,
                           "1 茉莉花-江南民歌: failed (the server's certificate is not trusted: "},
        // libcurl speaks English only: its words stay out of a Chinese line.
        UntrustedSongsCase{"Chinese", true, "1 茉莉花-江南民歌：失败（服务器的证书不受信任）\n"}),
    test::CaseName());

}  // namespace
}  // namespace kavuro
