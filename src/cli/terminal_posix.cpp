#include <unistd.h>

#include "cli/terminal.h"

namespace kavuro::cli {

bool IsTerminal(std::FILE* stream) {
    return ::isatty(::fileno(stream)) == 1;
}

}  // namespace kavuro::cli
