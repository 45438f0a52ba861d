/*
 * Tests WriteSongTags, which writes a title and artist into a downloaded ".part" song inside an
 * opened DownloadFolder, taking the format from the extension it is given. For each format, a
 * small parser that does not use TagLib finds the audio bytes, which are compared before and after
 * tagging. The tags are then read back with TagLib, which also checks their encoding and that no
 * other tag kinds were added. Further tables feed in files whose bytes do not fit their extension,
 * are cut short, or have no tag format; each must stay untouched and come with a reason. Thread,
 * read-only and outside-reader tests close the file.
 */
#include "songs/song_tags.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <taglib/asffile.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/case_name.h"
#include "support/child_process.h"
#include "support/temp_folder.h"

namespace kavuro {
namespace {

namespace fs = std::filesystem;
using test::ReadWholeFile;
using testing::HasSubstr;

// A title and artist that lie outside Latin-1, so writing them exercises Unicode text in every tag
// format.
constexpr char kTitle[] = "夜曲 (现场版)";
constexpr char kArtist[] = "周杰伦";
// The title another tagger left in a song, which stays.
constexpr char kOldTitle[] = "Old title";

fs::path Fixture(const std::string& name) {
    return fs::path(KAVURO_SONG_FIXTURES) / name;
}

// Replaces the file's whole content, in binary mode so no line endings are translated.
void Put(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Lists the folder's entries by name, skipping the folder's lock file, so a test can assert that
// tagging left no temporary copy beside the song.
std::set<fs::path> Names(const fs::path& folder) {
    std::set<fs::path> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename() != kFolderLockName) {
            names.insert(entry.path().filename());
        }
    }
    return names;
}

// Reads an unsigned integer of 1 to 8 bytes, most significant first; bytes 01 00 give 256. at()
// throws if the range runs past the end.
std::uint64_t BigEndian(const std::string& b, std::size_t at, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value = value << 8 | static_cast<unsigned char>(b.at(at + i));
    }
    return value;
}

// The same, least significant byte first: bytes 00 01 give 256.
std::uint64_t LittleEndian(const std::string& b, std::size_t at, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = value << 8 | static_cast<unsigned char>(b.at(at + i));
    }
    return value;
}

// The bytes of each format's audio, found by walking the file as its own readers do: what
// tagging must leave alone.

std::size_t Id3v2TagSize(const std::string& b) {
    // Size bytes 6 to 9 carry 7 bits each, and the 0x10 flag in byte 5 adds a 10-byte footer. For
    // size bytes 00 00 02 01 the tag spans 10 + (2 << 7 | 1) = 267 bytes.
    if (b.compare(0, 3, "ID3") != 0) {
        return 0;
    }
    std::size_t size = 0;
    for (int i = 6; i < 10; ++i) {
        size = size << 7 | (static_cast<unsigned char>(b.at(i)) & 0x7F);
    }
    return 10 + size + ((b.at(5) & 0x10) ? 10 : 0);
}

std::string Mp3Audio(const std::string& b) {
    const std::size_t start = Id3v2TagSize(b);
    std::size_t end = b.size();
    // A trailing 128-byte block that starts with TAG is an ID3v1 tag and is cut off as well, so
    // only the bytes between the two tags count as audio.
    if (end >= start + 128 && b.compare(end - 128, 3, "TAG") == 0) {
        end -= 128;
    }
    return b.substr(start, end - start);
}

std::string Mp4Audio(const std::string& b) {
    // Walks the top-level boxes. A box has a 32-bit size that includes its 8-byte header, or size
    // 1, meaning a 64-bit size follows and the header is 16 bytes. The payload of the first mdat
    // box is the audio.
    for (std::size_t at = 0; at + 8 <= b.size();) {
        std::uint64_t size = BigEndian(b, at, 4);
        std::size_t header = 8;
        if (size == 1) {
            size = BigEndian(b, at + 8, 8);
            header = 16;
        }
        // A size smaller than its header, such as 0, could never advance the walk, so the walk
        // ends with no audio.
        if (size < header) {
            break;
        }
        if (b.compare(at + 4, 4, "mdat") == 0) {
            return b.substr(at + header, size - header);
        }
        at += size;
    }
    return {};
}

std::string AsfAudio(const std::string& b) {
    const std::string dataObject("\x36\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C",
                                 16);
    // Each top-level object starts with a 16-byte GUID and a 64-bit little-endian size that counts
    // its 24-byte header. The data object is returned whole, header included.
    for (std::size_t at = 0; at + 24 <= b.size();) {
        const std::uint64_t size = LittleEndian(b, at + 16, 8);
        if (size < 24) {
            break;
        }
        if (b.compare(at, 16, dataObject) == 0) {
            return b.substr(at, size);
        }
        at += size;
    }
    return {};
}

std::string FlacAudio(const std::string& b) {
    std::size_t at = Id3v2TagSize(b);
    // After the fLaC marker come metadata blocks, each with a 4-byte header. The first header
    // byte's top bit marks the last block and the next three bytes give its length. Header bytes
    // 0x80 0 0 34 mark a last block of 34 bytes and move at on by 38.
    if (b.compare(at, 4, "fLaC") != 0) {
        return {};
    }
    at += 4;
    bool last = false;
    while (!last && at + 4 <= b.size()) {
        last = (b[at] & 0x80) != 0;
        at += 4 + BigEndian(b, at + 1, 3);
    }
    // If the blocks run to the end of the file, the result is empty, and the caller's check that
    // the audio is not empty then fails.
    return at < b.size() ? b.substr(at) : std::string();
}

std::string WavAudio(const std::string& b) {
    // Chunks start after the 12-byte RIFF header. Each has a 4-byte id and a 4-byte length, and an
    // odd length is followed by one pad byte, so a 7-byte chunk moves at on by 8 + 7 + 1 = 16.
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::uint64_t size = LittleEndian(b, at + 4, 4);
        if (b.compare(at, 4, "data") == 0) {
            return b.substr(at + 8, size);
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

// Every packet of an Ogg stream's pages, in order.
std::vector<std::string> OggPackets(const std::string& b) {
    std::vector<std::string> packets;
    std::string packet;
    // Each page has a 27-byte header whose last byte counts the lacing values that follow it; the
    // page body comes after those values.
    for (std::size_t at = 0; at + 27 <= b.size() && b.compare(at, 4, "OggS") == 0;) {
        const std::size_t segments = static_cast<unsigned char>(b[at + 26]);
        std::size_t body = at + 27 + segments;
        for (std::size_t s = 0; s < segments; ++s) {
            const std::size_t lace = static_cast<unsigned char>(b.at(at + 27 + s));
            packet += b.substr(body, lace);
            body += lace;
            // A lacing value of 255 means the packet goes on into the next segment, even across
            // pages, so packet keeps growing until a shorter value ends it. Lacing values 255,
            // 255, 10 make one 520-byte packet.
            if (lace < 255) {
                packets.push_back(std::move(packet));
                packet.clear();
            }
        }
        at = body;
    }
    return packets;
}

// The audio packets after the codec's header packets, each after its size.
std::string OggAudio(const std::string& b) {
    const std::vector<std::string> packets = OggPackets(b);
    if (packets.empty()) {
        return {};
    }
    std::size_t headers = 0;
    // The codec's header packets are skipped so that only audio packets are compared: three for
    // Vorbis, two for Opus, and two for Speex plus the extra-header count its first packet holds
    // at byte 68. For an unknown codec every packet counts as audio.
    if (packets[0].starts_with("\x01vorbis")) {
        headers = 3;
    } else if (packets[0].starts_with("OpusHead")) {
        headers = 2;
    } else if (packets[0].starts_with("Speex   ")) {
        headers = 2 + LittleEndian(packets[0], 68, 4);  // and its extra headers
    }
    std::string audio;
    for (std::size_t i = headers; i < packets.size(); ++i) {
        // Putting each packet's size in front of it keeps the packet boundaries in the comparison,
        // so bytes moved from one packet to another show as a change.
        audio += std::to_string(packets[i].size()) + ":" + packets[i];
    }
    return audio;
}

// Title and artist where this module writes them, read back by TagLib.
struct TitleArtist {
    std::string title;
    std::string artist;
    bool operator==(const TitleArtist&) const = default;
};

// Lets gtest print both fields when a TitleArtist comparison fails.
void PrintTo(const TitleArtist& tags, std::ostream* out) {
    *out << "{" << tags.title << ", " << tags.artist << "}";
}

std::string Utf8(const TagLib::String& text) {
    // to8Bit(true) yields UTF-8, so the text read back compares directly with the UTF-8 constants
    // here.
    return text.to8Bit(true);
}

// An ID3v2.3 tag's text frames, those written here in UTF-16.
TitleArtist Id3v2TitleArtist(const TagLib::ID3v2::Tag* tag) {
    // A missing tag fails the test but still returns empty fields, so the caller's comparison
    // reports what was read.
    if (tag == nullptr) {
        ADD_FAILURE() << "no ID3v2 tag";
        return {};
    }
    EXPECT_EQ(tag->header()->majorVersion(), 3u);
    TitleArtist read;
    // TIT2 and TPE1 must each appear exactly once, as text frames in UTF-16. The one exception is
    // a title equal to kOldTitle, which the prepared MP3 stores in Latin-1 and tagging must keep.
    for (const auto& [id, text] :
         {std::pair{"TIT2", &read.title}, std::pair{"TPE1", &read.artist}}) {
        const TagLib::ID3v2::FrameList& frames = tag->frameList(id);
        EXPECT_EQ(frames.size(), 1u) << id;
        for (const TagLib::ID3v2::Frame* frame : frames) {
            const auto* textFrame =
                dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(frame);
            *text = Utf8(frame->toString());
            EXPECT_TRUE(textFrame != nullptr &&
                        (textFrame->textEncoding() == TagLib::String::UTF16 || *text == kOldTitle))
                << id << " is no text frame in UTF-16";
        }
    }
    return read;
}

TitleArtist XiphTitleArtist(const TagLib::Ogg::XiphComment* comment) {
    if (comment == nullptr) {
        ADD_FAILURE() << "no Vorbis comment";
        return {};
    }
    const TagLib::Ogg::FieldListMap& fields = comment->fieldListMap();
    // Returns an empty string for a key that is absent, and flags a key that holds more than one
    // value.
    const auto one = [&](const char* key) {
        const auto field = fields.find(key);
        if (field == fields.end()) {
            return std::string();
        }
        EXPECT_EQ(field->second.size(), 1u) << key;
        return Utf8(field->second.front());
    };
    return {one("TITLE"), one("ARTIST")};
}

TitleArtist ReadMp3(const fs::path& path) {
    // The false argument skips reading audio properties; only the tags are needed.
    TagLib::MPEG::File file(path.c_str(), false);
    // No APE tag may remain or be added beside the ID3v2 tag.
    EXPECT_FALSE(file.hasAPETag());
    return Id3v2TitleArtist(file.ID3v2Tag());
}

TitleArtist ReadWav(const fs::path& path) {
    TagLib::RIFF::WAV::File file(path.c_str(), false);
    return Id3v2TitleArtist(file.ID3v2Tag());
}

TitleArtist ReadMp4(const fs::path& path) {
    TagLib::MP4::File file(path.c_str(), false);
    const auto one = [&](const char* key) {
        const TagLib::StringList texts = file.tag()->item(key).toStringList();
        EXPECT_EQ(texts.size(), 1u) << key;
        return texts.isEmpty() ? std::string() : Utf8(texts.front());
    };
    // \251 is the octal escape for byte 0xA9, which begins the MP4 title and artist item names.
    return {one("\251nam"), one("\251ART")};
}

TitleArtist ReadAsf(const fs::path& path) {
    TagLib::ASF::File file(path.c_str(), false);
    return {Utf8(file.tag()->title()), Utf8(file.tag()->artist())};
}

TitleArtist ReadFlac(const fs::path& path) {
    TagLib::FLAC::File file(path.c_str(), false);
    // FLAC must keep its tags only in the Vorbis comment, with no ID3 tag added around the stream.
    EXPECT_FALSE(file.hasID3v2Tag());
    EXPECT_FALSE(file.hasID3v1Tag());
    return XiphTitleArtist(file.xiphComment());
}

template <typename OggFile>
TitleArtist ReadOgg(const fs::path& path) {
    OggFile file(path.c_str(), false);
    return XiphTitleArtist(file.tag());
}

// A song that already says its title, its artist empty (or, where TagLib would not save
// an empty one, missing), as another tagger left it.

// Made by hand: TagLib drops an empty frame when it saves one. A Latin-1 title, and an
// artist frame that holds nothing but UTF-16's byte-order mark.
void PrepareMp3(const fs::path& path) {
    // Each ID3v2.3 frame is a 4-byte id, a 4-byte size and 2 flag bytes, then its content. The
    // title's content is 10 bytes: encoding byte 0 followed by "Old title". The artist's is 3
    // bytes: encoding byte 1 followed by the byte-order mark.
    const std::string frames = std::string("TIT2\0\0\0\x0A\0\0\0Old title", 20) +
                               std::string("TPE1\0\0\0\x03\0\0\x01\xFF\xFE", 13);
    // A 10-byte tag header follows: "ID3", version 3.0, no flags, and a size whose last byte holds
    // the frames' 33 bytes, which fits in 7 bits. The fixture's own bytes come after the tag.
    Put(path, std::string("ID3\x03\0\0\0\0\0", 9) + static_cast<char>(frames.size()) + frames +
                  ReadWholeFile(path));
}

void PrepareWav(const fs::path& path) {
    TagLib::RIFF::WAV::File file(path.c_str(), false);
    // The title is written in UTF-8 and saved as ID3v2.4. Tagging then has to handle a v2.4 tag,
    // while the checks afterwards require v2.3, with the kept title exempt from the UTF-16 rule.
    auto title =
        std::make_unique<TagLib::ID3v2::TextIdentificationFrame>("TIT2", TagLib::String::UTF8);
    title->setText(kOldTitle);
    // release() passes ownership of the frame to the tag.
    file.ID3v2Tag()->addFrame(title.release());
    ASSERT_TRUE(
        file.save(TagLib::RIFF::WAV::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v4));
}

void PrepareMp4(const fs::path& path) {
    TagLib::MP4::File file(path.c_str(), false);
    file.tag()->setItem("\251nam", TagLib::StringList(kOldTitle));
    // An artist item holding one empty string stands for the empty artist another tagger left
    // behind.
    file.tag()->setItem("\251ART", TagLib::StringList(TagLib::String()));
    ASSERT_TRUE(file.save());
}

void PrepareAsf(const fs::path& path) {
    TagLib::ASF::File file(path.c_str(), false);
    file.tag()->setTitle(kOldTitle);
    ASSERT_TRUE(file.save());
}

void PrepareXiph(TagLib::Ogg::XiphComment* comment) {
    comment->addField("TITLE", kOldTitle);
    // An artist of two spaces counts as empty, since the test expects tagging to fill it in.
    comment->addField("ARTIST", "  ");
}

void PrepareFlac(const fs::path& path) {
    TagLib::FLAC::File file(path.c_str(), false);
    // xiphComment(true) creates the comment if the file has none.
    PrepareXiph(file.xiphComment(true));
    ASSERT_TRUE(file.save());
}

template <typename OggFile>
void PrepareOgg(const fs::path& path) {
    OggFile file(path.c_str(), false);
    PrepareXiph(file.tag());
    ASSERT_TRUE(file.save());
}

// One format under test: the fixture to copy in, the extension passed to tagging, the parser that
// extracts its audio, the TagLib reader, and how to pre-tag the file as another tagger might.
struct FormatCase {
    std::string name;
    std::string fixture;    // in tests/songs/fixtures
    std::string extension;  // as the download names the song
    std::function<std::string(const std::string&)> audio;
    std::function<TitleArtist(const fs::path&)> read;
    std::function<void(const fs::path&)> prepare;
};

void PrintTo(const FormatCase& c, std::ostream* out) {
    *out << c.name;
}

// The Speex row is given ".ogg", the same extension as Vorbis, so the codec inside has to be found
// from the stream itself.
const FormatCase kFormats[] = {
    {"Mp3", "song.mp3", ".mp3", Mp3Audio, ReadMp3, PrepareMp3},
    {"M4a", "song.m4a", ".m4a", Mp4Audio, ReadMp4, PrepareMp4},
    {"Wma", "song.wma", ".wma", AsfAudio, ReadAsf, PrepareAsf},
    {"Flac", "song.flac", ".flac", FlacAudio, ReadFlac, PrepareFlac},
    {"OggVorbis", "song.ogg", ".ogg", OggAudio, ReadOgg<TagLib::Ogg::Vorbis::File>,
     PrepareOgg<TagLib::Ogg::Vorbis::File>},
    {"OggOpus", "song.opus", ".opus", OggAudio, ReadOgg<TagLib::Ogg::Opus::File>,
     PrepareOgg<TagLib::Ogg::Opus::File>},
    {"OggSpeex", "song.spx", ".ogg", OggAudio, ReadOgg<TagLib::Ogg::Speex::File>,
     PrepareOgg<TagLib::Ogg::Speex::File>},
    {"Wav", "song.wav", ".wav", WavAudio, ReadWav, PrepareWav},
};

// Other names the download saves a format under, when the song's address used them.
const FormatCase kOtherNames[] = {
    {"Mp3SavedAsMp2", "song.mp3", ".mp2", Mp3Audio, ReadMp3, PrepareMp3},
    {"M4aSavedAsM4r", "song.m4a", ".M4R", Mp4Audio, ReadMp4, PrepareMp4},
    {"WavSavedAsWave", "song.wav", ".wave", WavAudio, ReadWav, PrepareWav},
};

// Songs go into a folder with a Chinese name, as ".part" files: TagLib gets the path in
// its script and is told the format, never reads it from the name.
class SongTagsTest : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder());
        // Open's result is asserted false, so a true value means the folder could not be opened.
        ASSERT_FALSE(folder_.Open(folder()));
    }
    // Only the file name is passed, as UTF-8 bytes, so WriteSongTags finds the song relative to
    // the open folder rather than by its full path.
    SongTags Tag(const fs::path& part, std::string_view extension, std::string_view title,
                 std::string_view artist) const {
        const std::u8string name = part.filename().u8string();
        return WriteSongTags(folder_, std::string(name.begin(), name.end()), extension, title,
                             artist);
    }
    fs::path Part(const std::string& fixture, const std::string& name = "001 夜曲-周杰伦.part") {
        fs::create_directories(folder());
        // Copying overwrites any earlier file of the same name. Building the path from a u8string
        // keeps the name UTF-8 on every platform.
        const fs::path part = folder() / fs::path(std::u8string(name.begin(), name.end()));
        fs::copy_file(Fixture(fixture), part, fs::copy_options::overwrite_existing);
        return part;
    }
    fs::path folder() const { return temp_.Path() / fs::path(u8"下载的歌曲"); }

private:
    test::TempFolder temp_;
    DownloadFolder folder_;
};

class SongTagsFormat : public SongTagsTest, public testing::WithParamInterface<FormatCase> {};

TEST_P(SongTagsFormat, WritesTitleAndArtistAndLeavesTheAudio) {
    const FormatCase& c = GetParam();
    const fs::path part = Part(c.fixture);
    const std::string before = ReadWholeFile(part);

    const SongTags tags = Tag(part, c.extension, kTitle, kArtist);

    EXPECT_EQ(tags.kind, SongTags::Kind::Written) << tags.reason;
    EXPECT_TRUE(tags.Tagged());
    EXPECT_EQ(tags.reason, "");
    EXPECT_EQ(c.read(part), (TitleArtist{kTitle, kArtist}));
    const std::string after = ReadWholeFile(part);
    // A non-empty extract shows the parser actually found the audio, so the equality below does
    // not compare two empty strings.
    EXPECT_NE(c.audio(before), "");
    // EXPECT_TRUE keeps a failure from printing whole audio buffers.
    EXPECT_TRUE(c.audio(after) == c.audio(before)) << "the audio bytes changed";
    // Only the song remains in the folder, so any file used while writing is gone.
    EXPECT_EQ(Names(folder()), std::set<fs::path>{part.filename()});

    // Tagged once, a song is left as it is.
    EXPECT_EQ(Tag(part, c.extension, "Another title", "Another artist").kind,
              SongTags::Kind::AlreadyTagged);
    // The second call reports AlreadyTagged and leaves every byte as it was, even though different
    // text was offered.
    EXPECT_TRUE(ReadWholeFile(part) == after);
}

TEST_P(SongTagsFormat, KeepsATitleItHasAndFillsAnEmptyArtist) {
    const FormatCase& c = GetParam();
    const fs::path part = Part(c.fixture);
    // The prepared file already holds kOldTitle and an empty or missing artist.
    c.prepare(part);
    const std::string before = ReadWholeFile(part);

    const SongTags tags = Tag(part, c.extension, kTitle, kArtist);

    EXPECT_EQ(tags.kind, SongTags::Kind::Written) << tags.reason;
    // The existing title stays; only the empty artist is filled in.
    EXPECT_EQ(c.read(part), (TitleArtist{kOldTitle, kArtist}));
    EXPECT_TRUE(c.audio(ReadWholeFile(part)) == c.audio(before)) << "the audio bytes changed";
}

TEST_P(SongTagsFormat, BlankTitleAndArtistAddNothing) {
    const FormatCase& c = GetParam();
    const fs::path part = Part(c.fixture);
    const std::string before = ReadWholeFile(part);

    // A single space counts as blank. With nothing to write, the result is AlreadyTagged and the
    // file is unchanged.
    EXPECT_EQ(Tag(part, c.extension, " ", "").kind, SongTags::Kind::AlreadyTagged);
    EXPECT_TRUE(ReadWholeFile(part) == before);
}

INSTANTIATE_TEST_SUITE_P(Formats, SongTagsFormat, testing::ValuesIn(kFormats), test::CaseName());
INSTANTIATE_TEST_SUITE_P(OtherNames, SongTagsFormat, testing::ValuesIn(kOtherNames),
                         test::CaseName());

// ID3v2.3 with UTF-16 text (a byte-order mark after encoding byte 1), as Explorer and
// Windows Media Player read it, even for text Latin-1 could hold; no ID3v1 or APE tag
// comes with it.
TEST_F(SongTagsTest, Mp3TagIsId3v23InUtf16WithoutId3v1OrApe) {
    const fs::path part = Part("song.mp3");
    ASSERT_EQ(Tag(part, ".mp3", "Nocturne", kArtist).kind, SongTags::Kind::Written);

    const std::string bytes = ReadWholeFile(part);
    // The first five bytes must be "ID3", major version 3 and revision 0.
    EXPECT_EQ(bytes.substr(0, 5), std::string("ID3\x03\x00", 5));
    for (const std::string frame : {"TIT2", "TPE1"}) {
        const std::size_t at = bytes.find(frame);
        ASSERT_LT(at, Id3v2TagSize(bytes)) << frame;
        // The frame id's first match must lie inside the ID3v2 tag, not in the audio. Ten bytes
        // after it the content starts with encoding byte 1 and then the FF FE byte-order mark.
        EXPECT_EQ(bytes.substr(at + 10, 3), "\x01\xFF\xFE") << frame;
    }
    EXPECT_EQ(bytes.find("APETAGEX"), std::string::npos);
    // The last 128 bytes must not start with TAG, showing that no ID3v1 tag was added.
    EXPECT_NE(bytes.substr(bytes.size() - 128, 3), "TAG");
}

// An ID3v1 tag stays byte for byte; the ID3v2 tag, which players read first, gets the
// song's title and artist.
TEST_F(SongTagsTest, Mp3KeepsAnId3v1AsItWas) {
    const fs::path part = Part("song.mp3");
    // A hand-made 128-byte ID3v1 tag, with the title at offset 3 and the artist at offset 33.
    std::string id3v1 = "TAG" + std::string(125, '\0');
    id3v1.replace(3, 8, "v1 title");
    id3v1.replace(33, 9, "v1 artist");
    id3v1.back() = '\x0C';
    Put(part, ReadWholeFile(part) + id3v1);
    const std::string before = ReadWholeFile(part);

    ASSERT_EQ(Tag(part, ".mp3", kTitle, kArtist).kind, SongTags::Kind::Written);

    const std::string after = ReadWholeFile(part);
    // The old ID3v1 block stays as the file's last 128 bytes, byte for byte.
    EXPECT_EQ(after.substr(after.size() - 128), id3v1);
    EXPECT_TRUE(Mp3Audio(after) == Mp3Audio(before));
    EXPECT_EQ(ReadMp3(part), (TitleArtist{kTitle, kArtist}));
}

std::string FixtureBytes(const std::string& name) {
    return ReadWholeFile(Fixture(name));
}

// The fixed seed gives the same 4096 bytes on every run, so a failure repeats.
std::string RandomBytes() {
    std::mt19937 random(20240601);
    std::string bytes(4096, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random());
    }
    return bytes;
}

// Overwrites as many bytes as put holds, starting at the first match of find, so the length stays
// the same when both have equal size.
std::string WithBytes(std::string bytes, const std::string& find, const std::string& put) {
    bytes.replace(bytes.find(find), put.size(), put);
    return bytes;
}

// A file that tagging must refuse: a generator for its bytes, the extension it is offered, the
// expected kind, and part of the expected reason.
struct UntaggableCase {
    std::string name;
    std::function<std::string()> bytes;
    std::string extension;
    SongTags::Kind kind;
    std::string reasonHas;
};

void PrintTo(const UntaggableCase& c, std::ostream* out) {
    *out << c.name;
}

// Bytes of another format, or of none, are NotThatFormat. A file that starts right but stops short
// is Damaged. A format with no tags to write is NoTagsForFormat. Where the bytes reveal a format,
// the reason names it. In the lone ID3 row, the size bytes 00 00 7F 7F claim 127 * 128 + 127 =
// 16383 bytes of tag, but only 64 follow.
const UntaggableCase kUntaggable[] = {
    {"RandomBytesAsMp3", RandomBytes, ".mp3", SongTags::Kind::NotThatFormat, "not MP3"},
    {"EmptyFileAsMp3", [] { return std::string(); }, ".mp3", SongTags::Kind::NotThatFormat,
     "not MP3"},
    {"M4aAsMp3", [] { return FixtureBytes("song.m4a"); }, ".mp3", SongTags::Kind::NotThatFormat,
     "M4A, not MP3"},
    {"Mp3AsFlac", [] { return FixtureBytes("song.mp3"); }, ".flac", SongTags::Kind::NotThatFormat,
     "not FLAC"},
    {"FlacAsOgg", [] { return FixtureBytes("song.flac"); }, ".ogg", SongTags::Kind::NotThatFormat,
     "FLAC, not Ogg"},
    {"OggAsWma", [] { return FixtureBytes("song.ogg"); }, ".WMA", SongTags::Kind::NotThatFormat,
     "Ogg, not WMA"},
    {"Id3v2TagAloneAsMp3",
     [] { return std::string("ID3\x03\x00\x00\x00\x00\x7F\x7F", 10) + std::string(64, 'x'); },
     ".mp3", SongTags::Kind::NotThatFormat, "not MP3"},
    {"M4aCutShort", [] { return FixtureBytes("song.m4a").substr(0, 64); }, ".m4a",
     SongTags::Kind::Damaged, "M4A"},
    {"WmaCutShort", [] { return FixtureBytes("song.wma").substr(0, 40); }, ".wma",
     SongTags::Kind::Damaged, "WMA"},
    {"FlacCutInItsFirstBlock", [] { return FixtureBytes("song.flac").substr(0, 20); }, ".flac",
     SongTags::Kind::Damaged, "FLAC"},
    {"OggVorbisWithItsFirstPageAlone", [] { return FixtureBytes("song.ogg").substr(0, 58); },
     ".ogg", SongTags::Kind::Damaged, "Ogg"},
    {"WavWithoutChunks", [] { return FixtureBytes("song.wav").substr(0, 12); }, ".wav",
     SongTags::Kind::Damaged, "WAV"},
    {"OggOfAnUnknownCodec",
     [] { return WithBytes(FixtureBytes("song.ogg"), "\x01vorbis", "\x01zzzzzz"); }, ".ogg",
     SongTags::Kind::NoTagsForFormat, "codec"},
    {"OggFlac", [] { return FixtureBytes("song-flac.oga"); }, ".ogg",
     SongTags::Kind::NoTagsForFormat, "Ogg FLAC"},
    {"AacWithoutContainer", [] { return FixtureBytes("song.mp3"); }, ".aac",
     SongTags::Kind::NoTagsForFormat, ".aac"},
    {"NoExtension", [] { return FixtureBytes("song.mp3"); }, "", SongTags::Kind::NoTagsForFormat,
     "without extension"},
};

class SongTagsUntaggable : public SongTagsTest,
                           public testing::WithParamInterface<UntaggableCase> {};

// Bytes from anywhere are left as they were, with the reason, and leave no copy behind.
TEST_P(SongTagsUntaggable, LeavesTheFileAndSaysWhy) {
    const UntaggableCase& c = GetParam();
    // The fixture only gives the part its name; its content is replaced with the case's bytes
    // next.
    const fs::path part = Part("song.mp3");
    const std::string bytes = c.bytes();
    Put(part, bytes);

    const SongTags tags = Tag(part, c.extension, kTitle, kArtist);

    EXPECT_EQ(tags.kind, c.kind) << tags.reason;
    EXPECT_FALSE(tags.Tagged());
    EXPECT_THAT(tags.reason, HasSubstr(c.reasonHas));
    // The file is equal byte for byte, and the folder holds no extra name, so a refused file
    // leaves no copy behind.
    EXPECT_TRUE(ReadWholeFile(part) == bytes);
    EXPECT_EQ(Names(folder()), std::set<fs::path>{part.filename()});
}

INSTANTIATE_TEST_SUITE_P(Files, SongTagsUntaggable, testing::ValuesIn(kUntaggable),
                         test::CaseName());

TEST_F(SongTagsTest, MissingFileCannotBeOpened) {
    const SongTags tags = Tag(folder() / "missing.part", ".mp3", kTitle, kArtist);
    EXPECT_EQ(tags.kind, SongTags::Kind::CannotOpen);
    EXPECT_EQ(tags.reason, "no such file");
}

TEST_F(SongTagsTest, ReadOnlyFileIsLeftAsItWas) {
    const fs::path part = Part("song.m4a");
    const std::string before = ReadWholeFile(part);
    // Removes every write bit. If the file can still be opened for appending, the user can write
    // to read-only files, there is nothing to check, and the test is skipped.
    fs::permissions(part, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    if (std::ofstream(part, std::ios::binary | std::ios::app)) {
        fs::permissions(part, fs::perms::owner_write, fs::perm_options::add);
        GTEST_SKIP() << "this user may write read-only files";
    }

    const SongTags tags = Tag(part, ".m4a", kTitle, kArtist);

    EXPECT_EQ(tags.kind, SongTags::Kind::ReadOnly);
    EXPECT_THAT(tags.reason, HasSubstr("may not be written"));
    EXPECT_TRUE(ReadWholeFile(part) == before);
    EXPECT_EQ(Names(folder()), std::set<fs::path>{part.filename()});
    fs::permissions(part, fs::perms::owner_write, fs::perm_options::add);  // so it can go
}

// Downloads tag their songs on worker threads, several at once.
TEST_F(SongTagsTest, SongsAreTaggedOnSeveralThreadsAtOnce) {
    // Three rounds of all eight formats make 24 jobs, each with its own file and title, so each
    // file must end up holding its own title.
    constexpr int kRounds = 3;
    struct Job {
        const FormatCase* format;
        fs::path part;
        std::string title;
        SongTags tags;
    };
    std::vector<Job> jobs;
    for (int round = 0; round < kRounds; ++round) {
        for (const FormatCase& format : kFormats) {
            const std::string number = std::to_string(jobs.size());
            jobs.push_back({&format,
                            Part(format.fixture, "歌 " + number + ".part"),
                            "第" + number + "首",
                            {}});
        }
    }
    {
        // jobs is filled before any thread starts, so each thread's reference stays valid. The
        // jthreads join when this block ends, before the results are read.
        std::vector<std::jthread> threads;
        for (Job& job : jobs) {
            threads.emplace_back([this, &job] {
                job.tags = Tag(job.part, job.format->extension, job.title, kArtist);
            });
        }
    }
    for (const Job& job : jobs) {
        EXPECT_EQ(job.tags.kind, SongTags::Kind::Written) << job.format->name << job.tags.reason;
        EXPECT_EQ(job.format->read(job.part), (TitleArtist{job.title, kArtist}))
            << job.format->name;
    }
    // One file per job and nothing else, so no thread left a temporary copy.
    EXPECT_EQ(Names(folder()).size(), jobs.size());
}

// Another program's reader (Debian's python3-mutagen) finds the same title and artist in
// each format, and an ID3v2.3 tag in the MP3.
TEST_F(SongTagsTest, AnIndependentReaderFindsTheTags) {
#ifdef _WIN32
    GTEST_SKIP() << "the reader is a Linux program, to which Windows paths mean nothing";
#endif
    // If the interpreter at this fixed path cannot start, or mutagen fails to import, the test is
    // skipped rather than failed.
    const std::string python = "/usr/bin/python3";
    {
        test::ChildProcess probe(python, {"-c", "import mutagen"});
        if (!probe.Started() || probe.Wait().exitCode != 0) {
            GTEST_SKIP() << "no python3-mutagen here";
        }
    }
    // For each path the script prints the mutagen type name, the ID3v2 minor version for MP3 and
    // WAVE, and then the title and artist, joined by "|".
    std::vector<std::string> arguments = {"-c", R"(
import sys, mutagen
sys.stdout.reconfigure(encoding="utf-8")
for path in sys.argv[1:]:
    song = mutagen.File(path)
    kind, tags = type(song).__name__, song.tags
    if kind in ("MP3", "WAVE"):
        print(kind, "ID3v2.%d" % tags.version[1], tags["TIT2"], tags["TPE1"], sep="|")
    elif kind == "MP4":
        print(kind, tags["\xa9nam"][0], tags["\xa9ART"][0], sep="|")
    elif kind == "ASF":
        print(kind, tags["Title"][0], tags["Author"][0], sep="|")
    else:
        print(kind, tags["title"][0], tags["artist"][0], sep="|")
)"};
    // Paths are appended in kFormats order, which fixes the order of the expected lines.
    for (const FormatCase& format : kFormats) {
        const fs::path part = Part(format.fixture, format.name + ".part");
        ASSERT_EQ(Tag(part, format.extension, kTitle, kArtist).kind, SongTags::Kind::Written);
        arguments.push_back(part.string());
    }
    test::ChildProcess reader(python, arguments);
    const test::ChildResult result = reader.Wait();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string tags = std::string("|") + kTitle + "|" + kArtist + "\n";
    // The Speex file shows as OggSpeex although it was tagged under a ".ogg" name, and both ID3
    // formats must report version 2.3.
    EXPECT_EQ(result.out, "MP3|ID3v2.3" + tags + "MP4" + tags + "ASF" + tags + "FLAC" + tags +
                              "OggVorbis" + tags + "OggOpus" + tags + "OggSpeex" + tags +
                              "WAVE|ID3v2.3" + tags);
}

}  // namespace
}  // namespace kavuro
