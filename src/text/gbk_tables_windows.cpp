#include <windows.h>

#include "text/gbk_tables.h"

namespace kavuro {
namespace {

constexpr UINT kCodePage = 936;  // always, never the ANSI code page

bool IsTrailByte(unsigned byte) {
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFE);
}

// Windows maps GBK's user-defined areas (AAA1-AFFE, F8A1-FEFE, A140-A7A0) into the
// Private Use Area, where iconv maps nothing: they stay unassigned, so both platforms
// give the same text for every byte sequence.
bool IsPrivateUse(wchar_t unit) {
    return unit >= 0xE000 && unit <= 0xF8FF;
}

}  // namespace

std::optional<std::vector<char16_t>> ReadGbkDecodingTable() {
    if (!IsValidCodePage(kCodePage)) {
        return std::nullopt;
    }
    std::vector<char16_t> table(0x10000, kGbkUnassigned);
    for (unsigned byte = 0; byte < 0x80; ++byte) {
        table[byte] = static_cast<char16_t>(byte);
    }
    const auto decode = [&](unsigned code, const char* bytes, int size) {
        // MB_ERR_INVALID_CHARS: an unassigned code fails instead of becoming a default
        // character that would look assigned.
        wchar_t out[2] = {};
        if (MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes, size, out, 2) == 1 &&
            !IsPrivateUse(out[0])) {
            table[code] = static_cast<char16_t>(out[0]);
        }
    };
    decode(0x80, "\x80", 1);
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (IsTrailByte(trail)) {
                const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                decode(lead << 8 | trail, pair, 2);
            }
        }
    }
    return table;
}

}  // namespace kavuro
