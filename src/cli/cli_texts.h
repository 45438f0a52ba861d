// Every text kavuro-list writes of its own, in English and UTF-8; the fetch's texts
// come from the window's status and the reader.
#pragma once

#include <string>
#include <string_view>

#include "playlist/playlist_address.h"

namespace kavuro::cli {

inline constexpr std::string_view kProgramName = "kavuro-list";

inline std::string HelpText() {
    return "Usage: kavuro-list [-f txt|csv|m3u8|json] [-o FILE] [--host HOST[:PORT]] [NUMBER...]\n"
           "Lists the QQ Zone space playlist of each QQ number, one after the other.\n"
           "Without a NUMBER, the numbers are read from standard input, one a line.\n"
           "\n"
           "  -f, --format FORMAT   txt (one \"name-singer\" line a song), csv, m3u8 or json;\n"
           "                        without it, FILE's extension decides, else txt\n"
           "  -o, --output FILE     write the list to FILE, whole or not at all,\n"
           "                        instead of standard output\n"
           "      --host HOST[:PORT]  the playlist service to ask (default " +
           std::string(DefaultPlaylistHost()) +
           ")\n"
           "  -h, --help            show this help and exit\n"
           "      --version         show the version and exit\n"
           "\n"
           "Each number's closing status goes to standard error, with [i/n] for a batch.\n"
           "Exit status: 0 every number listed (an empty playlist included), 1 a fetch\n"
           "failed (the others are still written), 2 a usage error or an output that\n"
           "cannot be written (nothing written), 130 or 143 interrupted (nothing written;\n"
           "on Windows 0xC000013A for Ctrl+C, Ctrl+Break or a closed console).\n";
}

inline std::string VersionText(std::string_view version) {
    return std::string(kProgramName) + " " + std::string(version) + "\n";
}

// Usage errors, each followed by kSeeHelp.
inline constexpr std::string_view kSeeHelp = " (see kavuro-list --help)";
inline std::string UnknownFormatText(std::string_view format) {
    return "unknown format '" + std::string(format) + "' (txt, csv, m3u8 or json)";
}
inline constexpr std::string_view kOutputNeedsNameText = "-o needs a file name";
inline std::string UnusableHostText(std::string_view host) {
    return "unusable host '" + std::string(host) + "' (HOST or HOST:PORT)";
}
inline std::string NeedsValueText(std::string_view option) {
    return "option '" + std::string(option) + "' needs a value";
}
inline std::string UnknownOptionText(std::string_view option) {
    return "unknown option '" + std::string(option) + "'";
}
inline constexpr std::string_view kNoNumberText = "no QQ number given";

// Why the run cannot go on or ended early.
inline constexpr std::string_view kNoCodePageText =
    "the system has no code page 936 (GBK): Chinese names cannot be read";
inline std::string CannotWriteText(std::string_view path, std::string_view reason) {
    return "cannot write " + std::string(path) + ": " + std::string(reason);
}
inline constexpr std::string_view kCannotWriteStandardOutputText = "cannot write standard output";
inline constexpr std::string_view kInterruptedText = "interrupted, nothing written";

}  // namespace kavuro::cli
