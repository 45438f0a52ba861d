#include "songs/song_content.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <span>
#include <utility>

#include "text/text.h"

namespace kavuro {
namespace {

using namespace std::string_view_literals;

// Whether a body holds a format, as far as the bytes so far tell. Every test below is read
// off fixed offsets, and once it says Yes or No, more bytes never change its answer: so the
// verdict is the same however the body is cut into chunks.
enum class Tri { No, Yes, More };

// The bytes judged so far, and whether the body ended after them.
struct Arrived {
    std::string_view bytes;
    bool ended = false;
};

constexpr std::size_t kId3HeaderBytes = 10;
// Tags in a row counted past before what follows is taken for MP3 whatever it is.
constexpr int kMaxTags = 4;
// Text is judged by this many bytes: a page or a script shows itself at once.
constexpr std::size_t kTextLookBytes = 512;

constexpr ContentVerdict Audio(AudioFormat format) {
    return {ContentVerdict::State::Audio, format, NotAudioKind::Unknown};
}

constexpr ContentVerdict NotAudio(NotAudioKind what) {
    return {ContentVerdict::State::NotAudio, AudioFormat::Mp3, what};
}

constexpr ContentVerdict kNeedMore{};

unsigned char ByteOf(std::string_view bytes, std::size_t offset) {
    return static_cast<unsigned char>(bytes[offset]);
}

Tri All(std::initializer_list<Tri> parts) {
    if (std::find(parts.begin(), parts.end(), Tri::No) != parts.end()) {
        return Tri::No;
    }
    return std::find(parts.begin(), parts.end(), Tri::More) != parts.end() ? Tri::More : Tri::Yes;
}

Tri Any(std::initializer_list<Tri> parts) {
    if (std::find(parts.begin(), parts.end(), Tri::Yes) != parts.end()) {
        return Tri::Yes;
    }
    return std::find(parts.begin(), parts.end(), Tri::More) != parts.end() ? Tri::More : Tri::No;
}

// Whether the bytes reach count.
Tri Have(const Arrived& arrived, std::size_t count) {
    if (arrived.bytes.size() >= count) {
        return Tri::Yes;
    }
    return arrived.ended ? Tri::No : Tri::More;
}

// The byte at offset passes test. Missing is the answer when the body ended before it:
// No for a byte the format needs, Yes for one that is checked only when the body has it.
template <typename Test>
Tri ByteAt(const Arrived& arrived, std::size_t offset, Test test, Tri missing = Tri::No) {
    if (offset >= arrived.bytes.size()) {
        return arrived.ended ? missing : Tri::More;
    }
    return test(ByteOf(arrived.bytes, offset)) ? Tri::Yes : Tri::No;
}

Tri Literal(const Arrived& arrived, std::size_t offset, std::string_view literal,
            bool noCase = false) {
    for (std::size_t i = 0; i < literal.size(); ++i) {
        if (offset + i >= arrived.bytes.size()) {
            return arrived.ended ? Tri::No : Tri::More;
        }
        const char byte = arrived.bytes[offset + i];
        const char folded =
            noCase && byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
        if (folded != literal[i]) {
            return Tri::No;
        }
    }
    return Tri::Yes;
}

// The ID3v2 header: "ID3", major version 2 to 4, a revision, flags, then the tag's size in
// four bytes of seven bits each.
Tri Id3Header(const Arrived& arrived) {
    const auto below80 = [](unsigned char b) { return b < 0x80; };
    return All({Literal(arrived, 0, "ID3"),
                ByteAt(arrived, 3, [](unsigned char b) { return b >= 2 && b <= 4; }),
                ByteAt(arrived, 4, [](unsigned char b) { return b != 0xFF; }),
                ByteAt(arrived, 5, [](unsigned char b) { return (b & 0x0F) == 0; }),
                ByteAt(arrived, 6, below80), ByteAt(arrived, 7, below80),
                ByteAt(arrived, 8, below80), ByteAt(arrived, 9, below80)});
}

// Bytes of the tag after its header, its footer included (version 4, flag 0x10).
std::uint64_t Id3TagBytesAfterHeader(std::string_view header) {
    std::uint64_t size = 0;
    for (std::size_t i = 6; i < kId3HeaderBytes; ++i) {
        size = size << 7 | ByteOf(header, i);
    }
    const bool footer = ByteOf(header, 3) == 4 && (ByteOf(header, 5) & 0x10) != 0;
    return size + (footer ? kId3HeaderBytes : 0);
}

// The first byte of an MPEG or ADTS sync.
bool SyncStart(unsigned char b) {
    return b == 0xFF;
}

// MPEG audio frame headers: an 11-bit sync, then version (2.5, -, 2, 1), layer (-, III,
// II, I), bitrate index (neither free nor 15), sample rate index (not 3), and emphasis
// (not the reserved 2). Version and layer are read as (byte 1 >> 3) & 3 and (byte 1 >> 1) & 3.
bool MpegSecondByte(unsigned char b) {
    return (b & 0xE0) == 0xE0 && (b >> 3 & 3) != 1 && (b >> 1 & 3) != 0;
}

bool MpegThirdByte(unsigned char b) {
    return b >> 4 != 0 && b >> 4 != 15 && (b >> 2 & 3) != 3;
}

bool MpegFourthByte(unsigned char b) {
    return (b & 3) != 2;
}

// Bytes in the frame whose header has these second and third bytes.
std::size_t MpegFrameBytes(unsigned char second, unsigned char third) {
    constexpr int kBitrates[2][3][15] = {
        // MPEG-1: layers I, II, III, in kbit/s.
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        // MPEG-2 and 2.5.
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
    };
    constexpr int kSampleRates[3] = {44100, 48000, 32000};
    const int version = second >> 3 & 3;      // 0: 2.5, 2: 2, 3: 1
    const int layer = 3 - (second >> 1 & 3);  // 0: I, 1: II, 2: III
    const bool mpeg1 = version == 3;
    const int bitrate = kBitrates[mpeg1 ? 0 : 1][layer][third >> 4] * 1000;
    const int sampleRate = kSampleRates[third >> 2 & 3] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const int padding = third >> 1 & 1;
    if (layer == 0) {
        return static_cast<std::size_t>((12 * bitrate / sampleRate + padding) * 4);
    }
    const int perSecond = layer == 2 && !mpeg1 ? 72 : 144;
    return static_cast<std::size_t>(perSecond * bitrate / sampleRate + padding);
}

// An MPEG audio frame header, and where the next frame starts, the next frame's header of
// the same version, layer and sample rate; a body that ends before the next frame starts
// is judged by the first.
Tri MpegFrames(const Arrived& arrived) {
    const Tri first = All({ByteAt(arrived, 0, SyncStart), ByteAt(arrived, 1, MpegSecondByte),
                           ByteAt(arrived, 2, MpegThirdByte), ByteAt(arrived, 3, MpegFourthByte)});
    if (first != Tri::Yes) {
        return first;
    }
    const unsigned char second = ByteOf(arrived.bytes, 1);
    const unsigned char third = ByteOf(arrived.bytes, 2);
    const std::size_t next = MpegFrameBytes(second, third);
    const auto sameVersionAndLayer = [&](unsigned char b) { return (b & 0xFE) == (second & 0xFE); };
    const auto sameRate = [&](unsigned char b) {
        return MpegThirdByte(b) && (b & 0x0C) == (third & 0x0C);
    };
    return All({ByteAt(arrived, next, SyncStart, Tri::Yes),
                ByteAt(arrived, next + 1, sameVersionAndLayer, Tri::Yes),
                ByteAt(arrived, next + 2, sameRate, Tri::Yes),
                ByteAt(arrived, next + 3, MpegFourthByte, Tri::Yes)});
}

// An ADTS header: a 12-bit sync with layer 00, a sampling index up to 12, and a frame
// length (13 bits) that holds the header; then, as for MPEG, the next frame's header.
Tri AdtsFrames(const Arrived& arrived) {
    const auto sync = [](unsigned char b) { return (b & 0xF6) == 0xF0; };
    const auto anyByte = [](unsigned char) { return true; };
    const Tri first = All(
        {ByteAt(arrived, 0, SyncStart), ByteAt(arrived, 1, sync),
         ByteAt(arrived, 2, [](unsigned char b) { return (b >> 2 & 0x0F) <= 12; }),
         ByteAt(arrived, 3, anyByte), ByteAt(arrived, 4, anyByte), ByteAt(arrived, 5, anyByte)});
    if (first != Tri::Yes) {
        return first;
    }
    const unsigned char second = ByteOf(arrived.bytes, 1);
    const unsigned char third = ByteOf(arrived.bytes, 2);
    const std::size_t length = (ByteOf(arrived.bytes, 3) & 3u) << 11 |
                               ByteOf(arrived.bytes, 4) << 3 | ByteOf(arrived.bytes, 5) >> 5;
    const std::size_t header = (second & 1) != 0 ? 7 : 9;
    // Longer frames than the look reaches are no real AAC: 6144 bytes hold 8 channels.
    if (length < header || length + 3 > SongContentSniffer::kLookBytes) {
        return Tri::No;
    }
    const auto sameVersion = [&](unsigned char b) {
        return sync(b) && (b & 0x08) == (second & 0x08);
    };
    const auto sameRate = [&](unsigned char b) { return (b & 0x3C) == (third & 0x3C); };
    return All({ByteAt(arrived, length, SyncStart, Tri::Yes),
                ByteAt(arrived, length + 1, sameVersion, Tri::Yes),
                ByteAt(arrived, length + 2, sameRate, Tri::Yes)});
}

// A box of at least its own header (or of a 64-bit size, 1), then "ftyp". Its size is
// small, so the first byte is 0.
Tri FileTypeBox(const Arrived& arrived) {
    const Tri box = All({ByteAt(arrived, 0, [](unsigned char b) { return b == 0; }),
                         Have(arrived, 4), Literal(arrived, 4, "ftyp")});
    if (box != Tri::Yes) {
        return box;
    }
    const std::uint32_t size =
        ByteOf(arrived.bytes, 1) << 16 | ByteOf(arrived.bytes, 2) << 8 | ByteOf(arrived.bytes, 3);
    return size == 1 || size >= 8 ? Tri::Yes : Tri::No;
}

// HEIF and AVIF pictures come in the same boxes as MP4 audio; their major brand tells.
Tri PictureFileType(const Arrived& arrived) {
    const auto brand = [&](std::string_view name) { return Literal(arrived, 8, name); };
    return All({FileTypeBox(arrived),
                Any({brand("heic"), brand("heix"), brand("heim"), brand("heis"), brand("hevc"),
                     brand("hevx"), brand("mif1"), brand("msf1"), brand("avif"), brand("avis")})});
}

Tri RiffForm(const Arrived& arrived, std::string_view form) {
    return All({Literal(arrived, 0, "RIFF"), Literal(arrived, 8, form)});
}

Tri Wave(const Arrived& arrived) {
    return All({Any({Literal(arrived, 0, "RIFF"), Literal(arrived, 0, "RF64"),
                     Literal(arrived, 0, "RIFX")}),
                Literal(arrived, 8, "WAVE")});
}

// "MAC " and a file version from 3.50 to 4.095. The range keeps "MAC " at the start of a
// text out: a version byte pair of text is never in it.
Tri Ape(const Arrived& arrived) {
    const Tri header = All({Literal(arrived, 0, "MAC "), Have(arrived, 6)});
    if (header != Tri::Yes) {
        return header;
    }
    const unsigned version = ByteOf(arrived.bytes, 4) | ByteOf(arrived.bytes, 5) << 8;
    return version >= 3500 && version <= 4095 ? Tri::Yes : Tri::No;
}

// "BM", a file size, four reserved zero bytes, the pixels' offset, then the size of one
// of the known info headers.
Tri Bitmap(const Arrived& arrived) {
    const auto zero = [](unsigned char b) { return b == 0; };
    return All({Literal(arrived, 0, "BM"), ByteAt(arrived, 6, zero), ByteAt(arrived, 7, zero),
                ByteAt(arrived, 8, zero), ByteAt(arrived, 9, zero),
                ByteAt(arrived, 14,
                       [](unsigned char b) {
                           return b == 12 || b == 40 || b == 52 || b == 56 || b == 64 || b == 108 ||
                                  b == 124;
                       }),
                ByteAt(arrived, 15, zero), ByteAt(arrived, 16, zero), ByteAt(arrived, 17, zero)});
}

Tri Bzip2(const Arrived& arrived) {
    return All({Literal(arrived, 0, "BZh"),
                ByteAt(arrived, 3, [](unsigned char b) { return b >= '1' && b <= '9'; })});
}

// Text as pages, scripts and lists are written: printable ASCII with tabs and line ends,
// UTF-8 and GBK, judged by the first kTextLookBytes. A control byte is never part of a
// UTF-8 or GBK character, so one says No at once; the rest waits for the whole look.
Tri LooksLikeText(const Arrived& arrived) {
    const std::string_view look = arrived.bytes.substr(0, kTextLookBytes);
    const bool whole = arrived.ended || arrived.bytes.size() >= kTextLookBytes;
    const auto control = [](unsigned char b) {
        return (b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x7F;
    };
    if (std::any_of(look.begin(), look.end(),
                    [&](char c) { return control(static_cast<unsigned char>(c)); })) {
        return Tri::No;
    }
    if (!whole) {
        return Tri::More;
    }
    for (std::size_t i = 0; i < look.size();) {
        const std::size_t utf8 = Utf8CharacterBytes(look.substr(i));
        if (utf8 != 0) {
            i += utf8;
            continue;
        }
        const unsigned char lead = ByteOf(look, i);
        if (i + 1 == look.size()) {
            return Tri::Yes;  // a character the look's end cut short
        }
        const unsigned char trail = ByteOf(look, i + 1);
        const bool gbk = IsLeadByte(lead) && lead != 0x80 && lead != 0xFF && trail >= 0x40 &&
                         trail != 0x7F && trail != 0xFF;
        if (!gbk) {
            return Tri::No;
        }
        i += 2;
    }
    return Tri::Yes;
}

// A rule holds when its magic starts the body (noCase folds A-Z in the body), or when its
// test says so; rules are tried in order.
struct Rule {
    std::string_view magic;
    bool noCase = false;
    Tri (*test)(const Arrived&) = nullptr;
    ContentVerdict verdict;
};

constexpr Rule Starts(std::string_view magic, ContentVerdict verdict) {
    return {magic, false, nullptr, verdict};
}

constexpr Rule StartsNoCase(std::string_view lowerMagic, ContentVerdict verdict) {
    return {lowerMagic, true, nullptr, verdict};
}

constexpr Rule Passes(Tri (*test)(const Arrived&), ContentVerdict verdict) {
    return {{}, false, test, verdict};
}

// Before a rule that also matches is written the one that must win over it.
constexpr Rule kHeadRules[] = {
    Passes(PictureFileType, NotAudio(NotAudioKind::Image)),
    Passes(FileTypeBox, Audio(AudioFormat::Mp4)),
    Starts("\x30\x26\xb2\x75\x8e\x66\xcf\x11\xa6\xd9\x00\xaa\x00\x62\xce\x6c"sv,
           Audio(AudioFormat::Asf)),
    Starts("fLaC", Audio(AudioFormat::Flac)),
    Starts("OggS\0"sv, Audio(AudioFormat::Ogg)),
    Passes(Wave, Audio(AudioFormat::Wave)),
    Passes(Ape, Audio(AudioFormat::Ape)),
    Starts("MThd\0\0\0\x06"sv, Audio(AudioFormat::Midi)),
    Starts("#!AMR\n", Audio(AudioFormat::Amr)),
    Starts("#!AMR-WB\n", Audio(AudioFormat::Amr)),
    Starts("#!AMR_MC1.0\n", Audio(AudioFormat::Amr)),
    Starts("#!AMR-WB_MC1.0\n", Audio(AudioFormat::Amr)),
    Passes(MpegFrames, Audio(AudioFormat::Mp3)),
    Passes(AdtsFrames, Audio(AudioFormat::Adts)),

    Starts("MZ", NotAudio(NotAudioKind::Program)),
    Starts("\x7f"
           "ELF",
           NotAudio(NotAudioKind::Program)),
    Starts("\xfe\xed\xfa\xce", NotAudio(NotAudioKind::Program)),  // Mach-O
    Starts("\xfe\xed\xfa\xcf", NotAudio(NotAudioKind::Program)),
    Starts("\xce\xfa\xed\xfe", NotAudio(NotAudioKind::Program)),
    Starts("\xcf\xfa\xed\xfe", NotAudio(NotAudioKind::Program)),
    Starts("\xca\xfe\xba\xbe", NotAudio(NotAudioKind::Program)),  // universal Mach-O, Java class
    Starts("dex\n0", NotAudio(NotAudioKind::Program)),
    Starts("\0asm"sv, NotAudio(NotAudioKind::Program)),

    Starts("#!", NotAudio(NotAudioKind::Script)),
    StartsNoCase("<?php", NotAudio(NotAudioKind::Script)),
    StartsNoCase("@echo", NotAudio(NotAudioKind::Script)),
    StartsNoCase("[desktop entry]", NotAudio(NotAudioKind::Script)),
    StartsNoCase("[internetshortcut]", NotAudio(NotAudioKind::Script)),

    Starts("PK\x03\x04", NotAudio(NotAudioKind::Archive)),
    Starts("PK\x05\x06", NotAudio(NotAudioKind::Archive)),
    Starts("PK\x07\x08", NotAudio(NotAudioKind::Archive)),
    Starts("Rar!\x1a\x07", NotAudio(NotAudioKind::Archive)),
    Starts("7z\xbc\xaf\x27\x1c", NotAudio(NotAudioKind::Archive)),
    Starts("\x1f\x8b", NotAudio(NotAudioKind::Archive)),
    Passes(Bzip2, NotAudio(NotAudioKind::Archive)),
    Starts("\xfd"
           "7zXZ\0"sv,
           NotAudio(NotAudioKind::Archive)),
    Starts("MSCF\0\0\0\0"sv, NotAudio(NotAudioKind::Archive)),
    Starts("\x28\xb5\x2f\xfd", NotAudio(NotAudioKind::Archive)),  // zstd

    Starts("%PDF-", NotAudio(NotAudioKind::DocumentOrInstaller)),
    Starts("%!PS", NotAudio(NotAudioKind::DocumentOrInstaller)),
    Starts("{\\rtf", NotAudio(NotAudioKind::DocumentOrInstaller)),
    Starts("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", NotAudio(NotAudioKind::DocumentOrInstaller)),

    Starts("\x89PNG\r\n\x1a\n", NotAudio(NotAudioKind::Image)),
    Starts("GIF87a", NotAudio(NotAudioKind::Image)),
    Starts("GIF89a", NotAudio(NotAudioKind::Image)),
    Starts("\xff\xd8\xff", NotAudio(NotAudioKind::Image)),
    Passes(Bitmap, NotAudio(NotAudioKind::Image)),
    Passes([](const Arrived& arrived) { return RiffForm(arrived, "WEBP"); },
           NotAudio(NotAudioKind::Image)),
    Starts("II*\0"sv, NotAudio(NotAudioKind::Image)),
    Starts("MM\0*"sv, NotAudio(NotAudioKind::Image)),

    Passes([](const Arrived& arrived) { return RiffForm(arrived, "AVI "); },
           NotAudio(NotAudioKind::Video)),
    Starts("\x1a\x45\xdf\xa3", NotAudio(NotAudioKind::Video)),  // Matroska, WebM
    Starts("FLV\x01", NotAudio(NotAudioKind::Video)),
    Starts("\0\0\x01\xba"sv, NotAudio(NotAudioKind::Video)),  // MPEG program stream
    Starts("\0\0\x01\xb3"sv, NotAudio(NotAudioKind::Video)),

    // A page whose first bytes hold a stray control byte is still a page.
    StartsNoCase("<!doctype", NotAudio(NotAudioKind::PageOrText)),
    StartsNoCase("<html", NotAudio(NotAudioKind::PageOrText)),
    StartsNoCase("<?xml", NotAudio(NotAudioKind::PageOrText)),
    Passes(LooksLikeText, NotAudio(NotAudioKind::PageOrText)),
};

// After the ID3 tags: what else carries them, else MP3.
constexpr Rule kAfterTagRules[] = {
    Starts("fLaC", Audio(AudioFormat::Flac)),
    Passes(Ape, Audio(AudioFormat::Ape)),
    Passes(AdtsFrames, Audio(AudioFormat::Adts)),
};

// The first rule that holds once every rule before it has failed; NeedMore while one
// before it may still hold; nothing when none holds.
std::optional<ContentVerdict> FirstThatHolds(std::span<const Rule> rules, const Arrived& arrived) {
    for (const Rule& rule : rules) {
        const Tri holds = rule.test != nullptr ? rule.test(arrived)
                                               : Literal(arrived, 0, rule.magic, rule.noCase);
        if (holds == Tri::Yes) {
            return rule.verdict;
        }
        if (holds == Tri::More) {
            return kNeedMore;
        }
    }
    return std::nullopt;
}

}  // namespace

ContentVerdict SongContentSniffer::Feed(std::string_view nextBytes) {
    while (phase_ != Phase::Decided) {
        if (phase_ == Phase::InTag) {
            const auto counted =
                static_cast<std::size_t>(std::min<std::uint64_t>(tagBytesLeft_, nextBytes.size()));
            tagBytesLeft_ -= counted;
            nextBytes.remove_prefix(counted);
            if (tagBytesLeft_ > 0) {
                break;
            }
            phase_ = Phase::AfterTag;
            continue;
        }
        if (nextBytes.empty()) {
            break;
        }
        // A tag's header is judged before any byte after it is kept, so that the tag
        // itself is only counted.
        std::size_t room = kLookBytes - look_.size();
        if (look_.size() < kId3HeaderBytes) {
            room = std::min(room, kId3HeaderBytes - look_.size());
        }
        const std::size_t taken = std::min(room, nextBytes.size());
        look_.append(nextBytes.substr(0, taken));
        nextBytes.remove_prefix(taken);
        Judge(false);
    }
    return verdict_;
}

ContentVerdict SongContentSniffer::Finish() {
    while (phase_ != Phase::Decided) {
        if (phase_ == Phase::InTag) {
            Decide(Audio(AudioFormat::Mp3));  // the body ended inside the tag
        } else {
            Judge(true);
        }
    }
    return verdict_;
}

void SongContentSniffer::Judge(bool ended) {
    const Arrived arrived{look_, ended};
    const bool head = phase_ == Phase::Head;
    if (head && ended && look_.empty()) {
        Decide(NotAudio(NotAudioKind::Empty));
        return;
    }
    const Tri tag = tags_ < kMaxTags ? Id3Header(arrived) : Tri::No;
    if (tag == Tri::More) {
        return;
    }
    if (tag == Tri::Yes) {
        tagBytesLeft_ = Id3TagBytesAfterHeader(look_);
        ++tags_;
        look_.clear();
        phase_ = Phase::InTag;
        return;
    }
    const ContentVerdict otherwise =
        head ? NotAudio(NotAudioKind::Unknown) : Audio(AudioFormat::Mp3);
    const ContentVerdict verdict = FirstThatHolds(head ? std::span<const Rule>(kHeadRules)
                                                       : std::span<const Rule>(kAfterTagRules),
                                                  arrived)
                                       .value_or(otherwise);
    if (verdict.state != ContentVerdict::State::NeedMore) {
        Decide(verdict);
    } else if (look_.size() >= kLookBytes) {
        Decide(otherwise);
    }
}

void SongContentSniffer::Decide(ContentVerdict verdict) {
    verdict_ = verdict;
    phase_ = Phase::Decided;
    look_ = std::string();
}

// Each format's own extension first, then the names that mean the same format.
constexpr std::pair<AudioFormat, std::string_view> kAudioExtensions[] = {
    {AudioFormat::Mp3, ".mp3"},  {AudioFormat::Mp3, ".mp2"},  {AudioFormat::Mp3, ".mp1"},
    {AudioFormat::Mp3, ".mpga"}, {AudioFormat::Mp4, ".m4a"},  {AudioFormat::Mp4, ".mp4"},
    {AudioFormat::Mp4, ".m4b"},  {AudioFormat::Mp4, ".m4r"},  {AudioFormat::Mp4, ".3gp"},
    {AudioFormat::Asf, ".wma"},  {AudioFormat::Asf, ".asf"},  {AudioFormat::Flac, ".flac"},
    {AudioFormat::Ogg, ".ogg"},  {AudioFormat::Ogg, ".oga"},  {AudioFormat::Ogg, ".opus"},
    {AudioFormat::Ogg, ".spx"},  {AudioFormat::Wave, ".wav"}, {AudioFormat::Wave, ".wave"},
    {AudioFormat::Ape, ".ape"},  {AudioFormat::Midi, ".mid"}, {AudioFormat::Midi, ".midi"},
    {AudioFormat::Midi, ".kar"}, {AudioFormat::Adts, ".aac"}, {AudioFormat::Amr, ".amr"},
    {AudioFormat::Amr, ".awb"},
};

std::optional<AudioFormat> AudioFormatOfExtension(std::string_view extension) {
    const std::string lower = AsciiLowerCase(extension);
    for (const auto& [format, named] : kAudioExtensions) {
        if (named == lower) {
            return format;
        }
    }
    return std::nullopt;
}

std::string SongExtension(AudioFormat format, std::string_view hintExtension) {
    const std::string hint = AsciiLowerCase(hintExtension);
    std::string_view own;
    for (const auto& [named, extension] : kAudioExtensions) {
        if (named != format) {
            continue;
        }
        if (own.empty()) {
            own = extension;
        }
        if (extension == hint) {
            return hint;
        }
    }
    return std::string(own);
}

std::string_view NotAudioName(NotAudioKind kind) {
    switch (kind) {
        case NotAudioKind::Program:
            return "a program";
        case NotAudioKind::Script:
            return "a script";
        case NotAudioKind::PageOrText:
            return "a web page or text";
        case NotAudioKind::Archive:
            return "an archive";
        case NotAudioKind::DocumentOrInstaller:
            return "a document or installer";
        case NotAudioKind::Image:
            return "an image";
        case NotAudioKind::Video:
            return "a video";
        case NotAudioKind::Empty:
            return "an empty body";
        case NotAudioKind::Unknown:
            break;
    }
    return "unknown content";
}

}  // namespace kavuro
