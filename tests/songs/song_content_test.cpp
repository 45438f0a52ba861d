/*
 * Tests SongContentSniffer, which takes a download's bytes piece by piece and answers NeedMore
 * until it can tell which audio format the body is, or what else it is. Once it gives an answer,
 * it keeps it. The parameterised cases build bodies from small helpers (ID3 tags, MPEG and ADTS
 * frames, fixed signatures). Each body is fed whole, a byte at a time and three bytes at a time,
 * and every way must give the same verdict; some cases expect that verdict only from Finish.
 * Further tests cover a tag of megabytes, how early a verdict comes, the extension chosen from a
 * format and a hint, and the phrase for each non-audio kind.
 */
#include "songs/song_content.h"

#include <gtest/gtest.h>

#include "support/case_name.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace kavuro {

// Lets googletest print a verdict as its state plus either the format as a number or the kind's
// phrase. Argument-dependent lookup finds it because it sits in the verdict's own namespace.
void PrintTo(const ContentVerdict& verdict, std::ostream* os) {
    switch (verdict.state) {
        case ContentVerdict::State::NeedMore:
            *os << "NeedMore";
            return;
        case ContentVerdict::State::Audio:
            *os << "Audio " << static_cast<int>(verdict.format);
            return;
        case ContentVerdict::State::NotAudio:
            *os << "NotAudio: " << NotAudioName(verdict.what);
            return;
    }
}

namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;
using State = ContentVerdict::State;

// Expected audio verdicts carry NotAudioKind::Unknown in the field their state does not use, so
// every one is built the same way.
ContentVerdict Audio(AudioFormat format) {
    return {State::Audio, format, NotAudioKind::Unknown};
}

// Expected non-audio verdicts likewise carry AudioFormat::Mp3 in the format field they do not use.
ContentVerdict NotAudio(NotAudioKind what) {
    return {State::NotAudio, AudioFormat::Mp3, what};
}

std::string Bytes(std::initializer_list<int> values) {
    // Each int becomes one char, so values up to 0xFF stand for the bytes they name and a body can
    // hold zero bytes that a string literal would end at.
    std::string bytes;
    for (const int value : values) {
        bytes += static_cast<char>(value);
    }
    return bytes;
}

// An ID3v2 tag: its header with the size in 7-bit bytes, then content; version 4 with
// flag 0x10 adds a footer, which the size does not count.
std::string Id3Tag(std::string content, int version = 3, int flags = 0) {
    const auto size = static_cast<std::uint32_t>(content.size());
    // Each size byte keeps seven bits, taken at shifts of 21, 14, 7 and 0. A 200-byte content
    // gives 0, 0, 1, 72, since 200 is 1 * 128 + 72; the ten header bytes are not counted.
    std::string header =
        "ID3" + Bytes({version, 0, flags, static_cast<int>(size >> 21 & 0x7F),
                       static_cast<int>(size >> 14 & 0x7F), static_cast<int>(size >> 7 & 0x7F),
                       static_cast<int>(size & 0x7F)});
    std::string tag = header + content;
    if (version == 4 && (flags & 0x10) != 0) {
        // The footer is the header again with "3DI" in place of "ID3", so it adds ten bytes beyond
        // the size the header gives.
        tag += "3DI" + header.substr(3);
    }
    return tag;
}

// count MPEG audio frames of frameBytes each, after the header's four bytes zeros.
std::string MpegFrames(std::string header, std::size_t frameBytes, int count = 2) {
    // Each frame is frameBytes long in all, so every header sits exactly frameBytes after the one
    // before it. A frameBytes below 4 would wrap the zero padding's length.
    std::string frames;
    for (int i = 0; i < count; ++i) {
        frames += header + std::string(frameBytes - 4, '\0');
    }
    return frames;
}

// ADTS frames of frameBytes each: MPEG-4 AAC LC, no checksum, 44.1 kHz, 2 channels.
std::string AdtsFrames(std::size_t frameBytes, int samplingIndex = 4, int count = 2) {
    // The length is split over the low bits of byte 3, all of byte 4 and the top three bits of
    // byte 5. For 200 these are 0, 25 and 0, giving 0x80, 0x19 and 0x1F. samplingIndex is shifted
    // up by 2 into byte 2, so index 4 makes it 0x50 and index 13 makes it 0x74.
    const std::string header =
        Bytes({0xFF, 0xF1, 0x40 | samplingIndex << 2, 0x80 | static_cast<int>(frameBytes >> 11),
               static_cast<int>(frameBytes >> 3 & 0xFF),
               static_cast<int>((frameBytes & 7) << 5 | 0x1F), 0xFC});
    std::string frames;
    for (int i = 0; i < count; ++i) {
        frames += header + std::string(frameBytes - header.size(), '\x21');
    }
    return frames;
}

// kMp3 is two 417-byte frames, 834 bytes, so the second frame's header takes bytes 417 to 420.
// MpegHeaderWithoutANextFrame and the early-verdict test rely on these offsets.
const std::string kMp3 = MpegFrames(Bytes({0xFF, 0xFB, 0x90, 0x64}), 417);
// 42 bytes in all: the four-byte signature, four more bytes and 34 filler bytes.
const std::string kFlac = "fLaC" + Bytes({0, 0, 0, 0x22}) + std::string(34, '\x10');
const std::string kApe = "MAC " + Bytes({0x96, 0x0F, 0, 0}) + std::string(20, '\0');  // 3.99
const std::string kAsfGuid = Bytes({0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9,
                                    0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C});

// Whether the verdict comes while the body still arrives or only when it has ended.
enum class Decided { WhileFeeding, AtFinish };

// decided defaults to WhileFeeding. An AtFinish case expects NeedMore after its last Feed and its
// verdict only from Finish. PrintTo shows only the name, so a failing instance names its case
// instead of dumping its body.
struct ContentCase {
    const char* name;
    std::string body;
    ContentVerdict expected;
    Decided decided = Decided::WhileFeeding;
    friend void PrintTo(const ContentCase& c, std::ostream* os) { *os << c.name; }
};

struct Fed {
    // What the last Feed answered, then what Finish answered after it.
    ContentVerdict afterFeeding;
    ContentVerdict finished;
};

// The body fed in chunks of chunkBytes (0: whole), then finished.
Fed FeedInChunks(std::string_view body, std::size_t chunkBytes) {
    SongContentSniffer sniffer;
    ContentVerdict verdict;
    // A chunkBytes of 0 feeds the whole body in one call. The verdict starts as ContentVerdict{},
    // which is what the sniffer answers while it still needs bytes, so a body that never decides
    // leaves afterFeeding equal to it.
    const std::size_t step = chunkBytes == 0 ? std::max<std::size_t>(body.size(), 1) : chunkBytes;
    for (std::size_t at = 0; at < body.size(); at += step) {
        const ContentVerdict next = sniffer.Feed(body.substr(at, step));
        // A decided verdict stays.
        if (verdict.state != State::NeedMore) {
            EXPECT_EQ(next, verdict) << "at byte " << at;
        }
        verdict = next;
    }
    // Finish is called even after feeding has decided, so each case also checks that Finish keeps
    // the verdict instead of reaching a new one.
    return {verdict, sniffer.Finish()};
}

class SongContentTest : public testing::TestWithParam<ContentCase> {};

TEST_P(SongContentTest, SameVerdictHoweverTheBodyIsCut) {
    const ContentCase& c = GetParam();
    // Steps of 1 and 3 cut every signature and frame header across separate Feed calls; a step of
    // 3 also splits four-byte signatures unevenly. The verdict must not depend on where the cuts
    // fall.
    for (const std::size_t chunkBytes : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
        SCOPED_TRACE("chunks of " + std::to_string(chunkBytes));
        const Fed fed = FeedInChunks(c.body, chunkBytes);
        EXPECT_EQ(fed.finished, c.expected);
        // An AtFinish case must still answer NeedMore after its last byte, because its verdict
        // rests on the body having ended.
        EXPECT_EQ(fed.afterFeeding,
                  c.decided == Decided::WhileFeeding ? c.expected : ContentVerdict{});
    }
}

// Mp3WhenTextFollowsTheTag and the cases ending inside the tag, right after it or inside "fLa"
// show that an ID3 tag followed by nothing recognised, or by nothing, is taken as MP3.
// FlacAfterTwoTags and FlacAfterTagWithFooter show the look goes past several tags and past a
// footer before reading the real start.
INSTANTIATE_TEST_SUITE_P(
    Audio, SongContentTest,
    testing::Values(
        ContentCase{"Mp3AfterId3", Id3Tag(std::string(40, 'T')) + kMp3, Audio(AudioFormat::Mp3)},
        ContentCase{"FlacAfterId3", Id3Tag(std::string(40, '\xFF')) + kFlac,
                    Audio(AudioFormat::Flac)},
        ContentCase{"ApeAfterId3", Id3Tag("TIT2") + kApe, Audio(AudioFormat::Ape)},
        ContentCase{"AdtsAfterId3", Id3Tag("TIT2", 4) + AdtsFrames(200), Audio(AudioFormat::Adts)},
        ContentCase{"FlacAfterTwoTags", Id3Tag("a") + Id3Tag("b", 4) + kFlac,
                    Audio(AudioFormat::Flac)},
        ContentCase{"FlacAfterTagWithFooter", Id3Tag("TIT2", 4, 0x10) + kFlac,
                    Audio(AudioFormat::Flac)},
        ContentCase{"FlacAfterEmptyTag", Id3Tag("") + kFlac, Audio(AudioFormat::Flac)},
        ContentCase{"Mp3WhenTextFollowsTheTag", Id3Tag("x") + "hello", Audio(AudioFormat::Mp3)},
        ContentCase{"Mp3WhenBodyEndsInsideTheTag", Id3Tag(std::string(100, 'x')).substr(0, 30),
                    Audio(AudioFormat::Mp3), Decided::AtFinish},
        ContentCase{"Mp3WhenBodyEndsRightAfterTheTag", Id3Tag("x"), Audio(AudioFormat::Mp3),
                    Decided::AtFinish},
        ContentCase{"Mp3WhenBodyEndsInsideFlacMagic", Id3Tag("x") + "fLa", Audio(AudioFormat::Mp3),
                    Decided::AtFinish},
        // Frame lengths: 144 * bitrate / rate (+ padding) for layers II and III, 72 for
        // layer III of MPEG-2 and 2.5, 4 * (12 * bitrate / rate) for layer I.
        ContentCase{"Mpeg1Layer3", kMp3, Audio(AudioFormat::Mp3)},
        ContentCase{"Mpeg1Layer3Padded", MpegFrames(Bytes({0xFF, 0xFB, 0x92, 0x00}), 418),
                    Audio(AudioFormat::Mp3)},
        ContentCase{"Mpeg1Layer2", MpegFrames(Bytes({0xFF, 0xFD, 0xA4, 0x00}), 576),
                    Audio(AudioFormat::Mp3)},
        ContentCase{"Mpeg1Layer1", MpegFrames(Bytes({0xFF, 0xFF, 0xC4, 0x00}), 384),
                    Audio(AudioFormat::Mp3)},
        ContentCase{"Mpeg2Layer3", MpegFrames(Bytes({0xFF, 0xF3, 0x80, 0x00}), 208),
                    Audio(AudioFormat::Mp3)},
        ContentCase{"Mpeg2Layer2", MpegFrames(Bytes({0xFF, 0xF5, 0xE8, 0x00}), 1440),
                    Audio(AudioFormat::Mp3)},
        ContentCase{"Mpeg25Layer3", MpegFrames(Bytes({0xFF, 0xE3, 0x18, 0x00}), 72),
                    Audio(AudioFormat::Mp3)},
        ContentCase{"OneMpegFrameThenTheEnd", kMp3.substr(0, 300), Audio(AudioFormat::Mp3),
                    Decided::AtFinish},
        ContentCase{"Mp4Audio",
                    Bytes({0, 0, 0, 0x20}) + "ftypM4A " + Bytes({0, 0, 0, 0}) + "M4A mp42isom" +
                        Bytes({0, 0, 0, 8}) + "free",
                    Audio(AudioFormat::Mp4)},
        ContentCase{"Mp4Isom", Bytes({0, 0, 0, 0x18}) + "ftypisom" + std::string(12, '\0'),
                    Audio(AudioFormat::Mp4)},
        ContentCase{"Mp4EndingAfterFtyp", Bytes({0, 0, 0, 0x18}) + "ftyp", Audio(AudioFormat::Mp4),
                    Decided::AtFinish},
        ContentCase{"Asf", kAsfGuid + std::string(14, '\0'), Audio(AudioFormat::Asf)},
        ContentCase{"Flac", kFlac, Audio(AudioFormat::Flac)},
        ContentCase{"Ogg", "OggS" + Bytes({0, 2}) + std::string(22, '\0'), Audio(AudioFormat::Ogg)},
        ContentCase{"Wave", "RIFF" + Bytes({0x24, 0x08, 0, 0}) + "WAVEfmt " + Bytes({16, 0, 0, 0}),
                    Audio(AudioFormat::Wave)},
        ContentCase{"Rf64Wave", "RF64" + Bytes({0xFF, 0xFF, 0xFF, 0xFF}) + "WAVEds64",
                    Audio(AudioFormat::Wave)},
        ContentCase{"Ape", kApe, Audio(AudioFormat::Ape)},
        ContentCase{"Midi", "MThd" + Bytes({0, 0, 0, 6, 0, 1, 0, 2, 0, 0x60}) + "MTrk",
                    Audio(AudioFormat::Midi)},
        ContentCase{"Adts", AdtsFrames(200), Audio(AudioFormat::Adts)},
        ContentCase{"Amr", "#!AMR\n" + Bytes({0x3C, 0x48, 0xF5, 0x1F}), Audio(AudioFormat::Amr)},
        ContentCase{"AmrWideband", "#!AMR-WB\n" + Bytes({0x2C, 0x00}), Audio(AudioFormat::Amr)}),
    test::CaseName());

// Text that merely begins like a signature (MAC, ID3, OggS) is decided only at Finish, while a
// shell script, web page or long text is decided while feeding. A zero byte or a stray 0x80 turns
// text into Unknown. The MPEG and ADTS cases show a lone frame header is not enough: another must
// follow exactly one frame length later and match, or the body is Unknown. A short "#!AMR" or
// "#!AMRX" counts as a script.
INSTANTIATE_TEST_SUITE_P(
    NotAudio, SongContentTest,
    testing::Values(
        ContentCase{"Empty", "", NotAudio(NotAudioKind::Empty), Decided::AtFinish},
        ContentCase{"WindowsProgram", "MZ" + Bytes({0x90, 0, 3, 0}),
                    NotAudio(NotAudioKind::Program)},
        ContentCase{"ElfProgram",
                    "\x7f"
                    "ELF" +
                        Bytes({2, 1, 1, 0}),
                    NotAudio(NotAudioKind::Program)},
        ContentCase{"MachOProgram", Bytes({0xCF, 0xFA, 0xED, 0xFE, 7, 0, 0, 1}),
                    NotAudio(NotAudioKind::Program)},
        ContentCase{"ShellScript", "#!/bin/sh\nrm -rf ~\n", NotAudio(NotAudioKind::Script)},
        ContentCase{"ShebangThatIsNoAmr", "#!AMRX\n", NotAudio(NotAudioKind::Script)},
        ContentCase{"AmrMagicCutShort", "#!AMR", NotAudio(NotAudioKind::Script), Decided::AtFinish},
        ContentCase{"BatchFile", "@ECHO OFF\r\ndel *.*\r\n", NotAudio(NotAudioKind::Script)},
        ContentCase{"Php", "<?php system($_GET['c']); ?>", NotAudio(NotAudioKind::Script)},
        ContentCase{"WebPage", "<!DOCTYPE html>\n<html><body>404</body></html>",
                    NotAudio(NotAudioKind::PageOrText)},
        ContentCase{"WebPageWithAControlByte", "<html>\x01\0", NotAudio(NotAudioKind::PageOrText)},
        ContentCase{"Json", "{\"code\":404,\"msg\":\"not found\"}\n",
                    NotAudio(NotAudioKind::PageOrText), Decided::AtFinish},
        ContentCase{"LongText", std::string(600, 'a'), NotAudio(NotAudioKind::PageOrText)},
        ContentCase{"GbkText", "\xD6\xDC\xBD\xDC\xC2\xD7 \xB5\xBE\xCF\xE3\r\n",
                    NotAudio(NotAudioKind::PageOrText), Decided::AtFinish},
        ContentCase{"Utf8TextCutInsideACharacter", "\xE5\x91\xA8\xE6\x9D\xB0 \xE7\xA8",
                    NotAudio(NotAudioKind::PageOrText), Decided::AtFinish},
        ContentCase{"Utf8TextLongerThanTheLook",
                    std::string(511, ' ') + "\xE7\xA8\xBB" + std::string(100, 'x'),
                    NotAudio(NotAudioKind::PageOrText)},
        ContentCase{"TextStartingLikeApe", "MAC address: 00-11-22",
                    NotAudio(NotAudioKind::PageOrText), Decided::AtFinish},
        ContentCase{"TextStartingLikeId3", "ID3 tags, explained\n",
                    NotAudio(NotAudioKind::PageOrText), Decided::AtFinish},
        ContentCase{"TextStartingLikeOgg", "OggS are fine\n", NotAudio(NotAudioKind::PageOrText),
                    Decided::AtFinish},
        ContentCase{"TextWithAZeroByte", "abc\0def"s, NotAudio(NotAudioKind::Unknown)},
        ContentCase{"TextWithAStrayByte", "abc\x80 def", NotAudio(NotAudioKind::Unknown),
                    Decided::AtFinish},
        ContentCase{"Zip", "PK" + Bytes({3, 4, 20, 0}), NotAudio(NotAudioKind::Archive)},
        ContentCase{"Rar", "Rar!" + Bytes({0x1A, 7, 1, 0}), NotAudio(NotAudioKind::Archive)},
        ContentCase{"SevenZip", Bytes({'7', 'z', 0xBC, 0xAF, 0x27, 0x1C}),
                    NotAudio(NotAudioKind::Archive)},
        ContentCase{"Gzip", Bytes({0x1F, 0x8B, 8, 0}), NotAudio(NotAudioKind::Archive)},
        ContentCase{"Bzip2", "BZh91AY&SY", NotAudio(NotAudioKind::Archive)},
        ContentCase{"Xz", Bytes({0xFD, '7', 'z', 'X', 'Z', 0}), NotAudio(NotAudioKind::Archive)},
        ContentCase{"Cab", "MSCF" + Bytes({0, 0, 0, 0, 0x10}), NotAudio(NotAudioKind::Archive)},
        ContentCase{"Pdf", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n",
                    NotAudio(NotAudioKind::DocumentOrInstaller)},
        ContentCase{"Installer", Bytes({0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0}),
                    NotAudio(NotAudioKind::DocumentOrInstaller)},
        ContentCase{"Png", "\x89PNG\r\n\x1a\n" + Bytes({0, 0, 0, 13}) + "IHDR",
                    NotAudio(NotAudioKind::Image)},
        ContentCase{"Gif", "GIF89a" + Bytes({1, 0, 1, 0}), NotAudio(NotAudioKind::Image)},
        ContentCase{"JpegIsNoMpegSync", Bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10}) + "JFIF",
                    NotAudio(NotAudioKind::Image)},
        ContentCase{"Bitmap",
                    "BM" + Bytes({0x46, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 40, 0, 0, 0, 1, 0}),
                    NotAudio(NotAudioKind::Image)},
        ContentCase{"WebP", "RIFF" + Bytes({0x24, 0, 0, 0}) + "WEBPVP8 ",
                    NotAudio(NotAudioKind::Image)},
        ContentCase{"Heic", Bytes({0, 0, 0, 0x18}) + "ftypheic" + std::string(12, '\0'),
                    NotAudio(NotAudioKind::Image)},
        ContentCase{"Avi", "RIFF" + Bytes({0x24, 0, 0, 0}) + "AVI LIST",
                    NotAudio(NotAudioKind::Video)},
        ContentCase{"Matroska", Bytes({0x1A, 0x45, 0xDF, 0xA3, 0x9F, 0x42, 0x86}),
                    NotAudio(NotAudioKind::Video)},
        ContentCase{"Flv", "FLV" + Bytes({1, 5, 0, 0, 0, 9}), NotAudio(NotAudioKind::Video)},
        ContentCase{"OtherRiffForm", "RIFF" + Bytes({0x24, 0, 0, 0}) + "RMIDdata",
                    NotAudio(NotAudioKind::Unknown)},
        ContentCase{"Binary", Bytes({0, 1, 2, 3, 4, 5}), NotAudio(NotAudioKind::Unknown)},
        ContentCase{"MpegHeaderWithoutANextFrame",
                    kMp3.substr(0, 417) + "\x01garbage" + std::string(20, '\0'),
                    NotAudio(NotAudioKind::Unknown)},
        ContentCase{"MpegNextFrameAtAnotherRate",
                    kMp3.substr(0, 417) + Bytes({0xFF, 0xFB, 0x94, 0x64}),
                    NotAudio(NotAudioKind::Unknown)},
        ContentCase{"MpegBitrateIndex15", Bytes({0xFF, 0xFB, 0xF0, 0x00, 0}),
                    NotAudio(NotAudioKind::Unknown)},
        ContentCase{"MpegFreeBitrate", Bytes({0xFF, 0xFB, 0x00, 0x00, 0}),
                    NotAudio(NotAudioKind::Unknown)},
        ContentCase{"MpegSampleRateIndex3", Bytes({0xFF, 0xFB, 0x9C, 0x00, 0}),
                    NotAudio(NotAudioKind::Unknown)},
        ContentCase{"AdtsSamplingIndex13", AdtsFrames(200, 13), NotAudio(NotAudioKind::Unknown)},
        ContentCase{"AdtsNextFrameMissing",
                    AdtsFrames(200).substr(0, 200) + "ab" + std::string(10, '\0'),
                    NotAudio(NotAudioKind::Unknown)}),
    test::CaseName());

// A tag of megabytes (cover art) before FLAC: counted past, whatever it holds, and the
// verdict waits for what follows it.
TEST(SongContentSniffer, LooksPastALargeTag) {
    // The tag holds exactly 3 MiB of repeated "fLaC". Were the tag's content read as the body's
    // start, the verdict would be FLAC instead of the APE that follows the tag.
    std::string content;
    while (content.size() < 3 * 1024 * 1024) {
        content += "fLaC";  // only what follows the tag decides
    }
    const std::string tag = Id3Tag(content);
    const std::string body = tag + kApe;
    // The tag is 3,145,738 bytes, so with 64 KiB chunks it ends ten bytes into the 49th chunk, not
    // on a chunk boundary.
    for (const std::size_t chunkBytes :
         {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{64 * 1024}}) {
        SCOPED_TRACE("chunks of " + std::to_string(chunkBytes));
        const Fed fed = FeedInChunks(body, chunkBytes);
        EXPECT_EQ(fed.afterFeeding, Audio(AudioFormat::Ape));
        EXPECT_EQ(fed.finished, Audio(AudioFormat::Ape));
    }
    SongContentSniffer sniffer;
    // The whole tag in one piece leaves the sniffer waiting, and so do the first three bytes of
    // the APE signature; the rest of kApe then decides.
    EXPECT_EQ(sniffer.Feed(tag), ContentVerdict{});
    EXPECT_EQ(sniffer.Feed("MAC"), ContentVerdict{});
    EXPECT_EQ(sniffer.Feed(kApe.substr(3)), Audio(AudioFormat::Ape));
}

// A Program verdict from "MZ" survives FLAC bytes, Finish and further feeding after Finish. An
// empty Feed decides nothing, and Finish on no bytes gives Empty, which later bytes do not undo.
TEST(SongContentSniffer, KeepsItsVerdictOnceGiven) {
    SongContentSniffer sniffer;
    EXPECT_EQ(sniffer.Feed("MZ"), NotAudio(NotAudioKind::Program));
    EXPECT_EQ(sniffer.Feed(kFlac), NotAudio(NotAudioKind::Program));
    EXPECT_EQ(sniffer.Finish(), NotAudio(NotAudioKind::Program));
    EXPECT_EQ(sniffer.Feed(kFlac), NotAudio(NotAudioKind::Program));
    EXPECT_EQ(sniffer.Finish(), NotAudio(NotAudioKind::Program));

    SongContentSniffer empty;
    EXPECT_EQ(empty.Feed(""), ContentVerdict{});
    EXPECT_EQ(empty.Finish(), NotAudio(NotAudioKind::Empty));
    EXPECT_EQ(empty.Feed(kFlac), NotAudio(NotAudioKind::Empty));
}

// Text is decided once its look is full; binary that passes no test, once it cannot.
TEST(SongContentSniffer, DecidesAsSoonAsTheBytesTell) {
    struct Early {
        std::string body;
        std::size_t decidedAt;  // bytes
    };
    // Id3Tag("abc") is 13 bytes, ten of header and three of content. A following "fLaC" completes
    // at byte 17 and a following MPEG sync pair at byte 15. kMp3's first 421 bytes end with the
    // second frame's complete header.
    const Early cases[] = {
        {"fLaC", 4},
        {Bytes({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}), 8},
        {"MZ", 2},
        {"#!/", 3},  // "#!A" might still be AMR
        {Bytes({0xFF, 0xD8, 0xFF}), 3},
        {std::string(512, 'x'), 512},
        {kMp3.substr(0, 421), 421},
        {Id3Tag("abc") + "fLaC", 17},
        {Id3Tag("abc") + Bytes({0xFF, 0xFB}), 15},
    };
    for (const Early& c : cases) {
        SongContentSniffer sniffer;
        // Every byte before the deciding one must leave the answer at NeedMore, and the deciding
        // byte alone must end it.
        for (std::size_t at = 0; at + 1 < c.decidedAt; ++at) {
            ASSERT_EQ(sniffer.Feed(c.body.substr(at, 1)), ContentVerdict{})
                << testing::PrintToString(c.body) << " at byte " << at;
        }
        EXPECT_NE(sniffer.Feed(c.body.substr(c.decidedAt - 1, 1)), ContentVerdict{})
            << testing::PrintToString(c.body);
    }
}

struct ExtensionCase {
    AudioFormat format;
    std::string_view hint;
    std::string_view expected;
};

TEST(SongExtension, FromTheFormatWithTheHintOnlyAsItsEqual) {
    // The format decides the extension. A hint is taken only when it is one of that format's own
    // names, and then in lower case, as ".M4B" becomes ".m4b". Another format's name, a hint
    // without its dot, or one with anything after it, even a space or a zero byte, gives the
    // format's default.
    const ExtensionCase cases[] = {
        {AudioFormat::Mp3, "", ".mp3"},
        {AudioFormat::Mp4, "", ".m4a"},
        {AudioFormat::Asf, "", ".wma"},
        {AudioFormat::Flac, "", ".flac"},
        {AudioFormat::Ogg, "", ".ogg"},
        {AudioFormat::Wave, "", ".wav"},
        {AudioFormat::Ape, "", ".ape"},
        {AudioFormat::Midi, "", ".mid"},
        {AudioFormat::Adts, "", ".aac"},
        {AudioFormat::Amr, "", ".amr"},
        {AudioFormat::Mp4, ".mp4", ".mp4"},
        {AudioFormat::Mp4, ".M4B", ".m4b"},
        {AudioFormat::Ogg, ".opus", ".opus"},
        {AudioFormat::Ogg, ".oga", ".oga"},
        {AudioFormat::Midi, ".midi", ".midi"},
        {AudioFormat::Asf, ".asf", ".asf"},
        {AudioFormat::Mp3, ".MP2", ".mp2"},
        {AudioFormat::Wave, ".WAV", ".wav"},
        // Another format's name, or a name that is no extension, gives way to the bytes.
        {AudioFormat::Mp4, ".mp3", ".m4a"},
        {AudioFormat::Flac, ".mp3", ".flac"},
        {AudioFormat::Adts, ".m4a", ".aac"},
        {AudioFormat::Asf, ".wmv", ".wma"},
        {AudioFormat::Mp3, "mp3", ".mp3"},
        {AudioFormat::Mp3, ".mp3.exe", ".mp3"},
        {AudioFormat::Mp3, ".mp3 ", ".mp3"},
        {AudioFormat::Mp3, ".mp3\0.exe"sv, ".mp3"},
    };
    for (const ExtensionCase& c : cases) {
        EXPECT_EQ(SongExtension(c.format, c.hint), c.expected)
            << static_cast<int>(c.format) << " " << testing::PrintToString(std::string(c.hint));
    }
}

TEST(SongExtension, NeverTakesARunnableHint) {
    // Upper- and mixed-case forms are listed too, so a hint cannot get through on its letter case
    // alone.
    constexpr std::string_view kRunnable[] = {
        ".exe", ".bat", ".cmd", ".com", ".scr", ".pif", ".lnk",     ".url", ".js",  ".hta",
        ".vbs", ".ps1", ".msi", ".jar", ".cpl", ".sh",  ".desktop", ".EXE", ".Scr",
    };
    const std::pair<AudioFormat, std::string_view> kOwn[] = {
        {AudioFormat::Mp3, ".mp3"},   {AudioFormat::Mp4, ".m4a"},  {AudioFormat::Asf, ".wma"},
        {AudioFormat::Flac, ".flac"}, {AudioFormat::Ogg, ".ogg"},  {AudioFormat::Wave, ".wav"},
        {AudioFormat::Ape, ".ape"},   {AudioFormat::Midi, ".mid"}, {AudioFormat::Adts, ".aac"},
        {AudioFormat::Amr, ".amr"},
    };
    // Each format is tried with each runnable hint and must keep its own default extension every
    // time.
    for (const auto& [format, own] : kOwn) {
        for (const std::string_view hint : kRunnable) {
            EXPECT_EQ(SongExtension(format, hint), own) << hint;
        }
    }
}

TEST(NotAudioName, SaysWhatTheBodyIs) {
    // One phrase per kind; PrintTo above uses the same phrases when it prints a NotAudio verdict.
    const std::pair<NotAudioKind, std::string_view> cases[] = {
        {NotAudioKind::Program, "a program"},
        {NotAudioKind::Script, "a script"},
        {NotAudioKind::PageOrText, "a web page or text"},
        {NotAudioKind::Archive, "an archive"},
        {NotAudioKind::DocumentOrInstaller, "a document or installer"},
        {NotAudioKind::Image, "an image"},
        {NotAudioKind::Video, "a video"},
        {NotAudioKind::Empty, "an empty body"},
        {NotAudioKind::Unknown, "unknown content"},
    };
    for (const auto& [kind, name] : cases) {
        EXPECT_EQ(NotAudioName(kind), name);
    }
}

}  // namespace
}  // namespace kavuro
