// Code page 936 (GBK) as the platform knows it, read once into a table: iconv in
// gbk_tables_posix.cpp, MultiByteToWideChar(936) in its Windows twin.
#pragma once

#include <optional>
#include <vector>

namespace kavuro {

inline constexpr char16_t kGbkUnassigned = u'\uFFFD';

// 0x10000 entries: entry b (below 0x100) is what the single byte b decodes to, entry
// lead << 8 | trail what that pair decodes to (lead 81-FE, trail 40-7E or 80-FE), and
// kGbkUnassigned where the code page assigns nothing, also to a single byte 81-FF. Bytes
// below 0x80 are ASCII. nullopt when the platform has no code page 936.
std::optional<std::vector<char16_t>> ReadGbkDecodingTable();

}  // namespace kavuro
