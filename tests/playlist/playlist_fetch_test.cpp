#include "playlist/playlist_fetch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "support/case_name.h"
#include "support/loopback_http_server.h"
#include "support/playlist_answer.h"
#include "support/recording_listener.h"
#include "text/gbk.h"

namespace kavuro {
namespace {

using test::PlaylistAnswer;
using test::RecordingListener;
using test::ScriptedAnswer;
using test::Song;
using testing::HasSubstr;
using Rows = std::vector<RecordingListener::Row>;
using namespace std::chrono_literals;

constexpr std::string_view kPath = "/fcg-bin/cgi_playlist_xml.fcg";

// Expectations are written as the user reads them and turned into GBK.
Text Gbk(std::string_view utf8) {
    return Utf8ToGbk(utf8);
}

ScriptedAnswer PlaylistOk(const Text& body) {
    ScriptedAnswer answer;
    answer.body = body;
    return answer;
}

class PlaylistFetchTest : public testing::Test {
protected:
    FetchOutcome Fetch(RecordingListener& target, std::stop_token stop = {},
                       const Text& number = "1234567890") {
        return FetchPlaylist(number, {prefix, limits}, matcher, std::move(stop), &target);
    }
    void Serve(const ScriptedAnswer& answer) { server.SetAnswer(std::string(kPath), answer); }
    // What the one request received carried after "uin=".
    std::string RequestedNumber() const {
        const std::vector<std::string> requests = server.Requests();
        EXPECT_EQ(requests.size(), 1u);
        if (requests.empty()) {
            return "<none>";
        }
        const std::string& head = requests.front();
        const std::size_t from = head.find("uin=") + 4;
        return head.substr(from, head.find(' ', from) - from);
    }

    test::LoopbackHttpServer server;
    std::string prefix = server.Address(std::string(kPath) + "?uin=");
    SharedMatcher matcher;
    PageReadLimits limits;
    RecordingListener window;
};

TEST_F(PlaylistFetchTest, ThreeSongsFillTheListInOrderWithAStatusForEach) {
    Serve(PlaylistOk(PlaylistAnswer(test::ThreeSongs())));
    window.SetRows({{"old", "row"}});

    const FetchOutcome outcome = Fetch(window);

    EXPECT_EQ(RequestedNumber(), "1234567890");
    const std::vector<Text> expectedStatus = {
        Gbk("获取中.."),
        Gbk("稻香 － 周杰伦  地址:http://music.example/1.mp3"),
        Gbk("红豆 － 王菲") + "\x81\x5D" + Gbk("  地址:http://music.example/2.wma?a=1&b=2"),
        Gbk("一路向北 －   地址:http://music.example/3.mp3"),
        Gbk("QQ:1234567890获取完成!!空间音乐总数:3"),
    };
    EXPECT_EQ(window.StatusHistory(), expectedStatus);
    const Rows expectedRows = {
        {Gbk("稻香-周杰伦"), "http://music.example/1.mp3"},
        {Gbk("红豆-王菲") + "\x81\x5D", "http://music.example/2.wma?a=1&b=2"},
        {Gbk("一路向北-"), "http://music.example/3.mp3"},
    };
    EXPECT_EQ(window.Rows(), expectedRows);
    // Each song as it came, name and singer apart, and whose list it is.
    const std::vector<PlaylistSong> songs = {
        {Gbk("稻香"), Gbk("周杰伦"), "http://music.example/1.mp3"},
        {Gbk("红豆"), Gbk("王菲") + "\x81\x5D", "http://music.example/2.wma?a=1&b=2"},
        {Gbk("一路向北"), "", "http://music.example/3.mp3"},
    };
    EXPECT_EQ(window.Songs(), songs);
    EXPECT_EQ(window.Numbers(), std::vector<Text>(3, "1234567890"));

    // The window hears the status, the clearing, each song, the closing status and the
    // source, in that order.
    EXPECT_EQ(window.Calls(),
              (std::vector<std::string>{"StatusChanged", "ListCleared", "SongRead", "SongRead",
                                        "SongRead", "StatusChanged", "Listed"}));
    // And whose list it is, for a save to record.
    const ListSource source{"1234567890", expectedStatus.back(), 3, ""};
    EXPECT_EQ(window.Source(), source);
    // The caller gets the same.
    EXPECT_EQ(outcome.kind, FetchOutcome::Kind::Listed);
    EXPECT_EQ(outcome.songs, songs);
    EXPECT_EQ(outcome.source, source);
}

struct AnswerCase {
    const char* name;
    Text body;
    Rows rows;
    friend void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }
};

class PlaylistAnswerTest : public PlaylistFetchTest,
                           public testing::WithParamInterface<AnswerCase> {};

TEST_P(PlaylistAnswerTest, ReplacesTheListWithTheSongsFound) {
    Serve(PlaylistOk(GetParam().body));
    window.SetRows({{"old", "row"}});

    Fetch(window);

    EXPECT_EQ(window.Rows(), GetParam().rows);
    EXPECT_EQ(window.StatusText(),
              Gbk("QQ:1234567890获取完成!!空间音乐总数:") + std::to_string(GetParam().rows.size()));
}

Text Upper(Text text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

const Text kRecordWithoutTrailingSpace =
    "<xsinger_name><![CDATA[s2 ]]></xsinger_name>\n"
    "<xsong_name><![CDATA[n2]]></xsong_name>\n"
    "<xsong_url><![CDATA[u2 ]]></xsong_url>\n";

INSTANTIATE_TEST_SUITE_P(
    Answers, PlaylistAnswerTest,
    testing::Values(
        AnswerCase{"CrLfLinesMatchNothing", PlaylistAnswer(test::ThreeSongs(), "\r\n"), {}},
        AnswerCase{"CapitalElementNames",
                   Upper(PlaylistAnswer({{"a", "b", "http://x/1"}})),
                   {{"B-A", "HTTP://X/1"}}},
        AnswerCase{
            "SingleSpaceContentIsEmpty", PlaylistAnswer({{"", "name", ""}}), {{"name-", ""}}},
        AnswerCase{"RecordWithoutTrailingSpaceIsSkipped",
                   PlaylistAnswer({{"s1", "n1", "u1"}}) + kRecordWithoutTrailingSpace +
                       PlaylistAnswer({{"s3", "n3", "u3"}}),
                   {{"n1-s1", "u1"}, {"n3-s3", "u3"}}},
        AnswerCase{"NoSongs", PlaylistAnswer({}), {}},
        // Not GBK: taken byte for byte all the same.
        AnswerCase{"Utf8TakenAsBytes",
                   PlaylistAnswer({{"\xE5\x91\xA8", "\xE7\xA8\xBB", "u"}}),
                   {{"\xE7\xA8\xBB-\xE5\x91\xA8", "u"}}},
        // A zero byte is a stray byte: no song after it is lost.
        AnswerCase{"ZeroBytesAreStrayBytes",
                   std::string("\0<?xml?>\0", 9) + PlaylistAnswer({{"s1", "n1", "u1"}}) +
                       std::string(1, '\0') +
                       PlaylistAnswer({{std::string("s\0"
                                                    "2",
                                                    3),
                                        "n2", "u2"}}),
                   {{"n1-s1", "u1"}, {"n2-s?2", "u2"}}}),
    test::CaseName());

TEST_F(PlaylistFetchTest, EmptyAnswerKeepsTheListAndCountsZero) {
    Serve(PlaylistOk(""));
    window.SetRows({{"old", "row"}});

    Fetch(window);

    // Nothing was matched: no song's status passed by and the list was not cleared.
    EXPECT_EQ(window.StatusHistory(),
              (std::vector<Text>{Gbk("获取中.."), Gbk("QQ:1234567890获取完成!!空间音乐总数:0")}));
    EXPECT_EQ(window.Rows(), (Rows{{"old", "row"}}));
}

struct BoxCase {
    const char* name;
    Text boxText;
    std::string requested;
    friend void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }
};

class BoxTextTest : public PlaylistFetchTest, public testing::WithParamInterface<BoxCase> {};

TEST_P(BoxTextTest, SendsTheTrimmedEscapedNumberAndShowsTheBoxAsRead) {
    Serve(PlaylistOk(PlaylistAnswer(test::ThreeSongs())));

    const FetchOutcome outcome = Fetch(window, {}, GetParam().boxText);

    EXPECT_EQ(RequestedNumber(), GetParam().requested);
    EXPECT_EQ(window.StatusText(), "QQ:" + GetParam().boxText + Gbk("获取完成!!空间音乐总数:3"));
    EXPECT_EQ(outcome.source.qqNumber, TrimBothEnds(GetParam().boxText));
}

INSTANTIATE_TEST_SUITE_P(Numbers, BoxTextTest,
                         testing::Values(BoxCase{"Plain", "12345", "12345"},
                                         BoxCase{"SpacesAround", " 12345 ", "12345"},
                                         BoxCase{"FullWidthSpaces",
                                                 "\xA1\xA1"
                                                 "12345\xA1\xA1",
                                                 "12345"},
                                         BoxCase{"Empty", "", ""},
                                         BoxCase{"Negative", "-12", "-12"},
                                         BoxCase{"PastedQuery", "1&x=2 #", "1%26x%3D2%20%23"},
                                         BoxCase{"PastedRequestLine", "1 HTTP/1.1\r\nX: y",
                                                 "1%20HTTP%2F1.1%0D%0AX%3A%20y"},
                                         BoxCase{"Chinese", "\xB5\xBE", "%B5%BE"},
                                         BoxCase{"Unreserved", "aZ0-._~", "aZ0-._~"}),
                         test::CaseName());

struct FailureCase {
    const char* name;
    std::function<ScriptedAnswer()> answer;
    std::string status;  // as read, after "QQ:1234567890"
    FetchFailure failure;
    EndingKind ending;  // of the page read, as the outcome gives it
    bool worthRetrying;
    std::size_t maxBodyBytes = 32u << 20;
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class FetchFailureTest : public PlaylistFetchTest,
                         public testing::WithParamInterface<FailureCase> {};

TEST_P(FetchFailureTest, ReportsTheFailureAndLeavesTheListAlone) {
    limits = {.connectTimeout = 2s,
              .stallTime = 300ms,
              .totalTime = 1s,
              .maxBodyBytes = GetParam().maxBodyBytes};
    Serve(GetParam().answer());
    const ListSource earlier{"54321", Gbk("QQ:54321获取完成!!空间音乐总数:1"), 1, ""};
    window.SetRows({{"old", "row"}}, earlier);

    const FetchOutcome outcome = Fetch(window);

    // Nothing was matched: no song's status passed by (a 500's body holds three).
    EXPECT_EQ(window.StatusHistory(),
              (std::vector<Text>{Gbk("获取中.."), Gbk("QQ:1234567890" + GetParam().status)}));
    EXPECT_EQ(window.Rows(), (Rows{{"old", "row"}}));
    EXPECT_EQ(window.Source(), earlier);  // the rows are still that fetch's
    EXPECT_EQ(outcome.kind, FetchOutcome::Kind::Failed);
    EXPECT_EQ(outcome.failure, GetParam().failure);
    EXPECT_EQ(outcome.ending.kind, GetParam().ending) << EndingKindName(outcome.ending.kind);
    EXPECT_EQ(outcome.worthRetrying, GetParam().worthRetrying);
    EXPECT_TRUE(outcome.songs.empty());
    EXPECT_EQ(outcome.source.qqNumber, "1234567890");
    EXPECT_EQ(outcome.source.statusText, window.StatusText());
}

ScriptedAnswer WithStatus(std::string statusLine, Text body) {
    ScriptedAnswer answer;
    answer.statusLine = std::move(statusLine);
    answer.body = std::move(body);
    return answer;
}

ScriptedAnswer ClosedBeforeAnyByte() {
    ScriptedAnswer answer;
    answer.closeAfter = 0;
    return answer;
}

const Text kThreeSongs = PlaylistAnswer(test::ThreeSongs());
// Where the third song's record begins: the first two are whole before it.
const std::size_t kThirdSong = kThreeSongs.find("<song>", kThreeSongs.find("2.wma"));

// The three songs' answer, its connection closed or stalled after the second song.
ScriptedAnswer ThreeSongsCutAfterTwo(bool stall) {
    ScriptedAnswer answer = PlaylistOk(kThreeSongs);
    (stall ? answer.stallAfter : answer.closeAfter) = answer.HeadSize() + kThirdSong;
    return answer;
}

ScriptedAnswer RawReply(std::string bytes) {
    ScriptedAnswer answer;
    answer.raw = std::move(bytes);
    return answer;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FetchFailureTest,
    testing::Values(
        FailureCase{
            "NotFound", [] { return WithStatus("HTTP/1.0 404 Not Found", "<html>gone</html>"); },
            "获取失败!!服务器返回:404", FetchFailure::Status, EndingKind::HttpStatus, false},
        // A failing status is a failure even when its body holds songs.
        FailureCase{"ServerError", [] { return WithStatus("HTTP/1.0 500 Oops", kThreeSongs); },
                    "获取失败!!服务器返回:500", FetchFailure::Status, EndingKind::HttpStatus, true},
        FailureCase{"NoStatusLine", ClosedBeforeAnyByte, "获取失败!!无法连接服务器",
                    FetchFailure::NoAnswer, EndingKind::Cut, true},
        // Songs that arrived whole before the cut are not listed as if they were all.
        FailureCase{"ClosedBeforeTheDeclaredLength", [] { return ThreeSongsCutAfterTwo(false); },
                    "获取失败!!回答不完整", FetchFailure::Incomplete, EndingKind::Cut, true},
        FailureCase{"Stalled", [] { return ThreeSongsCutAfterTwo(true); }, "获取失败!!回答不完整",
                    FetchFailure::Incomplete, EndingKind::Stalled, true},
        FailureCase{"TotalTimeRanOut",
                    [] {
                        ScriptedAnswer answer = PlaylistOk(kThreeSongs);
                        answer.chunkBytes = 1;
                        answer.chunkDelay = 20ms;
                        return answer;
                    },
                    "获取失败!!回答不完整", FetchFailure::Incomplete, EndingKind::TimedOut, true},
        // Asked again, the answer is as large again.
        FailureCase{"BodyCap", [] { return PlaylistOk(kThreeSongs); }, "获取失败!!回答不完整",
                    FetchFailure::Incomplete, EndingKind::TooLarge, false, kThirdSong},
        // Named as a loop, not as the status of the last redirect.
        FailureCase{"RedirectLoop", [] { return test::Redirect(302, std::string(kPath)); },
                    "获取失败!!服务器返回:302", FetchFailure::Status, EndingKind::TooManyRedirects,
                    false},
        // Whole as HTTP, cut short as a playlist: no songs are listed as if they were all.
        FailureCase{
            "PlaylistWithoutItsClosingTag",
            [] { return PlaylistOk(kThreeSongs.substr(0, kThreeSongs.find("</playlist>"))); },
            "获取失败!!回答不完整", FetchFailure::PlaylistCutShort, EndingKind::Whole, true},
        FailureCase{
            "SongAfterTheClosingTag",
            [] {
                return PlaylistOk(PlaylistAnswer({}) + test::PlaylistRecord({"s", "n", "u"}));
            },
            "获取失败!!回答不完整", FetchFailure::PlaylistCutShort, EndingKind::Whole, true},
        FailureCase{"SongsWithoutAPlaylist",
                    [] {
                        return PlaylistOk(test::PlaylistRecord({"s", "n", "u"}));
                    },
                    "获取失败!!回答不完整", FetchFailure::PlaylistCutShort, EndingKind::Whole,
                    true},
        FailureCase{"EmptyPlaylistWithoutItsClosingTag",
                    [] {
                        const Text empty = PlaylistAnswer({});
                        return PlaylistOk(empty.substr(0, empty.find("</playlist>")));
                    },
                    "获取失败!!回答不完整", FetchFailure::PlaylistCutShort, EndingKind::Whole,
                    true},
        // Bytes that are no HTTP at all, though they look like a record's line (from the
        // fetch fuzz target): they will be no HTTP when asked again.
        FailureCase{"NotHttp", [] { return RawReply("ng_url><![CDATA["); },
                    "获取失败!!无法连接服务器", FetchFailure::NoAnswer, EndingKind::NotHttp,
                    false}),
    test::CaseName());

// Answers in which no song is found: only a playlist (a user without songs) clears the
// list; anything else is not taken for one.
struct NoSongCase {
    const char* name;
    Text body;
    bool isPlaylist;
    friend void PrintTo(const NoSongCase& c, std::ostream* os) { *os << c.name; }
};

class NoSongTest : public PlaylistFetchTest, public testing::WithParamInterface<NoSongCase> {};

TEST_P(NoSongTest, ClearsTheListOnlyForAPlaylist) {
    Serve(PlaylistOk(GetParam().body));
    window.SetRows({{"old", "row"}});

    const FetchOutcome outcome = Fetch(window);

    if (GetParam().isPlaylist) {
        EXPECT_EQ(window.StatusText(), Gbk("QQ:1234567890获取完成!!空间音乐总数:0"));
        EXPECT_EQ(window.Rows(), Rows{});
        EXPECT_EQ(outcome.kind, FetchOutcome::Kind::Listed);
    } else {
        EXPECT_EQ(window.StatusText(), Gbk("QQ:1234567890获取失败!!无法识别的回答"));
        EXPECT_EQ(window.Rows(), (Rows{{"old", "row"}}));
        EXPECT_EQ(outcome.kind, FetchOutcome::Kind::Failed);
        EXPECT_EQ(outcome.failure, FetchFailure::NotAPlaylist);
        EXPECT_FALSE(outcome.worthRetrying);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, NoSongTest,
    testing::Values(
        NoSongCase{"PlaylistWithoutSongs", PlaylistAnswer({}), true},
        NoSongCase{"RecordsThatDoNotFit", PlaylistAnswer(test::ThreeSongs(), "\r\n"), true},
        NoSongCase{"PlaylistMarkInCapitals", "<PlayList>\n</PlayList>\n", true},
        NoSongCase{"MarkAfterChineseText", Gbk("歌单<xmusicnum><![CDATA[0 ]]></xmusicnum>"), true},
        NoSongCase{"SongCountOnly", "<qqmusic><XMUSICNUM><![CDATA[0 ]]></XMUSICNUM></qqmusic>",
                   true},
        NoSongCase{"LoginPage",
                   Gbk("<html><head><title>登录</title></head><body>请先登录</body></html>"),
                   false},
        NoSongCase{"ErrorServedAsSuccess", "{\"code\":-1,\"msg\":\"system busy\"}", false},
        NoSongCase{"ChangedFormat", "<qqmusic><songs><item name=\"x\"/></songs></qqmusic>", false},
        NoSongCase{"SongCountWithoutItsTag", "xmusicnum playlist", false}),
    test::CaseName());

TEST_F(PlaylistFetchTest, RefusedConnectionIsAFailureNotAnEmptyList) {
    const test::RefusingPort refusing;
    prefix = "http://127.0.0.1:" + std::to_string(refusing.Port()) + std::string(kPath) + "?uin=";
    window.SetRows({{"old", "row"}});

    const FetchOutcome outcome = Fetch(window);

    EXPECT_EQ(outcome.failure, FetchFailure::NoAnswer);
    EXPECT_EQ(outcome.ending.kind, EndingKind::NoConnection);
    EXPECT_THAT(outcome.ending.detail, HasSubstr("Failed to connect"));
    EXPECT_TRUE(outcome.worthRetrying);
    EXPECT_EQ(window.StatusText(), Gbk("QQ:1234567890获取失败!!无法连接服务器"));
    EXPECT_EQ(window.Rows(), (Rows{{"old", "row"}}));
}

// Two songs arrive whole, the third never does: listing two would look like a whole list.
TEST_F(PlaylistFetchTest, BodyCutShortKeepsTheListAndSaysSo) {
    Serve(ThreeSongsCutAfterTwo(false));
    window.SetRows({{"old", "row"}});

    Fetch(window);

    EXPECT_EQ(window.Rows(), (Rows{{"old", "row"}}));
    EXPECT_EQ(window.StatusHistory(),
              (std::vector<Text>{Gbk("获取中.."), Gbk("QQ:1234567890获取失败!!回答不完整")}));
}

// The connection stays open after the whole answer: the list is filled about a second
// later (the stall limit here is far longer), not when the server lets go.
TEST_F(PlaylistFetchTest, ServerHoldingTheConnectionOpenAfterAWholeAnswer) {
    limits.stallTime = 8s;
    ScriptedAnswer answer = PlaylistOk(kThreeSongs);
    answer.stallAfter = answer.Reply().size();
    Serve(answer);

    const FetchOutcome outcome = Fetch(window);

    EXPECT_EQ(outcome.kind, FetchOutcome::Kind::Listed);
    EXPECT_EQ(window.Rows().size(), 3u);
    EXPECT_EQ(window.StatusText(), Gbk("QQ:1234567890获取完成!!空间音乐总数:3"));
}

// The count the answer declares beside the songs read: the window's text stays as it is,
// the outcome says what it does not.
struct DeclaredCase {
    const char* name;
    Text body;
    std::int32_t read;
    std::optional<std::int64_t> declared;
    std::string note;  // what the list's source notes for a saved file
    friend void PrintTo(const DeclaredCase& c, std::ostream* os) { *os << c.name; }
};

class DeclaredSongsTest : public PlaylistFetchTest,
                          public testing::WithParamInterface<DeclaredCase> {};

TEST_P(DeclaredSongsTest, OutcomeSaysWhatTheAnswerDeclared) {
    Serve(PlaylistOk(GetParam().body));

    const FetchOutcome outcome = Fetch(window);

    EXPECT_EQ(outcome.kind, FetchOutcome::Kind::Listed);
    EXPECT_EQ(outcome.songs.size(), static_cast<std::size_t>(GetParam().read));
    EXPECT_EQ(outcome.failure, FetchFailure::None);
    EXPECT_EQ(window.StatusText(),
              Gbk("QQ:1234567890获取完成!!空间音乐总数:") + std::to_string(GetParam().read));
    const ListSource source{"1234567890", window.StatusText(), GetParam().declared,
                            GetParam().note};
    EXPECT_EQ(outcome.source, source);
    EXPECT_EQ(window.Source(), source);
}

// The three songs' answer with the second record's singer line ended by CRLF, which the
// pattern passes over.
Text WithSecondSongPassedOver() {
    Text body = kThreeSongs;
    const std::size_t second = body.find("</xsinger_name>\n", body.find("</song>"));
    return body.replace(second, 16, "</xsinger_name>\r\n");
}

Text WithDeclaredCount(std::string_view element) {
    Text body = kThreeSongs;
    const std::size_t from = body.find("<xmusicnum>");
    const std::size_t to = body.find("</xmusicnum>") + 12;
    return body.replace(from, to - from, element);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, DeclaredSongsTest,
    testing::Values(
        DeclaredCase{"AsDeclared", kThreeSongs, 3, 3, ""},
        DeclaredCase{"OnePassedOver", WithSecondSongPassedOver(), 2, 3, "declared 3, read 2"},
        DeclaredCase{"PlainNumber", WithDeclaredCount("<xmusicnum>50</xmusicnum>"), 3, 50,
                     "declared 50, read 3"},
        DeclaredCase{"NoNumber", WithDeclaredCount("<xmusicnum><![CDATA[ ]]></xmusicnum>"), 3,
                     std::nullopt, ""},
        DeclaredCase{"NumberTooLong", WithDeclaredCount("<xmusicnum>12345678901</xmusicnum>"), 3,
                     std::nullopt, ""},
        DeclaredCase{"NoCount", WithDeclaredCount(""), 3, std::nullopt, ""}),
    test::CaseName());

// The redirect's length (0) has arrived long before its target answers.
TEST_F(PlaylistFetchTest, RedirectToASlowServerIsFollowedToItsSongs) {
    ScriptedAnswer moved = test::Redirect(302, server.Address("/slow"));
    moved.body.clear();
    Serve(moved);
    ScriptedAnswer slow = PlaylistOk(kThreeSongs);
    slow.replyDelay = 1500ms;
    server.SetAnswer("/slow", slow);

    const FetchOutcome outcome = Fetch(window);

    EXPECT_EQ(outcome.kind, FetchOutcome::Kind::Listed);
    EXPECT_EQ(window.Rows().size(), 3u);
    EXPECT_EQ(window.StatusText(), Gbk("QQ:1234567890获取完成!!空间音乐总数:3"));
}

// A redirect whose server holds the connection open once its declared length has arrived
// is followed at once: the read neither ends on the redirect after the quiet time nor
// waits for the close.
TEST_F(PlaylistFetchTest, RedirectHeldOpenIsFollowedToItsSongs) {
    server.SetAnswer("/moved", PlaylistOk(kThreeSongs));
    for (const std::string body : {"", "moved"}) {
        SCOPED_TRACE(testing::Message() << "body \"" << body << "\"");
        ScriptedAnswer heldOpen = test::Redirect(302, server.Address("/moved"));
        heldOpen.body = body;
        heldOpen.stallAfter = heldOpen.Reply().size();
        Serve(heldOpen);
        window.SetRows({{"old", "row"}});
        const std::size_t before = server.Requests().size();

        const FetchOutcome outcome = Fetch(window);

        EXPECT_EQ(outcome.kind, FetchOutcome::Kind::Listed);
        EXPECT_EQ(window.Rows().size(), 3u);
        EXPECT_EQ(window.StatusText(), Gbk("QQ:1234567890获取完成!!空间音乐总数:3"));
        EXPECT_EQ(server.Requests().size(), before + 2);
    }
}

// The service escapes characters in names; the address is used as it came.
TEST_F(PlaylistFetchTest, NamesAreReadWithTheirCharacterReferences) {
    Serve(PlaylistOk(PlaylistAnswer({
        {"Peter&amp;Paul", "The&#32;Rose", "http://music.example/r.mp3?a=1&amp;b=&#50;"},
        {"&#x5468;&#26480;&#20262;", "There You&#39;ll Be", "http://music.example/y.mp3"},
        {"&#x1F600;&nbsp;", "&lt;&gt;&quot;&apos;", "u"},
    })));

    Fetch(window);

    const Rows expectedRows = {
        {"The Rose-Peter&Paul", "http://music.example/r.mp3?a=1&amp;b=&#50;"},
        {Gbk("There You'll Be-周杰伦"), "http://music.example/y.mp3"},
        {"<>\"'-&#x1F600;&nbsp;", "u"},
    };
    EXPECT_EQ(window.Rows(), expectedRows);
    const std::vector<Text> history = window.StatusHistory();
    ASSERT_EQ(history.size(), 5u);
    EXPECT_EQ(history[1],
              Gbk("The Rose － Peter&Paul  地址:http://music.example/r.mp3?a=1&amp;b=&#50;"));
    EXPECT_EQ(history[2], Gbk("There You'll Be － 周杰伦  地址:http://music.example/y.mp3"));
    EXPECT_EQ(history[3], Gbk("<>\"' － &#x1F600;&nbsp;  地址:u"));
}

TEST_F(PlaylistFetchTest, AnswerTheMatcherCannotFinishInTimeIsIncomplete) {
    Serve(PlaylistOk(PlaylistAnswer(test::ThreeSongs())));
    window.SetRows({{"old", "row"}});
    matcher.matcher.SetTimeLimit(std::chrono::milliseconds(0));

    const FetchOutcome outcome = Fetch(window);

    EXPECT_EQ(outcome.kind, FetchOutcome::Kind::Failed);
    EXPECT_EQ(outcome.failure, FetchFailure::MatchingTooLong);
    EXPECT_FALSE(outcome.worthRetrying);
    EXPECT_EQ(window.StatusText(), Gbk("QQ:1234567890获取失败!!回答不完整"));
    EXPECT_EQ(window.Rows(), (Rows{{"old", "row"}}));
}

TEST_F(PlaylistFetchTest, CancelledWhileWaitingForTheServerWritesNothingMore) {
    ScriptedAnswer stalled = PlaylistOk(PlaylistAnswer(test::ThreeSongs()));
    stalled.stallAfter = 0;
    Serve(stalled);
    std::stop_source stop;

    std::thread worker([&] { Fetch(window, stop.get_token()); });
    ASSERT_TRUE(server.WaitForRequests(1, std::chrono::seconds(10)));
    const std::size_t callsBefore = window.Calls().size();
    stop.request_stop();
    worker.join();

    EXPECT_EQ(window.Calls().size(), callsBefore);
    EXPECT_EQ(window.StatusText(), Gbk("获取中.."));
}

TEST_F(PlaylistFetchTest, CancelledMidListWritesNothingMore) {
    Serve(PlaylistOk(PlaylistAnswer(test::ThreeSongs())));
    std::stop_source stop;
    int insertedRows = 0;
    window.BeforeEachCall([&](const std::string& call) {
        if (call == "SongRead" && ++insertedRows == 2) {
            stop.request_stop();  // a new press, just as this call is being made
        }
    });

    const FetchOutcome outcome = Fetch(window, stop.get_token());

    // The call in flight at the press still lands here (the program's window drops it);
    // nothing after it is made, and the caller hears it was cancelled.
    EXPECT_EQ(window.Calls().back(), "SongRead");
    EXPECT_EQ(window.Rows().size(), 2u);
    EXPECT_EQ(outcome.kind, FetchOutcome::Kind::Cancelled);
}

TEST_F(PlaylistFetchTest, TwoFetchesAtOnceEachGetTheirOwnSongs) {
    server.SetAnswer(std::string(kPath) + "?uin=1", PlaylistOk(PlaylistAnswer(test::ThreeSongs())));
    server.SetAnswer(std::string(kPath) + "?uin=2", PlaylistOk(PlaylistAnswer({{"s", "n", "u"}})));
    RecordingListener first;
    RecordingListener second;

    std::thread a([&] { Fetch(first, {}, "1"); });
    std::thread b([&] { Fetch(second, {}, "2"); });
    a.join();
    b.join();

    EXPECT_EQ(first.Rows().size(), 3u);
    EXPECT_EQ(second.Rows(), (Rows{{"n-s", "u"}}));
}

TEST_F(PlaylistFetchTest, TenThousandSongsArriveInOrder) {
    std::vector<Song> songs;
    for (int i = 0; i < 10'000; ++i) {
        const std::string n = std::to_string(i);
        songs.push_back({"singer" + n, "\xB8\xE8" + n, "http://music.example/" + n + ".mp3"});
    }
    Serve(PlaylistOk(PlaylistAnswer(songs)));

    Fetch(window);

    const Rows rows = window.Rows();
    ASSERT_EQ(rows.size(), songs.size());
    for (std::size_t i = 0; i < songs.size(); ++i) {
        ASSERT_EQ(rows[i][0], songs[i].name + "-" + songs[i].singer) << i;
        ASSERT_EQ(rows[i][1], songs[i].address) << i;
    }
    EXPECT_EQ(window.StatusText(), Gbk("QQ:1234567890获取完成!!空间音乐总数:10000"));
}

}  // namespace
}  // namespace kavuro
