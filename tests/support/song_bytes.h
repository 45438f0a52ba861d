// Bodies that the download takes for songs, as MP3s are: an ID3v2.3 tag of their own (empty),
// then MPEG-1 Layer III frames (128 kbit/s, 44.1 kHz) whose payload differs from place to
// place, so that a piece out of order shows; tags can be written into them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace kavuro::test {

inline constexpr std::size_t kMp3FrameBytes = 417;

// The frames of payload, each payload cut to a frame's room; the last filled with zeros.
inline std::string Mp3Frames(std::string_view payload) {
    static constexpr char kHeader[] = {'\xFF', '\xFB', '\x90', '\x64'};
    constexpr std::size_t room = kMp3FrameBytes - sizeof kHeader;
    std::string frames;
    // Two frames at least: a frame's sync is taken only with the next one after it.
    for (std::size_t at = 0; at < payload.size() || frames.size() < 2 * kMp3FrameBytes;
         at += room) {
        frames.append(kHeader, sizeof kHeader);
        const std::string_view piece = at < payload.size() ? payload.substr(at, room) : "";
        frames.append(piece).append(room - piece.size(), '\0');
    }
    return frames;
}

inline std::string EmptyId3Tag() {
    return std::string("ID3\x03\0\0\0\0\0\0", 10);
}

// A song's body that says which song it is: marker in its frames.
inline std::string Mp3Song(std::string_view marker) {
    return EmptyId3Tag() + Mp3Frames(marker);
}

// A song of exactly size bytes (its last frame cut short when size says so).
inline std::string Mp3Bytes(std::size_t size) {
    std::string payload;
    for (std::size_t i = 0; i < size; ++i) {
        payload.push_back(static_cast<char>((i * 7 + 3) % 251));
    }
    std::string bytes = EmptyId3Tag() + Mp3Frames(payload);
    bytes.resize(size);
    return bytes;
}

// A file's bytes after its ID3v2 tag: the audio, which tagging never changes.
inline std::string AudioOf(const std::string& file) {
    if (file.size() < 10 || file.compare(0, 3, "ID3") != 0) {
        return file;
    }
    std::size_t size = 0;
    for (std::size_t i = 6; i < 10; ++i) {
        size = size << 7 | (static_cast<unsigned char>(file[i]) & 0x7F);
    }
    return file.substr(std::min(file.size(), 10 + size));
}

}  // namespace kavuro::test
