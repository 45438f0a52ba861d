// The core's GBK texts as the wide strings the Windows API takes, and back. GBK is always
// code page 936, whatever the system's ANSI code page.
#pragma once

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

}  // namespace kavuro::win32
