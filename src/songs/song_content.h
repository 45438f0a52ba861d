// What a downloaded body is, told from its first bytes: a song in one of the audio formats
// Kavuro saves, or what else it is. Only audio is saved, and the file's extension comes from
// the bytes: an address or a content type only chooses between equal names of one format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kavuro {

enum class AudioFormat { Mp3, Mp4, Asf, Flac, Ogg, Wave, Ape, Midi, Adts, Amr };

enum class NotAudioKind {
    Program,
    Script,
    PageOrText,
    Archive,
    DocumentOrInstaller,
    Image,
    Video,
    Empty,
    Unknown
};

struct ContentVerdict {
    enum class State { NeedMore, Audio, NotAudio };
    State state = State::NeedMore;
    AudioFormat format = AudioFormat::Mp3;      // when state is Audio
    NotAudioKind what = NotAudioKind::Unknown;  // when state is NotAudio

    bool operator==(const ContentVerdict&) const = default;
};

// Reads a body's first bytes as they arrive, in chunks of any size: the verdict never
// depends on how the body was cut. It holds at most kLookBytes of the body: an ID3 tag in
// front (which may be megabytes of cover art) is counted past, never kept.
class SongContentSniffer final {
public:
    // How far it looks past the start, or past the ID3 tags in front, before it decides.
    static constexpr std::size_t kLookBytes = 8 * 1024;

    // The verdict once the bytes so far decide it, else NeedMore. A decided verdict stays;
    // later bytes are not read.
    ContentVerdict Feed(std::string_view nextBytes);
    // The verdict for a body that ended here: never NeedMore.
    ContentVerdict Finish();

private:
    enum class Phase { Head, InTag, AfterTag, Decided };

    void Judge(bool ended);
    void Decide(ContentVerdict verdict);

    Phase phase_ = Phase::Head;
    std::string look_;                // the head, or the bytes after the tags
    std::uint64_t tagBytesLeft_ = 0;  // of the tag being counted past
    int tags_ = 0;                    // ID3 tags counted past so far
    ContentVerdict verdict_;
};

// The extension a song of format is saved under, lower case with the dot: the format's
// own (".mp3"), or hintExtension when it names the same format (".mp4" or ".m4b" for MP4,
// ".oga" or ".opus" for Ogg, ".midi" for MIDI, ...). Nothing else, so a hint such as
// ".exe" never comes through.
std::string SongExtension(AudioFormat format, std::string_view hintExtension);

// The format a song saved under extension (".MP3", ".opus", ...) is, case aside, by the
// same names as SongExtension's; nullopt for any other.
std::optional<AudioFormat> AudioFormatOfExtension(std::string_view extension);

// What a body is, in English words for tests and diagnostics: "a program", "a web page
// or text", ... (each front end says it in its own).
std::string_view NotAudioName(NotAudioKind kind);

}  // namespace kavuro
