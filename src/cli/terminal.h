// Whether an output stream is a terminal, whose control sequences a text must not reach.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>

namespace kavuro::cli {

bool IsTerminal(std::FILE* stream);
// The width of the terminal stream is shown on, in columns; nullopt when not known.
std::optional<std::size_t> TerminalColumns(std::FILE* stream);

}  // namespace kavuro::cli
