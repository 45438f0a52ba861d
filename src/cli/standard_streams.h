// What kavuro-list exchanges with whoever started it: its arguments as UTF-8, the list on
// standard output and the status lines on standard error, both UTF-8 bytes as given.
// On Windows the arguments are read as wide text, files and pipes get the bytes as they
// are (no CR before a line feed), and a console gets wide text, so Chinese shows whatever
// the console's code page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kavuro::cli {

// The arguments after the program's name.
std::vector<std::string> ArgumentsAsUtf8(int argc, char** argv);
bool WriteStandardOutput(std::string_view utf8);
void WriteStandardError(std::string_view utf8);

}  // namespace kavuro::cli
