/*
 * Tests DownloadSong and DownloadSongWithRetries against a loopback HTTP server whose answer for
 * each path the test scripts, then checks what is left in a temporary download folder. Before each
 * test the fixture opens a DownloadFolder on a fresh folder, and its helpers build a new
 * DownloadRecord for every call. Between calls in one test, state is therefore carried only by
 * files in the folder: the saved song, the ".part" file, its ".part.resume" record and the
 * download record. Song builds a whole answer that carries an ETag, and PartOf builds a 206 range
 * answer. Results are judged through SongSaved's kind, file name, ending, tries and error fields.
 */
#include "songs/song_download.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stop_token>
#include <string>
#include <thread>

#include "songs/part_resume.h"
#include "songs/song_file_name.h"
#include "songs/song_link_check.h"
#include "support/loopback_http_server.h"
#include "support/song_bytes.h"
#include "support/temp_folder.h"

namespace kavuro {
namespace {

using test::LoopbackHttpServer;
using test::ScriptedAnswer;
using test::TempFolder;
using testing::HasSubstr;

// Name and singer passed to every download unless a case gives its own.
constexpr char kName[] = "夜曲-周杰伦";
// Expected file for kName at position 1: the position padded to three digits (as "012" for 12
// further down), a space, the name, then the extension the bytes choose.
constexpr char kSaved[] = "001 夜曲-周杰伦.mp3";

// Gives MP3-shaped bytes of an exact size. The extension tests rely on such bytes being saved as
// ".mp3".
std::string SongBytes(std::size_t size) {
    return test::Mp3Bytes(size);
}

// ETag that every scripted answer carries. Resume requests are expected to send it back in
// If-Range, and the hand-written resume records use it too, so cases differ only in address, size
// or answer.
constexpr char kTag[] = "\"v1\"";

// A song as a server that keeps versions serves it: with its ETag.
ScriptedAnswer Song(const std::string& body, std::string type = "audio/mpeg") {
    // The status line keeps ScriptedAnswer's default, which the dead-song cases expect back as
    // status 200. Only the type and ETag are set, so a case can claim any type while the bytes
    // stay the same.
    ScriptedAnswer answer;
    answer.fields = {"Content-Type: " + type, std::string("ETag: ") + kTag};
    answer.body = body;
    return answer;
}

// The rest of body from start, as a server that takes ranges answers it.
ScriptedAnswer PartOf(const std::string& body, std::size_t start, std::size_t declaredTotal = 0) {
    ScriptedAnswer answer;
    answer.statusLine = "HTTP/1.0 206 Partial Content";
    // For a 20'000-byte body from 500 this reads "bytes 500-19999/20000". A nonzero declaredTotal
    // replaces only the total, so PartOf(body, 1'000, 30'000) claims a song longer than anything
    // it sends.
    answer.fields = {"Content-Type: audio/mpeg", std::string("ETag: ") + kTag,
                     "Content-Range: bytes " + std::to_string(start) + "-" +
                         std::to_string(body.size() - 1) + "/" +
                         std::to_string(declaredTotal > 0 ? declaredTotal : body.size())};
    // Only the bytes from start onward go out, matching the range just declared.
    answer.body = body.substr(start);
    return answer;
}

// Fixture shared by every test. Members are built in order, so the server and temp folder exist
// before SetUp opens the folder.
class SongDownload : public testing::Test {
protected:
    // Open returns a falsy value on success. Every helper assumes downloads_ is bound to folder_.
    void SetUp() override { ASSERT_FALSE(downloads_.Open(folder_.Path())); }

    // Position 1 gives the "001 " prefix. A fresh record per call means any memory across runs
    // must come from files in the folder, which is exactly what the skip and resume tests look at.
    SongSaved DownloadAt(const std::string& address, std::size_t position = 1,
                         const std::string& name = kName, std::stop_token stop = {},
                         const KeptBytes& onBytes = {}) {
        DownloadRecord record(downloads_);
        return DownloadSong({.position = position, .nameAndSinger = name, .address = address},
                            downloads_, record, settings_, stop, onBytes);
    }
    // Download from a path on the loopback server, at position 1 with kName.
    SongSaved Download(const std::string& target, std::stop_token stop = {},
                       const KeptBytes& onBytes = {}) {
        return DownloadAt(server_.Address(target), 1, kName, stop, onBytes);
    }
    // Uses the retry loop, whose number of attempts comes back in saved.tries. No byte callback is
    // passed here.
    SongSaved DownloadWithRetries(const std::string& address, const RetryPolicy& retries,
                                  std::stop_token stop = {}) {
        DownloadRecord record(downloads_);
        return DownloadSongWithRetries({.position = 1, .nameAndSinger = kName, .address = address},
                                       downloads_, record, settings_, retries, stop);
    }
    // Resolves a name inside the test folder through FileInFolder. Every file check below uses it.
    std::filesystem::path In(const std::string& name) const {
        return FileInFolder(folder_.Path(), name);
    }
    std::string Read(const std::string& name) const { return test::ReadWholeFile(In(name)); }
    // Empty when nothing was asked, so a HasSubstr check fails rather than reading past an empty
    // list.
    std::string LastRequest() const {
        const auto requests = server_.Requests();
        return requests.empty() ? std::string() : requests.back();
    }

    // Any path the test has not scripted answers 404 "gone".
    LoopbackHttpServer server_{test::Status(404, "gone")};
    TempFolder folder_;
    DownloadFolder downloads_;
    // Default settings. Individual tests lower budgetBytes, minimumBytesPerSecond or slowTime
    // before downloading.
    DownloadSettings settings_;
};

TEST_F(SongDownload, SavesThroughAPartFileAndSkipsItNextTime) {
    const std::string body = SongBytes(300'000);
    server_.SetAnswer("/song.mp3", Song(body));
    // Sums what the byte callback reports. It must equal the body size, so each byte is reported
    // exactly once.
    std::uint64_t counted = 0;
    const SongSaved saved = Download(
        "/song.mp3", {}, [&](std::int64_t n) { counted += static_cast<std::uint64_t>(n); });
    ASSERT_EQ(saved.kind, SongSaved::Kind::Saved) << EndingKindName(saved.ending.kind);
    EXPECT_EQ(saved.fileName, kSaved);
    EXPECT_EQ(Read(kSaved), body);
    EXPECT_EQ(counted, body.size());
    // The part is renamed or removed once the song is whole; none is left beside the saved file.
    EXPECT_FALSE(std::filesystem::exists(In("001 夜曲-周杰伦.part")));

    // Request count before the second run. It stays unchanged, which proves the skip asked the
    // server nothing.
    const std::size_t asked = server_.Requests().size();
    const SongSaved again = Download("/song.mp3");
    EXPECT_EQ(again.kind, SongSaved::Kind::Skipped);
    EXPECT_EQ(again.fileName, kSaved);
    EXPECT_EQ(server_.Requests().size(), asked);
}

TEST_F(SongDownload, ResumesACutSongWithARange) {
    const std::string body = SongBytes(100'000);
    ScriptedAnswer cut = Song(body);
    // closeAfter counts head and body bytes together. Adding HeadSize() drops the connection after
    // exactly 40'000 body bytes, which the part is then expected to hold.
    cut.closeAfter = cut.HeadSize() + 40'000;
    server_.SetAnswer("/song.mp3", cut);
    const SongSaved first = Download("/song.mp3");
    ASSERT_EQ(first.kind, SongSaved::Kind::Failed);
    // A transfer cut midway counts as Failed but worth another try, and it keeps its part.
    EXPECT_TRUE(first.WorthRetrying());
    EXPECT_EQ(std::filesystem::file_size(In("001 夜曲-周杰伦.part")), 40'000u);

    // Part plus this 206 answer from byte 40'000 make up the whole body.
    server_.SetAnswer("/song.mp3", PartOf(body, 40'000));
    const SongSaved second = Download("/song.mp3");
    ASSERT_EQ(second.kind, SongSaved::Kind::Saved) << EndingKindName(second.ending.kind);
    // The range is open-ended and starts at the part's size.
    EXPECT_THAT(LastRequest(), HasSubstr("Range: bytes=40000-\r\n"));
    // The ETag from the first answer is sent back, so a changed song would come whole instead of
    // being glued on.
    EXPECT_THAT(LastRequest(), HasSubstr(std::string("If-Range: ") + kTag + "\r\n"));
    // The resume record beside the part is removed once the song is saved.
    EXPECT_FALSE(std::filesystem::exists(In("001 夜曲-周杰伦.part.resume")));
    EXPECT_EQ(Read(kSaved), body);
}

TEST_F(SongDownload, AStoppedSongResumesOnTheNextRun) {
    const std::string body = SongBytes(50'000);
    ScriptedAnswer slow = Song(body);
    // Five 10'000-byte chunks 300 ms apart leave the download time to notice the stop between
    // chunks.
    slow.chunkBytes = 10'000;
    slow.chunkDelay = std::chrono::milliseconds(300);
    server_.SetAnswer("/song.mp3", slow);
    std::stop_source stop;
    const SongSaved stopped =
        Download("/song.mp3", stop.get_token(), [&](std::int64_t) { stop.request_stop(); });
    ASSERT_EQ(stopped.kind, SongSaved::Kind::Stopped);
    // How much reached the part depends on timing. Only 0 < kept < size is asserted, and the range
    // answer is built from whatever was kept.
    const std::uintmax_t kept = std::filesystem::file_size(In("001 夜曲-周杰伦.part"));
    ASSERT_GT(kept, 0u);
    ASSERT_LT(kept, body.size());

    server_.SetAnswer("/song.mp3", PartOf(body, kept));
    const SongSaved resumed = Download("/song.mp3");
    ASSERT_EQ(resumed.kind, SongSaved::Kind::Saved) << EndingKindName(resumed.ending.kind);
    EXPECT_THAT(LastRequest(), HasSubstr("Range: bytes=" + std::to_string(kept) + "-\r\n"));
    EXPECT_EQ(Read(kSaved), body);
}

// A part is only ever continued from the address and the very body that started it: a
// part without its resume record, one of another address, a server that ignores the
// range, one whose range does not start where the part ends or does not reach the
// declared end, and one whose song changed meanwhile (a new ETag answers If-Range with
// the whole song) all give the song from the start; the stale part is never glued to it.
TEST_F(SongDownload, APartIsResumedOnlyFromTheBodyThatStartedIt) {
    const std::string body = SongBytes(20'000);
    // A 1'000-byte part whose last 500 bytes are 'x'. Anything glued onto it could never equal
    // body, so a correct result proves it was dropped.
    const std::string stale = SongBytes(1'000).replace(500, 500, 500, 'x');
    // Writes a resume record with PartResumeText, letting each case vary only the address or the
    // size.
    const auto resumeRecord = [&](const std::string& address, std::size_t size) {
        return PartResumeText({.address = address, .validator = kTag, .size = size});
    };
    struct Case {
        const char* what;
        std::string resume;  // beside the part; none when empty
        ScriptedAnswer answer;
        // Whether the first request of the run should carry a Range header.
        bool rangeAsked;
    };
    const std::string address = server_.Address("/song.mp3");
    // The first three cases never ask for a range: no record, a record for /other.mp3, and a
    // record cut to 40 characters. The next two ask but get a whole 200. The last two get a 206
    // that either starts at 500, while the part ends at 1'000, or declares a 30'000 total against
    // a 20'000-byte body.
    const Case cases[] = {
        {"no resume record", "", Song(body), false},
        {"another address's part", resumeRecord(server_.Address("/other.mp3"), 20'000), Song(body),
         false},
        {"a torn resume record", resumeRecord(address, 20'000).substr(0, 40), Song(body), false},
        {"the range ignored", resumeRecord(address, 20'000), Song(body), true},
        {"the song changed", resumeRecord(address, 30'000), Song(body), true},
        {"a range from elsewhere", resumeRecord(address, 20'000), PartOf(body, 500), true},
        {"a range short of the end", resumeRecord(address, 20'000), PartOf(body, 1'000, 30'000),
         true},
    };
    for (const Case& c : cases) {
        // Each case starts with no saved song and no download record, so nothing can be skipped.
        std::filesystem::remove(In(kSaved));
        std::filesystem::remove(folder_.Path() / std::string(kDownloadRecordName));
        // The temporary stream closes at the end of the statement, so the stale part is on disk
        // before the download starts.
        std::ofstream(In("001 夜曲-周杰伦.part"), std::ios::binary) << stale;
        if (!c.resume.empty()) {
            std::ofstream(In("001 夜曲-周杰伦.part.resume"), std::ios::binary) << c.resume;
        }
        // A range that does not fit makes the song come again, whole.
        ScriptedAnswer answer = c.answer;
        answer.withoutRange = std::make_shared<ScriptedAnswer>(Song(body));
        server_.SetAnswer("/song.mp3", answer);
        // Marks where this case's requests begin in the server's cumulative log.
        const std::size_t asked = server_.Requests().size();
        const SongSaved saved = Download("/song.mp3");
        ASSERT_EQ(saved.kind, SongSaved::Kind::Saved)
            << c.what << ": " << EndingKindName(saved.ending.kind);
        EXPECT_EQ(Read(kSaved), body) << c.what;
        const std::vector<std::string> requests = server_.Requests();
        ASSERT_GT(requests.size(), asked) << c.what;
        // Only the first request of the case is checked for a Range header.
        EXPECT_EQ(requests[asked].find("Range:") != std::string::npos, c.rangeAsked) << c.what;
        // A range that does not fit is asked again, whole.
        if (requests.size() > asked + 1) {
            EXPECT_THAT(requests.back(), testing::Not(HasSubstr("Range:"))) << c.what;
        }
        // A 206 answer costs two requests: the range is refused, then the whole song is fetched. A
        // whole 200 is used as it comes. So "a range from elsewhere" expects 2 and "the range
        // ignored" expects 1.
        EXPECT_EQ(requests.size() - asked,
                  c.answer.statusLine.find("206") != std::string::npos ? 2u : 1u)
            << c.what;
    }
}

// A 206 to a request that asked for no range is never taken as the song.
TEST_F(SongDownload, ARangeNobodyAskedForIsNoSong) {
    // With no part and no resume record in the folder the request carries no Range, yet this path
    // answers 206.
    server_.SetAnswer("/other.mp3", PartOf(SongBytes(20'000), 500));
    const SongSaved misfit = Download("/other.mp3");
    EXPECT_EQ(misfit.kind, SongSaved::Kind::Failed);
    // A misfit answer leaves neither a part nor a song behind.
    EXPECT_FALSE(std::filesystem::exists(In("001 夜曲-周杰伦.part")));
    EXPECT_FALSE(std::filesystem::exists(In(kSaved)));
}

TEST_F(SongDownload, DeadSongsAreNeverSaved) {
    struct Case {
        const char* what;
        ScriptedAnswer answer;
        // Status expected back in saved.status. It is 200 for bodies that arrived but are not
        // songs.
        long status;
    };
    // Only the first case fails on its status. The others are 200 answers rejected for their
    // bytes, including an empty body and a page with leading whitespace sent as
    // application/octet-stream.
    const Case cases[] = {
        {"404", test::Status(404, "not here"), 404},
        {"html login page", Song("<html><body>login</body></html>", "text/html; charset=utf-8"),
         200},
        {"page without a type",
         Song("\n  <!DOCTYPE html><html></html>", "application/octet-stream"), 200},
        {"plain text", Song("error: gone", "text/plain"), 200},
        {"empty", Song(""), 200},
        {"a program served as a song",
         Song(std::string("MZ\x90\0\3\0\0\0", 8) + std::string(600, '\0')), 200},
        {"a script", Song("#!/bin/sh\nrm -rf ~\n"), 200},
        {"an archive", Song(std::string("PK\x03\x04", 4) + std::string(100, 'z')), 200},
    };
    for (const Case& c : cases) {
        server_.SetAnswer("/dead.mp3", c.answer);
        const SongSaved saved = Download("/dead.mp3");
        EXPECT_EQ(saved.kind, SongSaved::Kind::Dead) << c.what;
        EXPECT_EQ(saved.status, c.status) << c.what;
        EXPECT_FALSE(saved.WorthRetrying()) << c.what;
        // notASong is set exactly when a 200 body was judged. A plain 404 carries no verdict.
        EXPECT_EQ(saved.notASong.has_value(), c.status == 200) << c.what;
        // Nothing of it stays: not under a song's name, not as a part.
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
            // Names starting ".kavuro-" are the folder's own files, such as the lock and the
            // record, and may remain.
            if (!entry.path().filename().string().starts_with(".kavuro-")) {
                left.push_back(entry.path().filename().string());
            }
        }
        EXPECT_THAT(left, testing::IsEmpty()) << c.what;
    }
}

// What the bytes are names the file: the address and the content type only choose
// between equal names of one format, and never give a runnable one.
TEST_F(SongDownload, TheBytesChooseTheExtension) {
    // The explicit length of 32 keeps the embedded zero bytes that a plain C string would stop at.
    const std::string mp4 = std::string(
                                "\0\0\0\x20"
                                "ftypM4A \0\0\0\0M4A mp42isomiso2",
                                32) +
                            std::string(4'000, 'a');
    struct Case {
        const char* target;
        std::string body;
        std::string type;
        const char* saved;
    };
    // In each row the bytes win over the path and the type. MP3 bytes become ".mp3" even at /a.exe
    // or typed audio/mp4. The mp4 bytes become ".m4a" unless the type is video/mp4, which picks
    // ".mp4"; the type only chooses between those two.
    const Case cases[] = {
        {"/a.exe", SongBytes(3'000), "application/x-msdownload", "001 夜曲-周杰伦.mp3"},
        {"/b.bat", mp4, "audio/mpeg", "002 夜曲-周杰伦.m4a"},
        {"/c.mp4", mp4, "video/mp4", "003 夜曲-周杰伦.mp4"},
        {"/d.m4a", SongBytes(3'000), "audio/mp4", "004 夜曲-周杰伦.mp3"},
        {"/e", mp4, "audio/x-m4a", "005 夜曲-周杰伦.m4a"},
        {"/f.desktop", SongBytes(3'000), "audio/mpeg", "006 夜曲-周杰伦.mp3"},
    };
    // Positions 1 to 6 give every song its own prefix, so no case collides with an earlier file.
    std::size_t position = 0;
    for (const Case& c : cases) {
        server_.SetAnswer(c.target, Song(c.body, c.type));
        const SongSaved saved = DownloadAt(server_.Address(c.target), ++position);
        ASSERT_EQ(saved.kind, SongSaved::Kind::Saved)
            << c.target << ": " << EndingKindName(saved.ending.kind);
        EXPECT_EQ(saved.fileName, c.saved) << c.target;
        EXPECT_EQ(Read(c.saved), c.body) << c.target;
    }
}

// A page sent a byte at a time is a page still.
TEST_F(SongDownload, APageInPiecesIsNoSong) {
    ScriptedAnswer page = Song("<html><body>" + std::string(3'000, 'p') + "</body></html>");
    // The page is sent one byte per chunk, so the verdict cannot depend on how much of the page a
    // single chunk delivers.
    page.chunkBytes = 1;
    server_.SetAnswer("/page.mp3", page);
    const SongSaved saved = Download("/page.mp3");
    EXPECT_EQ(saved.kind, SongSaved::Kind::Dead);
    EXPECT_EQ(saved.notASong, NotAudioKind::PageOrText);
}

TEST_F(SongDownload, ServerTroubleIsWorthAnotherTry) {
    ScriptedAnswer busy = test::Status(503, "busy");
    // Retry-After in seconds comes back in ending.retryAfter, as 7 s here.
    busy.fields = {"Retry-After: 7"};
    server_.SetAnswer("/song.mp3", busy);
    const SongSaved saved = Download("/song.mp3");
    EXPECT_EQ(saved.kind, SongSaved::Kind::Failed);
    EXPECT_TRUE(saved.WorthRetrying());
    EXPECT_EQ(saved.ending.kind, EndingKind::HttpStatus);
    EXPECT_EQ(saved.ending.status, 503);
    EXPECT_EQ(saved.ending.retryAfter, std::chrono::seconds(7));

    // A loopback port that refuses connections yields NoConnection, which is also worth retrying.
    test::RefusingPort refusing;
    const SongSaved unanswered =
        DownloadAt("http://127.0.0.1:" + std::to_string(refusing.Port()) + "/a.mp3");
    EXPECT_EQ(unanswered.kind, SongSaved::Kind::Failed);
    EXPECT_EQ(unanswered.ending.kind, EndingKind::NoConnection);
    EXPECT_TRUE(unanswered.WorthRetrying());
}

// Busy once (with a Retry-After of a second), then the song: the retry saves it.
TEST_F(SongDownload, RetriesSaveASongTheServerWasTooBusyFor) {
    const std::string body = SongBytes(3'000);
    // Keeping the returned jthread in a local keeps the helper running until the test ends, when
    // it is joined.
    const std::jthread mend = test::BusyOnceThen(server_, "/song.mp3", Song(body));
    // The default policy allows at least one retry. Exactly two tries and two requests show that
    // the busy answer was retried once, then saved.
    const SongSaved saved = DownloadWithRetries(server_.Address("/song.mp3"), RetryPolicy{});
    ASSERT_EQ(saved.kind, SongSaved::Kind::Saved) << EndingKindName(saved.ending.kind);
    EXPECT_EQ(saved.tries, 2);
    EXPECT_EQ(server_.Requests().size(), 2u);
    EXPECT_EQ(Read(kSaved), body);
}

TEST_F(SongDownload, RetriesEndAfterTheLastTryOrAtOnceOnAStop) {
    server_.SetAnswer("/song.mp3", test::Status(500, "broken"));
    // Two retries make three tries, and each gets 500. The 1 ms first delay keeps the test quick.
    const SongSaved failed =
        DownloadWithRetries(server_.Address("/song.mp3"),
                            RetryPolicy{.retries = 2, .firstDelay = std::chrono::milliseconds(1)});
    EXPECT_EQ(failed.kind, SongSaved::Kind::Failed);
    EXPECT_EQ(failed.tries, 3);
    EXPECT_EQ(server_.Requests().size(), 3u);

    std::stop_source stop;
    // The server log already holds three requests from the first run, so the fourth is this run's
    // first. The stop then falls during the 30 s wait.
    const std::jthread stopper = test::StopAfterRequests(server_, 4, stop);
    // The wait would be half a minute: the stop ends it.
    const auto start = std::chrono::steady_clock::now();
    const SongSaved stopped = DownloadWithRetries(
        server_.Address("/song.mp3"),
        RetryPolicy{.retries = 2, .firstDelay = std::chrono::seconds(30)}, stop.get_token());
    EXPECT_EQ(stopped.kind, SongSaved::Kind::Stopped);
    // Finishing well under 10 s shows the stop cut the wait short instead of sleeping through it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(SongDownload, FollowsARedirectToTheSong) {
    const std::string body = SongBytes(5'000);
    // The answer at the new path claims audio/x-m4a while its bytes are MP3.
    server_.SetAnswer("/old", test::Redirect(302, server_.Address("/new/song.mp3")));
    server_.SetAnswer("/new/song.mp3", Song(body, "audio/x-m4a"));
    const SongSaved saved = Download("/old");
    ASSERT_EQ(saved.kind, SongSaved::Kind::Saved) << EndingKindName(saved.ending.kind);
    // The bytes are an MP3's, whatever the type says.
    EXPECT_EQ(saved.fileName, "001 夜曲-周杰伦.mp3");
    EXPECT_EQ(Read(saved.fileName), body);
}

TEST_F(SongDownload, NeverOverwritesADifferentSong) {
    // A different file already sits under the expected name without a record line, so the download
    // must choose " (2)".
    std::ofstream(In(kSaved), std::ios::binary) << "someone else's song";
    const std::string body = SongBytes(4'000);
    server_.SetAnswer("/a.mp3", Song(body));
    const SongSaved saved = Download("/a.mp3");
    ASSERT_EQ(saved.kind, SongSaved::Kind::Saved) << EndingKindName(saved.ending.kind);
    EXPECT_EQ(saved.fileName, "001 夜曲-周杰伦 (2).mp3");
    EXPECT_EQ(Read(kSaved), "someone else's song");

    // Another address with the same place and name gets a name of its own too.
    server_.SetAnswer("/b.mp3", Song(body + "b"));
    // A second address with other bytes gets " (3)", and the " (2)" file keeps its body.
    const SongSaved other = Download("/b.mp3");
    ASSERT_EQ(other.kind, SongSaved::Kind::Saved) << EndingKindName(other.ending.kind);
    EXPECT_EQ(other.fileName, "001 夜曲-周杰伦 (3).mp3");
    EXPECT_EQ(Read("001 夜曲-周杰伦 (2).mp3"), body);
}

// A record line lost (the record gone, or one that cannot be written) must not make the
// song of a later run a second copy: the file of its name with its very bytes is it.
TEST_F(SongDownload, ALostRecordNeverMakesASecondCopy) {
    const std::string body = SongBytes(200'000);  // compared in several pieces
    server_.SetAnswer("/song.mp3", Song(body));
    // Path of the download record inside the test folder.
    const std::filesystem::path recordPath = folder_.Path() / std::string(kDownloadRecordName);
    struct Case {
        const char* what;
        bool recordIsAFolder;  // else the record is removed between the runs
    };
    for (const Case& c : {Case{"record removed", false}, Case{"record unwritable", true}}) {
        std::filesystem::remove_all(recordPath);
        std::filesystem::remove(In(kSaved));
        if (c.recordIsAFolder) {
            // A directory at the record's path makes the record unwritable. recordError reports it
            // while the song still saves.
            std::filesystem::create_directory(recordPath);
        }
        const SongSaved first = Download("/song.mp3");
        ASSERT_EQ(first.kind, SongSaved::Kind::Saved)
            << c.what << ": " << EndingKindName(first.ending.kind);
        EXPECT_EQ(bool(first.recordError), c.recordIsAFolder) << c.what;
        if (!c.recordIsAFolder) {
            // With the record gone after a successful run, the saved file is left unrecorded.
            std::filesystem::remove(recordPath);
        }
        // The second run must recognise the same-named file with identical bytes as its own song
        // instead of writing " (2)".
        const SongSaved second = Download("/song.mp3");
        ASSERT_EQ(second.kind, SongSaved::Kind::Saved)
            << c.what << ": " << EndingKindName(second.ending.kind);
        EXPECT_EQ(second.fileName, kSaved) << c.what;
        EXPECT_EQ(bool(second.recordError), c.recordIsAFolder) << c.what;
        EXPECT_EQ(Read(kSaved), body) << c.what;
        EXPECT_FALSE(std::filesystem::exists(In("001 夜曲-周杰伦 (2).mp3"))) << c.what;
        EXPECT_FALSE(std::filesystem::exists(In("001 夜曲-周杰伦.part"))) << c.what;
    }
    // Recorded again once it can be: the next run skips the song.
    std::filesystem::remove_all(recordPath);
    EXPECT_EQ(Download("/song.mp3").kind, SongSaved::Kind::Saved);
    // The run above wrote a record line again, so this one asks nothing and reports Skipped.
    EXPECT_EQ(Download("/song.mp3").kind, SongSaved::Kind::Skipped);
}

TEST_F(SongDownload, AnUnrecordedFileWithOtherBytesIsAnotherSong) {
    const std::string body = SongBytes(200'000);
    struct Case {
        const char* what;
        std::string there;
    };
    std::string lastByteOff = body;
    // Same size as the song but differing in the last byte. With 200'000 bytes, the comparison
    // must reach the very end.
    lastByteOff.back() = static_cast<char>(lastByteOff.back() + 1);
    for (const Case& c :
         {Case{"same size, last byte off", lastByteOff}, Case{"the song and more", body + "x"},
          Case{"the song cut short", body.substr(0, 100'000)}}) {
        // Each case gets its own folder and DownloadFolder, so no case sees another's files. The
        // fixture's folder goes unused here.
        const TempFolder folder;
        std::ofstream(FileInFolder(folder.Path(), kSaved), std::ios::binary) << c.there;
        server_.SetAnswer("/song.mp3", Song(body));
        DownloadFolder downloads;
        ASSERT_FALSE(downloads.Open(folder.Path()));
        DownloadRecord record(downloads);
        const SongSaved saved = DownloadSong(
            {.position = 1, .nameAndSinger = kName, .address = server_.Address("/song.mp3")},
            downloads, record, settings_, {});
        ASSERT_EQ(saved.kind, SongSaved::Kind::Saved)
            << c.what << ": " << EndingKindName(saved.ending.kind);
        // Each way of differing gives a new name, and the file already there keeps its bytes.
        EXPECT_EQ(saved.fileName, "001 夜曲-周杰伦 (2).mp3") << c.what;
        EXPECT_EQ(test::ReadWholeFile(FileInFolder(folder.Path(), kSaved)), c.there) << c.what;
    }
}

TEST_F(SongDownload, ASongOverTheBudgetIsLeftOut) {
    settings_.budgetBytes = 10'000;
    ScriptedAnswer declared = Song(SongBytes(20'000));
    ScriptedAnswer undeclared = declared;
    // Without Content-Length the budget cannot be judged from the header. It must be enforced
    // while bytes arrive.
    undeclared.contentLength = false;
    for (const ScriptedAnswer& answer : {declared, undeclared}) {
        server_.SetAnswer("/big.mp3", answer);
        const SongSaved saved = Download("/big.mp3");
        EXPECT_EQ(saved.kind, SongSaved::Kind::Failed);
        EXPECT_FALSE(saved.WorthRetrying());
        EXPECT_EQ(saved.ending.kind, EndingKind::TooLarge);
        // The ending reports the budget, 10'000, not the song's size.
        EXPECT_EQ(saved.ending.bytes, settings_.budgetBytes);
        EXPECT_FALSE(std::filesystem::exists(In("001 夜曲-周杰伦.part")));
        EXPECT_FALSE(std::filesystem::exists(In(kSaved)));
    }
}

TEST_F(SongDownload, UnsafeCharactersAreReplacedInTheName) {
    server_.SetAnswer("/con.mp3", Song(test::Mp3Song("x")));
    // Position 12 gives "012", and each of '/', ':' and '?' becomes '_'.
    const SongSaved saved = DownloadAt(server_.Address("/con.mp3"), 12, "a/b:c?");
    ASSERT_EQ(saved.kind, SongSaved::Kind::Saved) << EndingKindName(saved.ending.kind);
    EXPECT_EQ(saved.fileName, "012 a_b_c_.mp3");
}

// Asking again cannot help an address that can never be asked: it fails at once, with
// no back-off; the link check says the same.
TEST_F(SongDownload, AnAddressThatCanNeverBeAskedFailsAtOnce) {
    // /loop redirects to itself, and /to-ftp redirects to an ftp address.
    server_.SetAnswer("/loop", test::Redirect(302, server_.Address("/loop")));
    server_.SetAnswer("/to-ftp", test::Redirect(302, "ftp://127.0.0.1/a.mp3"));
    // A first delay of 5 s means any back-off would break the 4 s bound checked below.
    const RetryPolicy slowBackOff{.retries = 2, .firstDelay = std::chrono::seconds(5)};
    // The addresses are: an ftp scheme, no host, an unclosed IPv6 bracket, an endless redirect,
    // and a redirect to ftp.
    for (const std::string& address :
         {std::string("ftp://127.0.0.1/a.mp3"), std::string("http://"),
          std::string("http://[::1/a.mp3"), server_.Address("/loop"), server_.Address("/to-ftp")}) {
        const auto start = std::chrono::steady_clock::now();
        const SongSaved saved = DownloadWithRetries(address, slowBackOff);
        EXPECT_EQ(saved.kind, SongSaved::Kind::Failed) << address;
        EXPECT_EQ(saved.tries, 1) << address;
        EXPECT_NE(saved.ending.kind, EndingKind::Whole) << address;
        EXPECT_FALSE(saved.WorthRetrying()) << address;
        // The link check, run with the same slow policy, also gives NoAnswer, and its time counts
        // inside the same 4 s bound.
        const LinkState state = CheckSongLinkWithRetries(address, slowBackOff, {});
        EXPECT_EQ(state.kind, LinkState::Kind::NoAnswer) << address;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << address;
    }
}

// A trickle a few bytes a second ends as too slow, and is not asked again.
TEST_F(SongDownload, ATrickleEndsAsTooSlow) {
    ScriptedAnswer trickle = Song(test::Mp3Bytes(10'000));
    trickle.chunkBytes = 1;
    // One byte per 100 ms is about 10 bytes a second, far below the 1'000 per second demanded.
    trickle.chunkDelay = std::chrono::milliseconds(100);
    server_.SetAnswer("/song.mp3", trickle);
    settings_.minimumBytesPerSecond = 1'000;
    settings_.slowTime = std::chrono::seconds(1);
    const auto start = std::chrono::steady_clock::now();
    const SongSaved saved = DownloadWithRetries(
        server_.Address("/song.mp3"), RetryPolicy{.firstDelay = std::chrono::milliseconds(1)});
    EXPECT_EQ(saved.kind, SongSaved::Kind::Failed);
    EXPECT_EQ(saved.ending.kind, EndingKind::TooSlow);
    // The ending reports the threshold, 1'000 bytes within 1 s, not the bytes that actually came.
    EXPECT_EQ(saved.ending.bytes, 1'000u);
    EXPECT_EQ(saved.ending.within, std::chrono::seconds(1));
    // A song ending TooSlow is not retried, even though the policy allows retries.
    EXPECT_EQ(saved.tries, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// Nothing planted in the folder under a name the download uses leads a write out of it:
// a link is never followed, whichever name it stands under.
TEST_F(SongDownload, NothingPlantedInTheFolderIsFollowed) {
    // A second folder outside the download folder holds victim, which must still read "keep me"
    // after every case.
    const TempFolder outside;
    const std::filesystem::path victim = outside.Path() / "victim";
    const std::string body = SongBytes(3'000);
    server_.SetAnswer("/song.mp3", Song(body));
    struct Case {
        const char* name;
        SongSaved::Kind kind;
        const char* savedAs;  // when saved
    };
    // A link at the part's name fails with IsALink. At the resume record's name, the song saves
    // normally. At kSaved, it saves under " (2)". At the record's name, it saves but reports
    // recordError.
    const Case cases[] = {
        {"001 夜曲-周杰伦.part", SongSaved::Kind::Failed, ""},
        {"001 夜曲-周杰伦.part.resume", SongSaved::Kind::Saved, kSaved},
        {kSaved, SongSaved::Kind::Saved, "001 夜曲-周杰伦 (2).mp3"},
        {".kavuro-downloads", SongSaved::Kind::Saved, kSaved},
    };
    for (const Case& c : cases) {
        for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
            // The open DownloadFolder's lock file stays. Everything else, including the previous
            // case's link, is removed.
            if (entry.path().filename() != kFolderLockName) {
                std::filesystem::remove(entry.path());
            }
        }
        std::ofstream(victim, std::ios::binary) << "keep me";
        std::error_code planted;
        // The error_code form lets a system that cannot make links skip the test instead of
        // throwing.
        std::filesystem::create_symlink(victim, In(c.name), planted);
        if (planted || !std::filesystem::is_symlink(In(c.name))) {
            GTEST_SKIP() << "no symbolic links here (Wine makes none)";
        }
        const SongSaved saved = Download("/song.mp3");
        EXPECT_EQ(saved.kind, c.kind) << c.name << ": " << EndingKindName(saved.ending.kind);
        EXPECT_EQ(saved.fileName, c.savedAs) << c.name;
        EXPECT_EQ(test::ReadWholeFile(victim), "keep me") << c.name;
        // The link itself is still there: it was neither replaced nor written through.
        EXPECT_TRUE(std::filesystem::is_symlink(In(c.name))) << c.name;
        if (c.kind == SongSaved::Kind::Failed) {
            EXPECT_EQ(saved.writeError, FolderRefusal::IsALink) << c.name;
        } else {
            EXPECT_EQ(Read(c.savedAs), body) << c.name;
        }
        EXPECT_EQ(bool(saved.recordError), std::string(c.name) == ".kavuro-downloads") << c.name;
    }
}

// The record is a list of this folder's own files: a line that names anything else is no
// song saved, and a last line a run cut short is mended before the next is added.
TEST_F(SongDownload, TheRecordTakesOnlyWholeLinesOfPlainNames) {
    const std::string body = SongBytes(2'000);
    server_.SetAnswer("/song.mp3", Song(body));
    const std::string address = server_.Address("/song.mp3");
    // This file has the song's bytes and size, so only the names in the record lines make them
    // unacceptable.
    std::ofstream(In("elsewhere.mp3"), std::ios::binary) << body;
    const std::string size = std::to_string(body.size());
    // Lines are size, tab, name, tab, address. The first three name a parent path, a subfolder and
    // the folder's lock file. The last names a plain file but has no line end.
    std::ofstream(folder_.Path() / std::string(kDownloadRecordName), std::ios::binary)
        << size << "\t../elsewhere.mp3\t" << address << "\n"
        << size << "\tsub/elsewhere.mp3\t" << address << "\n"
        << size << "\t.kavuro-lock\t" << address << "\n"
        << size << "\telsewhere.mp3\t" << address;  // torn: no line end
    const SongSaved saved = Download("/song.mp3");
    ASSERT_EQ(saved.kind, SongSaved::Kind::Saved) << EndingKindName(saved.ending.kind);
    // None of the planted lines is taken as the song, so it downloads and saves under kSaved.
    EXPECT_EQ(saved.fileName, kSaved);
    const std::string record =
        test::ReadWholeFile(folder_.Path() / std::string(kDownloadRecordName));
    // The record ends with the new song's full line after a newline, which shows the torn last
    // line was ended before the append.
    EXPECT_TRUE(record.ends_with("\n" + size + "\t" + kSaved + "\t" + address + "\n")) << record;
    // The newly written line is read back on the next run, which then skips the song.
    EXPECT_EQ(Download("/song.mp3").kind, SongSaved::Kind::Skipped);
}

}  // namespace
}  // namespace kavuro
