// The list's columns: how many, which is which, and their headers. The window shows
// these headers and the list writer names its csv columns after them, so the two never
// disagree. Headers are GBK, with the readable form beside each.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kavuro {

inline constexpr std::int32_t kNameAndSingerColumn = 0;
inline constexpr std::int32_t kAddressColumn = 1;
inline constexpr std::int32_t kListColumns = 2;

// What the window's store keeps of a row: the shown columns, then the song's fields.
inline constexpr std::int32_t kSongNameField = 2;
inline constexpr std::int32_t kSingerField = 3;
inline constexpr std::int32_t kQqNumberField = 4;
inline constexpr std::int32_t kRowMarkField = 5;  // "" or kDeadRowMark
// What the last link check found: its state ("" when not checked), the status and size in
// decimal (the size "" when not known) and the content type.
inline constexpr std::int32_t kLinkStateField = 6;
inline constexpr std::int32_t kLinkStatusField = 7;
inline constexpr std::int32_t kLinkTypeField = 8;
inline constexpr std::int32_t kLinkSizeField = 9;
inline constexpr std::int32_t kRowFields = 10;

inline constexpr std::string_view kDeadRowMark = "d";

inline constexpr std::array<std::string_view, kListColumns> kColumnHeaders{
    "\xB8\xE8\xC7\xFA\xC3\xFB/\xB8\xE8\xCA\xD6",  // 歌曲名/歌手
    "\xB8\xE8\xC7\xFA\xB5\xD8\xD6\xB7",           // 歌曲地址
};

// The headers of the song's fields apart, which files carry beside the shown columns.
inline constexpr std::string_view kSongNameHeader = "\xB8\xE8\xC7\xFA\xC3\xFB";  // 歌曲名
inline constexpr std::string_view kSingerHeader = "\xB8\xE8\xCA\xD6";            // 歌手

}  // namespace kavuro
