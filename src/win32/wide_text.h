// The core's texts as the wide strings the Windows API takes, and back: GBK Text, always
// through code page 936 whatever the system's ANSI code page, and the window's words,
// which are UTF-8.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "text/gbk.h"
#include "text/text.h"

namespace kavuro::win32 {

inline std::wstring WideFromText(std::string_view gbk) {
    const std::u16string units = GbkToUtf16(gbk);
    return std::wstring(units.begin(), units.end());
}

inline Text TextFromWide(std::wstring_view wide) {
    return Utf16ToGbk(std::u16string(wide.begin(), wide.end()));
}

inline std::wstring WideFromUtf8(std::string_view utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int size = static_cast<int>(utf8.size());
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    wide.resize(static_cast<std::size_t>(
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), size)));
    return wide;
}

}  // namespace kavuro::win32
