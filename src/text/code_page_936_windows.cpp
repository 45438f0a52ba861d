#include <windows.h>

#include "text/code_page_936.h"

namespace kavuro {
namespace {

constexpr UINT kCodePage = 936;

}  // namespace

CodePage936::CodePage936() = default;
CodePage936::~CodePage936() = default;

bool CodePage936::Available() const {
    return IsValidCodePage(kCodePage) != 0;
}

std::optional<char16_t> CodePage936::Decode(std::string_view bytes) const {
    if (bytes.empty() || bytes.size() > 2) {
        return std::nullopt;
    }
    // Without MB_ERR_INVALID_CHARS an unassigned pair would come back as the system's
    // default character, indistinguishable from a real one.
    wchar_t out[2] = {};
    const int units = MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes.data(),
                                          static_cast<int>(bytes.size()), out, 2);
    if (units != 1) {
        return std::nullopt;
    }
    return static_cast<char16_t>(out[0]);
}

}  // namespace kavuro
