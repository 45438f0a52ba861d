/*
 * Passes the arguments through unchanged, writes output bytes as given and flushes each output
 * write, so its success tells whether the bytes left the process.
 */
#include <algorithm>
#include <cstdio>

#include "cli/standard_streams.h"

namespace kavuro::cli {

std::vector<std::string> ArgumentsAsUtf8(int argc, char** argv) {
    // When argc is 0, the range starts and ends at argv and is empty.
    return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

bool WriteStandardOutput(std::string_view utf8) {
    return std::fwrite(utf8.data(), 1, utf8.size(), stdout) == utf8.size() &&
           std::fflush(stdout) == 0;
}

void WriteStandardError(std::string_view utf8) {
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
}

}  // namespace kavuro::cli
