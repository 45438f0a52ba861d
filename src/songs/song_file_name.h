// The names songs are saved under: readable, in playlist order, and valid on Windows and
// Linux alike, so that a folder copied from one to the other keeps every song.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace kavuro {

// Longest name in bytes, ".part" included: most Linux file systems take 255 bytes.
inline constexpr std::size_t kMaxFileNameBytes = 240;

// text (UTF-8) made safe as a whole file name or a part of one: control characters and
// <>:"/\|? * become '_', invalid UTF-8 becomes '_', trailing dots and spaces go, a name
// that is empty becomes "_", a reserved device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9,
// with any extension) gets a '_' appended to its stem, and the result is cut to maxBytes
// without splitting a character.
std::string SafeFileName(std::string_view text, std::size_t maxBytes = kMaxFileNameBytes);

// "NNN name-singer", or "NNN name" without a singer: position is 1-based, zero-padded
// to 3 (wider past 999). Leaves room for the widest extension and ".part".
std::string SongFileStem(std::size_t position, std::string_view nameAndSinger);

// The extension (".mp3", lower case) of an address's last path segment, when it is a
// short run of letters and digits; else empty.
std::string ExtensionFromAddress(std::string_view address);
// The extension a content type names (audio/mpeg: ".mp3", ...); empty when unknown.
std::string ExtensionFromContentType(std::string_view contentType);

// The file name (UTF-8) as a path in folder.
std::filesystem::path FileInFolder(const std::filesystem::path& folder, const std::string& name);

}  // namespace kavuro
