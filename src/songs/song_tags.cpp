#include "songs/song_tags.h"

#include <taglib/asffile.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/tag.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tfilestream.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "songs/song_content.h"
#include "songs/song_file_name.h"
#include "text/text.h"

namespace kavuro {
namespace {

// The containers an extension can name.
enum class Format { Mp3, Mp4, Asf, Flac, Ogg, Wav };

// What TagLib opens: the container, and for Ogg its codec.
enum class Codec { Mpeg, Mp4, Asf, Flac, OggVorbis, OggOpus, OggSpeex, Wav };

// Named as the sniffer names what it saves, so that every song it saves under a
// format's name can take tags.
std::optional<Format> FormatOfExtension(std::string_view extension) {
    const std::optional<AudioFormat> audio = AudioFormatOfExtension(extension);
    if (!audio) {
        return std::nullopt;
    }
    switch (*audio) {
        case AudioFormat::Mp3:
            return Format::Mp3;
        case AudioFormat::Mp4:
            return Format::Mp4;
        case AudioFormat::Asf:
            return Format::Asf;
        case AudioFormat::Flac:
            return Format::Flac;
        case AudioFormat::Ogg:
            return Format::Ogg;
        case AudioFormat::Wave:
            return Format::Wav;
        case AudioFormat::Ape:
        case AudioFormat::Midi:
        case AudioFormat::Adts:
        case AudioFormat::Amr:
            break;
    }
    return std::nullopt;
}

std::string FormatName(Format format) {
    switch (format) {
        case Format::Mp3:
            return "MP3";
        case Format::Mp4:
            return "M4A";
        case Format::Asf:
            return "WMA";
        case Format::Flac:
            return "FLAC";
        case Format::Ogg:
            return "Ogg";
        case Format::Wav:
            return "WAV";
    }
    return {};
}

SongTags Ended(SongTags::Kind kind, std::string reason = {}) {
    return SongTags{.kind = kind, .reason = std::move(reason)};
}

// Where the audio starts: past the ID3v2 tags in front of it (MP3 and FLAC files may
// carry one, or several).
long SkipId3v2Tags(TagLib::IOStream& stream) {
    const long length = stream.length();
    long offset = 0;
    while (offset < length) {
        stream.seek(offset);
        const TagLib::ByteVector head = stream.readBlock(TagLib::ID3v2::Header::size());
        if (head.size() < TagLib::ID3v2::Header::size() ||
            !head.startsWith(TagLib::ID3v2::Header::fileIdentifier())) {
            break;
        }
        // At most 256 MiB a tag: no sum passes the length by more than that.
        offset += static_cast<long>(
            std::min<unsigned>(TagLib::ID3v2::Header(head).completeTagSize(), length - offset));
    }
    return offset;
}

// The container whose mark the bytes at offset bear; MPEG audio has none.
std::optional<Format> MarkedFormat(TagLib::IOStream& stream, long offset) {
    const TagLib::ByteVector asfHeader(
        "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
    stream.seek(offset);
    const TagLib::ByteVector head = stream.readBlock(16);
    if (head.startsWith("fLaC")) {
        return Format::Flac;
    }
    if (head.startsWith("OggS")) {
        return Format::Ogg;
    }
    if (head.startsWith("RIFF") && head.containsAt("WAVE", 8)) {
        return Format::Wav;
    }
    if (head.containsAt("ftyp", 4)) {
        return Format::Mp4;
    }
    if (head == asfHeader) {
        return Format::Asf;
    }
    return std::nullopt;
}

// The first bytes of an Ogg stream's first packet: they name its codec.
TagLib::ByteVector OggFirstPacket(TagLib::IOStream& stream) {
    constexpr unsigned kPageHeaderSize = 27;
    stream.seek(0);
    const TagLib::ByteVector header = stream.readBlock(kPageHeaderSize);
    if (header.size() < kPageHeaderSize) {
        return {};
    }
    stream.seek(kPageHeaderSize + static_cast<unsigned char>(header[kPageHeaderSize - 1]));
    return stream.readBlock(8);
}

// The codec TagLib is to open the stream as, when its bytes are the format the extension
// names; else why not. Never the file's name: a ".part" names nothing.
std::variant<Codec, SongTags> Recognise(TagLib::IOStream& stream, Format format) {
    const std::optional<Format> marked = MarkedFormat(stream, 0);
    const long audio = SkipId3v2Tags(stream);
    const std::optional<Format> markedAfterTags = audio == 0 ? marked : MarkedFormat(stream, audio);
    const auto notThat = [&]() {
        const std::optional<Format> seen = markedAfterTags ? markedAfterTags : marked;
        return Ended(SongTags::Kind::NotThatFormat,
                     seen ? "the bytes are " + FormatName(*seen) + ", not " + FormatName(format)
                          : "the bytes are not " + FormatName(format));
    };
    switch (format) {
        case Format::Mp3:
            if (markedAfterTags || !TagLib::MPEG::File::isSupported(&stream)) {
                return notThat();
            }
            return Codec::Mpeg;
        case Format::Flac:
            if (markedAfterTags != Format::Flac) {
                return notThat();
            }
            return Codec::Flac;
        case Format::Mp4:
        case Format::Asf:
        case Format::Wav:
            if (marked != format) {
                return notThat();
            }
            return format == Format::Mp4   ? Codec::Mp4
                   : format == Format::Asf ? Codec::Asf
                                           : Codec::Wav;
        case Format::Ogg: {
            if (marked != Format::Ogg) {
                return notThat();
            }
            const TagLib::ByteVector packet = OggFirstPacket(stream);
            if (packet.startsWith("\x01vorbis")) {
                return Codec::OggVorbis;
            }
            if (packet.startsWith("OpusHead")) {
                return Codec::OggOpus;
            }
            if (packet.startsWith("Speex   ")) {
                return Codec::OggSpeex;
            }
            // TagLib 1.13 rewrites an Ogg FLAC's comment header without its last-header
            // flag, and the stream no longer opens.
            if (packet.startsWith("\x7F"
                                  "FLAC")) {
                return Ended(SongTags::Kind::NoTagsForFormat,
                             "no tags are written into Ogg FLAC files");
            }
            return Ended(SongTags::Kind::NoTagsForFormat,
                         "an Ogg stream of a codec without tags here");
        }
    }
    return notThat();
}

std::unique_ptr<TagLib::File> Open(Codec codec, TagLib::IOStream& stream) {
    // Only the tags: the audio's properties need not be read.
    constexpr bool kReadProperties = false;
    // Some readers start where the stream stands (ASF's), not at its start.
    stream.seek(0);
    switch (codec) {
        case Codec::Mpeg:
            return std::make_unique<TagLib::MPEG::File>(
                &stream, TagLib::ID3v2::FrameFactory::instance(), kReadProperties);
        case Codec::Mp4:
            return std::make_unique<TagLib::MP4::File>(&stream, kReadProperties);
        case Codec::Asf:
            return std::make_unique<TagLib::ASF::File>(&stream, kReadProperties);
        case Codec::Flac:
            return std::make_unique<TagLib::FLAC::File>(
                &stream, TagLib::ID3v2::FrameFactory::instance(), kReadProperties);
        case Codec::OggVorbis:
            return std::make_unique<TagLib::Ogg::Vorbis::File>(&stream, kReadProperties);
        case Codec::OggOpus:
            return std::make_unique<TagLib::Ogg::Opus::File>(&stream, kReadProperties);
        case Codec::OggSpeex:
            return std::make_unique<TagLib::Ogg::Speex::File>(&stream, kReadProperties);
        case Codec::Wav:
            // Its format chunk, read with the properties, tells a WAV from a RIFF shell.
            return std::make_unique<TagLib::RIFF::WAV::File>(&stream, true);
    }
    return nullptr;
}

// Whether TagLib found the format's structure whole. A RIFF shell without a format chunk
// opens, but takes no tag chunk that can be found again.
bool Whole(Codec codec, const TagLib::File& file) {
    return file.isValid() && (codec != Codec::Wav || (file.audioProperties() != nullptr &&
                                                      file.audioProperties()->sampleRate() > 0));
}

struct Wanted {
    TagLib::String title;
    TagLib::String artist;
};

bool Blank(const TagLib::String& text) {
    return text.stripWhiteSpace().isEmpty();
}

// The frame's text, when every frame of that kind is blank; whether it did. A frame that
// cannot be read (compressed or encrypted) is not blank: it stays. The frame is built
// with its encoding: TagLib's default encoding is one setting for every thread.
bool FillId3v2Frame(TagLib::ID3v2::Tag& tag, const char* frameId, const TagLib::String& text) {
    if (text.isEmpty()) {
        return false;
    }
    for (const TagLib::ID3v2::Frame* frame : tag.frameList(frameId)) {
        if (dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(frame) == nullptr ||
            !Blank(frame->toString())) {
            return false;
        }
    }
    tag.removeFrames(frameId);
    auto frame = std::make_unique<TagLib::ID3v2::TextIdentificationFrame>(
        TagLib::ByteVector(frameId), TagLib::String::UTF16);
    frame->setText(text);
    tag.addFrame(frame.release());
    return true;
}

bool FillId3v2(TagLib::ID3v2::Tag& tag, const Wanted& wanted) {
    const bool title = FillId3v2Frame(tag, "TIT2", wanted.title);
    const bool artist = FillId3v2Frame(tag, "TPE1", wanted.artist);
    return title || artist;
}

// MP4's item atoms, ASF's content description and Vorbis comments through TagLib's own
// title and artist: each keeps its text in Unicode whatever the setting.
bool FillTag(TagLib::Tag& tag, const Wanted& wanted) {
    bool filled = false;
    if (!wanted.title.isEmpty() && Blank(tag.title())) {
        tag.setTitle(wanted.title);
        filled = true;
    }
    if (!wanted.artist.isEmpty() && Blank(tag.artist())) {
        tag.setArtist(wanted.artist);
        filled = true;
    }
    return filled;
}

// Whether the file's tags took anything of wanted (in memory only).
bool Fill(Codec codec, TagLib::File& file, const Wanted& wanted) {
    switch (codec) {
        case Codec::Mpeg:
            return FillId3v2(*static_cast<TagLib::MPEG::File&>(file).ID3v2Tag(true), wanted);
        case Codec::Wav:
            return FillId3v2(*static_cast<TagLib::RIFF::WAV::File&>(file).ID3v2Tag(), wanted);
        case Codec::Flac:
            // The Vorbis comment only: an ID3 tag is no FLAC's own.
            return FillTag(*static_cast<TagLib::FLAC::File&>(file).xiphComment(true), wanted);
        default:
            return FillTag(*file.tag(), wanted);
    }
}

bool Save(Codec codec, TagLib::File& file) {
    switch (codec) {
        case Codec::Mpeg:
            // ID3v2.3: what Explorer and Windows Media Player read reliably. The ID3v1 and
            // APE tags stay as they are, none is added, and no values are copied between them.
            return static_cast<TagLib::MPEG::File&>(file).save(
                TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3,
                TagLib::File::DoNotDuplicate);
        case Codec::Wav:
            return static_cast<TagLib::RIFF::WAV::File&>(file).save(
                TagLib::RIFF::WAV::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3);
        default:
            return file.save();
    }
}

// The file opened by TagLib as the codec the extension and its bytes agree on.
struct OpenedSong {
    std::unique_ptr<TagLib::FileStream> stream;
    std::optional<Codec> codec;
    std::unique_ptr<TagLib::File> file;
    SongTags refusal;
};

OpenedSong OpenSong(const std::filesystem::path& path, Format format) {
    OpenedSong song;
    // path.c_str() is wide on Windows: TagLib opens the name as given, in any script.
    song.stream = std::make_unique<TagLib::FileStream>(path.c_str(), false);
    if (!song.stream->isOpen()) {
        std::error_code error;
        const bool exists = std::filesystem::exists(path, error);
        song.refusal =
            Ended(SongTags::Kind::CannotOpen, exists ? "cannot be read" : "no such file");
        return song;
    }
    std::variant<Codec, SongTags> recognised = Recognise(*song.stream, format);
    if (SongTags* refusal = std::get_if<SongTags>(&recognised)) {
        song.refusal = std::move(*refusal);
        return song;
    }
    song.codec = std::get<Codec>(recognised);
    song.file = Open(*song.codec, *song.stream);
    if (!song.file || !Whole(*song.codec, *song.file)) {
        song.file.reset();
        song.refusal = Ended(SongTags::Kind::Damaged,
                             "a damaged or cut short " + FormatName(format) + " file");
    }
    return song;
}

// The copy's tags read back: a write that failed on the way (a full disk) shows as tags
// that did not come back.
std::optional<SongTags> ReadBack(const std::filesystem::path& copy, Format format,
                                 const Wanted& wanted) {
    OpenedSong song = OpenSong(copy, format);
    if (!song.file || Fill(*song.codec, *song.file, wanted)) {
        return Ended(SongTags::Kind::WriteFailed, "the tags did not read back");
    }
    return std::nullopt;
}

// The copy tagged, saved and read back; its refusal when any step fails.
std::optional<SongTags> TagCopy(const std::filesystem::path& copy, Format format,
                                const Wanted& wanted) {
    {
        OpenedSong song = OpenSong(copy, format);
        if (!song.file || song.stream->readOnly()) {
            return Ended(SongTags::Kind::WriteFailed, "the tagged copy cannot be opened");
        }
        Fill(*song.codec, *song.file, wanted);
        if (!Save(*song.codec, *song.file)) {
            return Ended(SongTags::Kind::WriteFailed, "the tags could not be saved");
        }
    }
    return ReadBack(copy, format, wanted);
}

// A copy of from under to, made through the folder (nothing planted under to is followed):
// head, then from's bytes past its first skipped.
std::error_code CopyInFolder(const DownloadFolder& folder, std::string_view from,
                             std::string_view to, std::string_view head = {},
                             std::uint64_t skipped = 0) {
    if (folder.Look(to).kind == FolderEntry::Kind::Regular) {
        folder.Remove(to);  // left by a run that ended while tagging
    }
    FolderFile source;
    FolderFile copy;
    if (std::error_code error = folder.OpenFile(from, FileMode::Read, source)) {
        return error;
    }
    if (std::error_code error = folder.OpenFile(to, FileMode::CreateNew, copy)) {
        return error;
    }
    if (std::error_code error = copy.Write(head)) {
        return error;
    }
    std::vector<char> piece(256 * 1024);
    for (;;) {
        std::size_t got = 0;
        if (std::error_code error = source.Read(piece, got)) {
            return error;
        }
        if (got == 0) {
            return copy.Close();
        }
        const std::size_t skip = static_cast<std::size_t>(std::min<std::uint64_t>(skipped, got));
        skipped -= skip;
        if (std::error_code error = copy.Write({piece.data() + skip, got - skip})) {
            return error;
        }
    }
}

// An MP3's new ID3v2.3 tag, and the bytes of the tag it replaces at the file's start, when
// the tag can simply be put in front of the audio: one pass writes the tagged copy, where
// TagLib would move the whole file a kilobyte at a time to make room. Nullopt where TagLib
// found its tag elsewhere.
struct TagInFront {
    TagLib::ByteVector tag;
    std::uint64_t replaced = 0;
};
std::optional<TagInFront> Mp3TagInFront(TagLib::IOStream& stream, TagLib::MPEG::File& file,
                                        bool hadId3v2) {
    stream.seek(0);
    const TagLib::ByteVector head = stream.readBlock(TagLib::ID3v2::Header::size());
    const bool tagAtStart = head.size() == TagLib::ID3v2::Header::size() &&
                            head.startsWith(TagLib::ID3v2::Header::fileIdentifier());
    if (hadId3v2 != tagAtStart) {
        return std::nullopt;
    }
    return TagInFront{.tag = file.ID3v2Tag(true)->render(TagLib::ID3v2::v3),
                      .replaced = tagAtStart ? TagLib::ID3v2::Header(head).completeTagSize() : 0};
}

}  // namespace

SongTags WriteSongTags(const DownloadFolder& folder, std::string_view name,
                       std::string_view extension, std::string_view title,
                       std::string_view artist) {
    const std::optional<Format> format = FormatOfExtension(extension);
    if (!format) {
        return Ended(SongTags::Kind::NoTagsForFormat,
                     "no tags are written into " + (extension.empty()
                                                        ? std::string("a file without extension")
                                                        : std::string(extension) + " files"));
    }
    const Wanted wanted{
        .title = TagLib::String(std::string(title), TagLib::String::UTF8).stripWhiteSpace(),
        .artist = TagLib::String(std::string(artist), TagLib::String::UTF8).stripWhiteSpace()};
    if (wanted.title.isEmpty() && wanted.artist.isEmpty()) {
        return Ended(SongTags::Kind::AlreadyTagged);  // nothing to write
    }
    const FolderEntry entry = folder.Look(name);
    if (entry.kind != FolderEntry::Kind::Regular) {
        return Ended(SongTags::Kind::CannotOpen,
                     entry.kind == FolderEntry::Kind::None ? "no such file" : "not a plain file");
    }
    const std::filesystem::path file = FileInFolder(folder.Path(), std::string(name));
    std::optional<TagInFront> inFront;
    {
        // The file itself is only read: whether it needs tags, and may take them.
        OpenedSong song = OpenSong(file, *format);
        if (!song.file) {
            return song.refusal;
        }
        const bool hadId3v2 = *song.codec == Codec::Mpeg &&
                              static_cast<TagLib::MPEG::File&>(*song.file).hasID3v2Tag();
        if (!Fill(*song.codec, *song.file, wanted)) {
            return Ended(SongTags::Kind::AlreadyTagged);
        }
        if (song.stream->readOnly()) {
            return Ended(SongTags::Kind::ReadOnly,
                         "the file may not be written (read-only, or open in another program)");
        }
        if (*song.codec == Codec::Mpeg) {
            inFront =
                Mp3TagInFront(*song.stream, static_cast<TagLib::MPEG::File&>(*song.file), hadId3v2);
        }
    }
    const std::string copy = std::string(name) + ".tags";
    std::optional<SongTags> failed;
    const std::error_code copied =
        inFront ? CopyInFolder(folder, name, copy, {inFront->tag.data(), inFront->tag.size()},
                               inFront->replaced)
                : CopyInFolder(folder, name, copy);
    if (copied) {
        failed = Ended(SongTags::Kind::WriteFailed, "cannot copy it: " + copied.message());
    } else if (inFront) {
        failed = ReadBack(FileInFolder(folder.Path(), copy), *format, wanted);
    } else {
        failed = TagCopy(FileInFolder(folder.Path(), copy), *format, wanted);
    }
    if (!failed) {
        // The copy takes the name: removed first, since a rename in the folder never
        // replaces. A run cut between the two keeps the tagged copy and fetches the song
        // again.
        std::error_code error = folder.Remove(name);
        if (!error) {
            error = folder.Rename(copy, name);
        }
        if (error) {
            failed = Ended(SongTags::Kind::WriteFailed,
                           "cannot put the tagged copy in place: " + error.message());
        }
    }
    if (failed) {
        folder.Remove(copy);
        return *failed;
    }
    return Ended(SongTags::Kind::Written);
}

}  // namespace kavuro
