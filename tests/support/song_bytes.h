// Bodies that the download takes for songs: an MP3's ID3v2.3 tag of its own, then bytes
// that differ from place to place, so that a piece out of order shows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kavuro::test {

// A song's body that says which song it is: an empty ID3v2.3 tag, then marker.
inline std::string Mp3Song(std::string_view marker) {
    return std::string("ID3\x03\0\0\0\0\0\0", 10).append(marker);
}

inline std::string Mp3Bytes(std::size_t size) {
    static constexpr char kTag[] = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0};
    std::string bytes(kTag, sizeof kTag);
    for (std::size_t i = bytes.size(); i < size; ++i) {
        bytes.push_back(static_cast<char>((i * 7 + 3) % 251));
    }
    bytes.resize(size);
    return bytes;
}

}  // namespace kavuro::test
