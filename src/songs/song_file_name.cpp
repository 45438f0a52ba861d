/*
 * Builds the file stem for a song from its playlist position and display text, in a form that is
 * valid on Windows and Linux. It also finds a song's extension from its address or its content
 * type. SongFileStem writes the "NNN " prefix and passes the rest to SafeFileName with a byte
 * budget. SafeFileName replaces refused characters, cuts the name without splitting a character,
 * trims it, and marks reserved device stems. FileInFolder joins a UTF-8 name onto a folder path.
 */
#include "songs/song_file_name.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "text/text.h"

namespace kavuro {
namespace {

constexpr std::string_view kForbidden = "<>:\"/\\|?*";
// Room after a song's stem for " (99)", the widest extension and ".part".
constexpr std::size_t kRoomAfterStem = 24;

// Equal lengths plus a case-insensitive prefix match amount to a case-insensitive whole match.
bool EqualsNoCase(std::string_view text, std::string_view other) {
    return text.size() == other.size() && StartsWithNoCase(text, other);
}

void TrimTrailingDotsAndSpaces(std::string& name) {
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) {
        name.pop_back();
    }
}

// Windows opens a device for these names whatever extension follows.
bool IsReservedStem(std::string_view stem) {
    // Trailing spaces are stripped before comparing, so "CON " still counts as reserved.
    while (!stem.empty() && stem.back() == ' ') {
        stem.remove_suffix(1);
    }
    for (const std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
        if (EqualsNoCase(stem, device)) {
            return true;
        }
    }
    // Only COM1 to COM9 and LPT1 to LPT9 match here, so "COM0" and "COM10" are not reserved.
    return stem.size() == 4 && (StartsWithNoCase(stem, "COM") || StartsWithNoCase(stem, "LPT")) &&
           stem[3] >= '1' && stem[3] <= '9';
}

}  // namespace

std::string SafeFileName(std::string_view text, std::size_t maxBytes) {
    // One byte is held back for the '_' that a reserved stem gets, so the marked name still fits.
    // For example, 240 becomes 239, and 0 or 1 becomes 1.
    maxBytes = std::max<std::size_t>(maxBytes, 2) - 1;  // room for a reserved name's '_'
    std::string name;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t size = Utf8CharacterBytes(text.substr(i));
        // A size of 0 means invalid UTF-8 at i. That one byte becomes '_', and the loop advances
        // by a single byte.
        std::string_view piece = size == 0 ? "_" : text.substr(i, size);
        const auto byte = static_cast<unsigned char>(text[i]);
        if (size == 1 &&
            (byte < 0x20 || byte == 0x7F || kForbidden.find(text[i]) != kForbidden.npos)) {
            piece = "_";
        }
        // The loop stops before any piece that would overflow, so a multibyte character is never
        // split.
        if (name.size() + piece.size() > maxBytes) {
            break;
        }
        name.append(piece);
        i += std::max<std::size_t>(size, 1);
    }
    // Trimming comes after the cut, because the cut can leave a trailing dot or space.
    TrimTrailingDotsAndSpaces(name);
    if (name.empty()) {
        return "_";
    }
    // The stem runs up to the first dot, so "con.tar.mp3" becomes "con_.tar.mp3".
    const std::size_t stemEnd = std::min(name.find('.'), name.size());
    if (IsReservedStem(std::string_view(name).substr(0, stemEnd))) {
        // Built anew: GCC 12 at -O3 takes an insert for an overlapping copy (-Wrestrict).
        std::string marked(name, 0, stemEnd);
        marked.push_back('_');
        marked.append(name, stemEnd);
        return marked;
    }
    return name;
}

std::string SongFileStem(std::size_t position, std::string_view nameAndSinger) {
    std::array<char, 24> number{};
    // Position 7 gives "007 " and position 1234 gives "1234 ". The 24-byte buffer fits any size_t.
    std::snprintf(number.data(), number.size(), "%03zu ", position);
    std::string stem(number.data());
    // A song without a singer reads "name-" in the list; its file is just "name".
    if (nameAndSinger.size() > 1 && nameAndSinger.ends_with('-')) {
        nameAndSinger.remove_suffix(1);
    }
    // For a three-digit position the budget is 240 - 24 - 4 = 212 bytes.
    return stem + SafeFileName(nameAndSinger, kMaxFileNameBytes - kRoomAfterStem - stem.size());
}

std::string ExtensionFromAddress(std::string_view address) {
    const std::size_t scheme = address.find("://");
    if (scheme == std::string_view::npos) {
        return {};
    }
    // The query and fragment are cut first, so ".../song.mp3?x=1" still yields ".mp3".
    address = address.substr(0, address.find_first_of("?#"));
    const std::size_t pathStart = address.find('/', scheme + 3);
    if (pathStart == std::string_view::npos) {
        return {};
    }
    const std::string_view segment = address.substr(address.rfind('/') + 1);
    const std::size_t dot = segment.rfind('.');
    // A dot at 0 marks a name like ".mp3", not an extension.
    if (dot == std::string_view::npos || dot == 0) {
        return {};
    }
    const std::string_view extension = segment.substr(dot + 1);
    if (extension.empty() || extension.size() > 5 ||
        !std::all_of(extension.begin(), extension.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        })) {
        return {};
    }
    std::string dotted = ".";
    return dotted.append(AsciiLowerCase(extension));
}

std::string ExtensionFromContentType(std::string_view contentType) {
    // Parameters such as "; charset=..." and trailing spaces are dropped before the
    // case-insensitive match.
    contentType = contentType.substr(0, contentType.find(';'));
    while (!contentType.empty() && contentType.back() == ' ') {
        contentType.remove_suffix(1);
    }
    constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kKnown{{
        {"audio/mpeg", ".mp3"},
        {"audio/mp3", ".mp3"},
        {"audio/mpeg3", ".mp3"},
        {"audio/x-mpeg", ".mp3"},
        {"audio/x-ms-wma", ".wma"},
        {"audio/mp4", ".m4a"},
        {"audio/x-m4a", ".m4a"},
        {"audio/m4a", ".m4a"},
        {"audio/aac", ".aac"},
        {"audio/flac", ".flac"},
        {"audio/x-flac", ".flac"},
        {"audio/ogg", ".ogg"},
        {"application/ogg", ".ogg"},
        {"audio/wav", ".wav"},
        {"audio/x-wav", ".wav"},
        {"audio/x-ape", ".ape"},
        {"audio/midi", ".mid"},
    }};
    for (const auto& [type, extension] : kKnown) {
        if (EqualsNoCase(contentType, type)) {
            return std::string(extension);
        }
    }
    return {};
}

std::filesystem::path FileInFolder(const std::filesystem::path& folder, const std::string& name) {
    // Going through std::u8string makes the path read the bytes as UTF-8, not as the system's
    // narrow encoding.
    return folder / std::filesystem::path(std::u8string(name.begin(), name.end()));
}

}  // namespace kavuro
