// kavuro-list: the window's fetch for scripts and batches. Each QQ number is fetched as the
// window fetches it; the rows go to standard output or a file, the closing status texts to
// standard error. Three commands over one ListOutput: the list alone, the list with each
// song's link checked (--check), and the songs saved (--download), each after the numbers'
// batch. Exit statuses: 0 every number listed (and every song saved or skipped), 1 any
// failed, 2 usage or output, 141 standard output's reader gone, 128 + the signal when
// interrupted (main.cpp, kavuro-list(1)).
#pragma once

#include <string>
#include <vector>

#include "cli/console.h"

namespace kavuro::cli {

inline constexpr int kAllListed = 0;
inline constexpr int kSomeFailed = 1;
inline constexpr int kUsageOrOutput = 2;
inline constexpr int kReaderGone = 141;  // as a shell reports a program that SIGPIPE ended

// The whole run over arguments (those after the program's name, UTF-8); its exit status.
int RunKavuroList(const std::vector<std::string>& arguments, Console& console);

}  // namespace kavuro::cli
