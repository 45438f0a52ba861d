// Text bound for a terminal. A song's name or address comes from the network: written
// raw, an escape sequence in it could set the window title, clear the screen or write
// the clipboard.
#pragma once

#include <string>
#include <string_view>

#include "text/text.h"

namespace kavuro {

enum class LineEnds {
    Keep,      // a line feed, and a carriage return before one, stay
    ToSpaces,  // for a text that must stay on its line
};

// utf8 with every control character (C0, DEL, C1 U+0080-U+009F) but tab and the line ends
// kept replaced by a space, and every byte that does not belong to a well-formed UTF-8
// character by U+FFFD.
std::string TerminalSafeUtf8(std::string_view utf8, LineEnds lineEnds = LineEnds::Keep);
// The columns a terminal gives utf8: two for a wide character (CJK, fullwidth forms), one
// for any other, none for a combining mark.
std::size_t TerminalColumnsOf(std::string_view utf8);
// utf8 cut, at a character's end, to at most columns.
std::string CutToTerminalColumns(std::string_view utf8, std::size_t columns);
// The same for a terminal that reads GBK: control characters become spaces and whatever
// is not a GBK character becomes '?'.
Text TerminalSafeGbk(std::string_view gbk);

}  // namespace kavuro
