// The core's texts as QStrings and back, at the one place where texts meet the toolkit:
// GBK Text both ways, and the window's words, which are UTF-8.
#pragma once

#include <QColor>
#include <QRect>
#include <QString>

#include <string_view>

#include "window/window_design.h"

#include "text/gbk.h"
#include "text/text.h"

namespace kavuro {

inline QString ToQString(const Text& text) {
    return QString::fromStdU16String(GbkToUtf16(text));
}

inline Text ToText(const QString& text) {
    return Utf16ToGbk(text.toStdU16String());
}

inline QString Words(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline QRect ToQRect(const design::Rect& rect) {
    return {rect.left, rect.top, rect.width, rect.height};
}

inline QColor ToQColor(const design::Rgb& colour) {
    return {colour.red, colour.green, colour.blue};
}

}  // namespace kavuro
