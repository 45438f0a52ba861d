/*
 * Byte-level helpers for GBK text held in std::string: trimming, search that steps over
 * double-byte characters, and ASCII-only case folding. They also include size formatting and a
 * UTF-8 character check. IsLeadByte decides where a two-byte character starts, and positions
 * returned by FindText count bytes from 1.
 */
#include "text/text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace kavuro {

namespace {

constexpr unsigned char kSpace = 0x20;
constexpr unsigned char kFullWidthSpaceByte = 0xA1;  // A1 A1 is the full-width space

unsigned char ByteAt(std::string_view text, std::size_t index) {
    return static_cast<unsigned char>(text[index]);
}

bool IsFullWidthSpaceAt(std::string_view text, std::size_t index) {
    return index + 1 < text.size() && ByteAt(text, index) == kFullWidthSpaceByte &&
           ByteAt(text, index + 1) == kFullWidthSpaceByte;
}

unsigned char FoldAsciiCase(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

}  // namespace

std::int32_t TextLength(std::string_view text) {
    return static_cast<std::int32_t>(text.size());
}

int CompareTexts(std::string_view a, std::string_view b) {
    const int order = a.compare(b);  // char_traits<char>::compare orders bytes as unsigned
    return (order > 0) - (order < 0);
}

// Leading spaces need no boundary check, because begin always sits at the start of a character.
Text TrimBothEnds(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        if (ByteAt(text, begin) == kSpace) {
            begin += 1;
        } else if (IsFullWidthSpaceAt(text, begin)) {
            begin += 2;
        } else {
            break;
        }
    }

    std::size_t end = text.size();
    std::optional<std::size_t> spaceRunStart;
    // Trailing spaces need a forward walk. Scanning backward could take the trail byte of one pair
    // and the lead byte of the next for a full-width space A1 A1. The walk instead remembers where
    // the current run of spaces began.
    for (std::size_t i = begin; i < text.size();) {
        const unsigned char byte = ByteAt(text, i);
        if (!IsLeadByte(byte)) {
            if (byte == kSpace) {
                spaceRunStart = spaceRunStart.value_or(i);
            } else {
                spaceRunStart.reset();
            }
            i += 1;
        } else if (i + 1 == text.size()) {
            // A lead byte without its trail byte is no character: drop it, and keep the
            // spaces before it, which are no longer at the end of a character run.
            end = i;
            spaceRunStart.reset();
            break;
        } else {
            if (IsFullWidthSpaceAt(text, i)) {
                spaceRunStart = spaceRunStart.value_or(i);
            } else {
                spaceRunStart.reset();
            }
            i += 2;
        }
    }
    // Only a run that reaches the end is cut; any later non-space character has already reset it.
    if (spaceRunStart) {
        end = *spaceRunStart;
    }
    return Text(text.substr(begin, end - begin));
}

Text IntegerToText(std::int32_t value) {
    return std::to_string(value);
}

Text BytesToText(Bytes bytes) {
    // find gives npos when there is no NUL, and min then keeps the whole text.
    bytes.resize(std::min(bytes.size(), bytes.find('\0')));
    return bytes;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return FoldAsciiCase(static_cast<unsigned char>(a)) ==
                      FoldAsciiCase(static_cast<unsigned char>(b));
           });
}

std::int32_t FindText(std::string_view haystack, std::string_view needle,
                      std::optional<std::int32_t> start, bool ignoreCase) {
    const std::size_t length = haystack.size();
    // start counts from 1, and an absent or non-positive start searches from the first byte. Start
    // 5 begins at index 4, and a start past the end returns -1.
    const std::int64_t requested = start ? std::int64_t{*start} - 1 : 0;
    const std::size_t from = static_cast<std::size_t>(std::max<std::int64_t>(requested, 0));
    if (from >= length) {
        return -1;
    }
    if (needle.empty()) {
        return 1;
    }

    const auto sameBytes = [&](std::size_t at) {
        if (!ignoreCase) {
            return haystack.compare(at, needle.size(), needle) == 0;
        }
        for (std::size_t k = 0; k < needle.size(); ++k) {
            if (FoldAsciiCase(ByteAt(haystack, at + k)) != FoldAsciiCase(ByteAt(needle, k))) {
                return false;
            }
        }
        return true;
    };

    for (std::size_t at = from; at + needle.size() <= length;
         at += IsLeadByte(ByteAt(haystack, at)) ? 2 : 1) {
        if (sameBytes(at)) {
            return static_cast<std::int32_t>(at + 1);
        }
    }
    return -1;
}

std::string ByteCountText(double bytes) {
    static constexpr std::array<const char*, 5> kUnits = {"B", "KB", "MB", "GB", "TB"};
    std::size_t unit = 0;
    double value = std::max(bytes, 0.0);
    // Rounded as shown: 1023.96 KB reads "1.0 MB", not "1024 KB".
    while (unit + 1 < kUnits.size() && value >= 1023.95) {
        value /= 1024;
        ++unit;
    }
    std::array<char, 32> text{};
    // Bytes, and values from 9.95 up, show no decimal, which keeps "10.0" from appearing. 1536
    // reads "1.5 KB" and 20480 reads "20 KB".
    std::snprintf(text.data(), text.size(), unit == 0 || value >= 9.95 ? "%.0f %s" : "%.1f %s",
                  value, kUnits[unit]);
    return text.data();
}

// Returns the length of the well-formed UTF-8 character at the start of text. Empty, truncated,
// overlong, surrogate or out-of-range input gives 0. Leads C0, C1 and F5-F7 pass the first test
// and fail only on the range checks below.
std::size_t Utf8CharacterBytes(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t size = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        size = 2;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        size = 3;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        size = 4;
        least = 0x10000;
    } else {
        return 0;
    }
    if (size > text.size()) {
        return 0;
    }
    // 0x7F >> size keeps just the payload bits of the lead: size 2 gives 0x1F, size 3 gives 0x0F
    // and size 4 gives 0x07.
    char32_t code = lead & (0x7F >> size);
    for (std::size_t k = 1; k < size; ++k) {
        const auto next = static_cast<unsigned char>(text[k]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (next & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code < least || code > 0x10FFFF || surrogate ? 0 : size;
}

std::string AsciiLowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        c = static_cast<char>(FoldAsciiCase(static_cast<unsigned char>(c)));
    }
    return lower;
}

}  // namespace kavuro
