// How Kavuro's window is laid out and drawn, whatever toolkit draws it: the client area,
// each control's rectangle, the list's column widths, the links' colours, and which typed
// characters the QQ-number box takes. Lengths are the design's pixels at 96 DPI; a
// toolkit that scales for the screen scales them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "window/list_columns.h"

namespace kavuro::design {

struct Rect {
    int left, top, width, height;
};

// The client area: the controls above, the status bar docked below the list.
inline constexpr int kClientWidth = 486;
inline constexpr int kClientHeight = 289;

// In creation order, which is stacking order: each control is created after the ones it
// may overlap and before the ones that may overlap it.
inline constexpr Rect kAuthorBlogLink{360, 0, 120, 32};
inline constexpr Rect kDownloadMoreLink{240, 0, 112, 32};
inline constexpr Rect kStatusBar{0, 269, 486, 20};
inline constexpr Rect kFetchButton{152, 5, 72, 25};
inline constexpr Rect kEditBox{34, 5, 104, 24};
inline constexpr Rect kQqLabel{13, 4, 30, 31};
inline constexpr Rect kList{5, 39, 475, 225};
// The status bar's one part.
inline constexpr int kStatusPartWidth = 486;

inline constexpr std::array<int, kListColumns> kColumnWidths{140, 320};

// What the edit box holds until the user first puts the focus into it.
inline constexpr std::string_view kInitialQqNumber = "1234567890";

struct Rgb {
    std::uint8_t red, green, blue;
};
// A link's text: red, dark blue under the pointer, dark red once its address was opened.
inline constexpr Rgb kLinkColour{255, 0, 0};
inline constexpr Rgb kLinkHoverColour{10, 36, 106};
inline constexpr Rgb kLinkVisitedColour{128, 0, 0};
// The "QQ:" label's text.
inline constexpr Rgb kLabelColour{0, 0, 0};

// Whether the edit box takes a typed character: a code of 32 or more only when it is a
// digit or '-', whatever modifier keys are held; control characters (Backspace) pass.
// Pasted text is not typed: it is not filtered.
constexpr bool TakesTypedCharacter(char32_t character) {
    return character < 32 || (character >= U'0' && character <= U'9') || character == U'-';
}

}  // namespace kavuro::design
