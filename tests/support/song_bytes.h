// Bodies that the download takes for songs: an MP3's ID3v2.3 tag of its own, then bytes
// that differ from place to place, so that a piece out of order shows.
#pragma once

#include <cstddef>
#include <string>

namespace kavuro::test {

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
