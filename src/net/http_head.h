// An HTTP head read line by line, as libcurl hands it over: what the page reader and the
// songs' requests both read of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kavuro {

// A field's value (nameSize bytes of "Name:" skipped), without the line end and the
// blanks around it. With nameSize 0, any text so trimmed.
std::string_view HeadFieldValue(std::string_view line, std::size_t nameSize);

// A decimal number at the start of value, as a C decimal conversion reads it; none when
// it holds no number or one too large for any body.
std::optional<std::uint64_t> HeadNumber(std::string_view value);

// The three digits after the protocol of a status line, or 0.
int HeadStatusCode(std::string_view statusLine);

}  // namespace kavuro
