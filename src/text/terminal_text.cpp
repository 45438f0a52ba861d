/*
 * Makes UTF-8 and GBK text fit for a terminal and measures it in columns. CharacterAt checks one
 * UTF-8 character and yields its code point. TerminalSafeUtf8 uses it to replace malformed bytes
 * and control characters. TerminalColumnsOf and CutToTerminalColumns use it with ColumnsOf to
 * count or limit display width, taking each malformed byte as one column. TerminalSafeGbk goes
 * through UTF-8 and back.
 */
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
    // Leads C0, C1 and F5-FF fail at once. Overlong E0 and F0 forms are caught by the range check
    // below: E0 80 80 gives 0, which is below 0x800.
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
    // A character cut off by the end of text is none; the caller then replaces its bytes one at a
    // time.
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

// East Asian Wide and Fullwidth, as terminals draw them, in the ranges that matter here.
std::size_t ColumnsOf(char32_t code) {
    // Combining diacritics, zero-width and direction-mark characters, and variation selectors take
    // no column.
    if ((code >= 0x0300 && code <= 0x036F) || (code >= 0x200B && code <= 0x200F) ||
        (code >= 0xFE00 && code <= 0xFE0F)) {
        return 0;
    }
    const bool wide = (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0x303E) ||
                      (code >= 0x3041 && code <= 0x33FF) || (code >= 0x3400 && code <= 0x4DBF) ||
                      (code >= 0x4E00 && code <= 0x9FFF) || (code >= 0xA000 && code <= 0xA4CF) ||
                      (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
                      (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
                      (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x1F300 && code <= 0x1F64F) ||
                      (code >= 0x1F900 && code <= 0x1F9FF) || (code >= 0x20000 && code <= 0x3FFFD);
    return wide ? 2 : 1;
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
        // A CR counts as a line end only when an LF follows. A lone CR, which would return the
        // cursor and let later text overwrite the line, becomes a space.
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
    // Stray GBK bytes decode to U+FFFD, which GBK cannot encode, so they come back as '?'.
    return Utf8ToGbk(TerminalSafeUtf8(GbkToUtf8(gbk)));
}

std::size_t TerminalColumnsOf(std::string_view utf8) {
    std::size_t columns = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t code = 0;
        const std::size_t length = CharacterAt(utf8.substr(i), code);
        columns += length == 0 ? 1 : ColumnsOf(code);
        i += length == 0 ? 1 : length;
    }
    return columns;
}

std::string CutToTerminalColumns(std::string_view utf8, std::size_t columns) {
    std::size_t used = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t code = 0;
        const std::size_t length = CharacterAt(utf8.substr(i), code);
        const std::size_t width = length == 0 ? 1 : ColumnsOf(code);
        // Stops before the first character that would overflow, so a wide character is never half
        // shown. With columns 3, "ab" followed by U+4E00 (two columns) cuts to "ab".
        if (used + width > columns) {
            break;
        }
        used += width;
        i += length == 0 ? 1 : length;
    }
    return std::string(utf8.substr(0, i));
}

}  // namespace kavuro
