// Whether an output stream is a terminal, whose control sequences a text must not reach.
#pragma once

#include <cstdio>

namespace kavuro::cli {

bool IsTerminal(std::FILE* stream);

}  // namespace kavuro::cli
