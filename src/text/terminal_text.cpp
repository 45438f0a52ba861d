#include "text/terminal_text.h"

#include <cstdint>

#include "text/gbk.h"

namespace kavuro {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 character at the start of text (RFC 3629: no
// overlong forms, no surrogates, nothing above U+10FFFF), or 0 when there is none; its
// code point in code.
std::size_t CharacterAt(std::string_view text, char32_t& code) {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
        least = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (!IsContinuation(byte)) {
            return 0;
        }
        code = (code << 6) | (byte & 0x3Fu);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

bool IsControl(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

}  // namespace

std::string TerminalSafeUtf8(std::string_view utf8, LineEnds lineEnds) {
    std::string safe;
    safe.reserve(utf8.size());
    while (!utf8.empty()) {
        char32_t code = 0;
        const std::size_t length = CharacterAt(utf8, code);
        if (length == 0) {
            safe += kReplacement;
            utf8.remove_prefix(1);
            continue;
        }
        const bool lineEnd = lineEnds == LineEnds::Keep &&
                             (code == '\n' || (code == '\r' && utf8.substr(1, 1) == "\n"));
        if (IsControl(code) && code != '\t' && !lineEnd) {
            safe += ' ';
        } else {
            safe += utf8.substr(0, length);
        }
        utf8.remove_prefix(length);
    }
    return safe;
}

Text TerminalSafeGbk(std::string_view gbk) {
    return Utf8ToGbk(TerminalSafeUtf8(GbkToUtf8(gbk)));
}

}  // namespace kavuro
