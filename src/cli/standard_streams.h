// What kavuro-list exchanges with whoever started it: its arguments as UTF-8, the list on
// standard output and the status lines on standard error, both UTF-8 bytes as given.
// On Windows the arguments are read as wide text, the streams are binary (no CR is added
// before a line feed), and a console is written as wide text so Chinese shows whatever
// the console's code page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kavuro::cli {

std::vector<std::string> ArgumentsAsUtf8(int argc, char** argv);
// Before anything is written.
void PrepareStandardStreams();
bool WriteStandardOutput(std::string_view utf8);
void WriteStandardError(std::string_view utf8);

}  // namespace kavuro::cli
