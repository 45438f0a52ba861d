// kavuro-list's command line: what it asks for, or why it cannot be read.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/list_writer.h"

namespace kavuro::cli {

struct Options {
    std::optional<ListFormat> format;      // -f; without it the output's extension, then txt
    std::filesystem::path outputPath;      // -o; empty for standard output
    std::string host;                      // --host, HOST[:PORT]
    std::vector<std::string> numbers;      // empty: read them from standard input
    std::size_t jobs = 4;                  // -j
    int retries = 2;                       // --retries
    std::filesystem::path failedPath;      // --failed; empty for none
    bool quiet = false;                    // -q: no progress bar
    bool check = false;                    // --check: each song's address asked
    std::filesystem::path downloadFolder;  // --download; empty for none
    bool help = false;
    bool version = false;
};

struct ParsedCommandLine {
    Options options;
    std::string error;  // one line, when the command line cannot be used
};

// arguments are those after the program's name, UTF-8 (or the bytes the system gave).
// Options may come before, between and after the numbers, as GNU programs take them:
// -f X, -fX, --format X, --format=X, a long option's unambiguous beginning (--form),
// short options bundled (-hfcsv); "--" ends the options and "-" is a number.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The format to write: -f, else the output file's extension, else txt. (An extension
// that names no format is refused by ParseCommandLine.)
ListFormat ChosenFormat(const Options& options);

// True for a QQ number: 5 to 11 ASCII digits, nothing else.
bool IsQqNumber(std::string_view text);

// The text of a path for messages: UTF-8 (or the bytes the system gave).
std::string PathText(const std::filesystem::path& path);

}  // namespace kavuro::cli
