// kavuro-list: the window's fetch for scripts and batches. Each QQ number is fetched as
// the window would fetch it, into a window without a screen; the rows go to standard
// output or a file, the closing status texts to standard error.
#include <iostream>
#include <stop_token>
#include <string>
#include <vector>

#include "build_settings.h"
#include "cli/collecting_window.h"
#include "cli/command_line.h"
#include "cli/interruption.h"
#include "cli/standard_streams.h"
#include "export/atomic_file.h"
#include "export/list_writer.h"
#include "playlist/playlist_address.h"
#include "playlist/playlist_fetch.h"
#include "text/gbk.h"

namespace kavuro::cli {
namespace {

constexpr int kAllListed = 0;
constexpr int kSomeFailed = 1;
constexpr int kUsageOrOutput = 2;

int Complain(const std::string& message) {
    WriteStandardError("kavuro-list: " + message + "\n");
    return kUsageOrOutput;
}

// One number a line; line ends of either kind and blank lines are dropped, and so are
// spaces and tabs around a number.
std::vector<std::string> NumbersFromStandardInput() {
    std::vector<std::string> numbers;
    std::string line;
    while (std::getline(std::cin, line)) {
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos) {
            continue;
        }
        const std::size_t last = line.find_last_not_of(" \t\r");
        numbers.push_back(line.substr(first, last - first + 1));
    }
    return numbers;
}

int Run(int argc, char** argv) {
    PrepareStandardStreams();
    std::vector<std::string> arguments = ArgumentsAsUtf8(argc, argv);
    std::vector<char*> argumentPointers;
    for (std::string& argument : arguments) {
        argumentPointers.push_back(argument.data());
    }
    argumentPointers.push_back(nullptr);
    const ParsedCommandLine parsed =
        ParseCommandLine(static_cast<int>(arguments.size()), argumentPointers.data());
    if (!parsed.error.empty()) {
        return Complain(parsed.error + " (see kavuro-list --help)");
    }
    const Options& options = parsed.options;
    if (options.help) {
        WriteStandardOutput(HelpText());
        return kAllListed;
    }
    if (options.version) {
        WriteStandardOutput("kavuro-list " + std::string(build_settings::kVersion) + "\n");
        return kAllListed;
    }
    if (!GbkCodePageAvailable()) {
        return Complain("the system's iconv has no CP936 (GBK): Chinese names cannot be read");
    }
    // Read before the signals are taken over: Ctrl+C while a terminal is being typed into
    // still ends the program at once, and nothing has been written yet.
    const std::vector<std::string> numbers =
        options.numbers.empty() ? NumbersFromStandardInput() : options.numbers;
    if (numbers.empty()) {
        return Complain("no QQ number given (see kavuro-list --help)");
    }

    std::stop_source stop;
    const Interruption interruption(stop);
    AtomicFile output;
    if (!options.outputPath.empty()) {
        if (const std::error_code error = output.Open(options.outputPath)) {
            return Complain("cannot write " + options.outputPath + ": " + error.message());
        }
    }

    SharedMatcher matcher;
    const std::string addressPrefix = PlaylistAddressPrefix(options.host);
    ListToWrite list;
    bool anyFailed = false;
    for (std::size_t i = 0; i < numbers.size() && !stop.stop_requested(); ++i) {
        const Text number = Utf8ToGbk(numbers[i]);
        CollectingWindow window(number);
        const FetchOutcome outcome =
            PlaylistFetch(window, matcher, addressPrefix, stop.get_token());
        if (outcome.kind == FetchOutcome::Kind::Cancelled) {
            break;
        }
        const bool listed = outcome.kind == FetchOutcome::Kind::Listed;
        anyFailed = anyFailed || !listed;
        // Appended piece by piece: GCC 12 at -O3 takes "literal" + a temporary string for
        // an overlapping copy (-Wrestrict).
        std::string progress;
        if (numbers.size() > 1) {
            progress.append("[").append(std::to_string(i + 1)).append("/");
            progress.append(std::to_string(numbers.size())).append("] ");
        }
        // The window's text, and for a failure the reader's own words, which the window
        // has no room for.
        std::string reason;
        if (!listed && !outcome.reason.empty()) {
            reason.append(" (").append(outcome.reason).append(")");
        }
        WriteStandardError(progress + GbkToUtf8(window.StatusText()) + reason + "\n");
        for (const CollectingWindow::Row& row : window.Rows()) {
            list.rows.push_back({row[0], row[1], number});
        }
        list.numbers.push_back({number, window.StatusText(), listed});
    }
    if (stop.stop_requested()) {
        output.Abandon();
        WriteStandardError("kavuro-list: interrupted, nothing written\n");
        return interruption.ExitCode();
    }

    const std::string bytes = WriteList(list, ChosenFormat(options));
    if (options.outputPath.empty()) {
        if (!WriteStandardOutput(bytes)) {
            return Complain("cannot write standard output");
        }
    } else if (std::error_code error = output.Write(bytes); error || (error = output.Commit())) {
        return Complain("cannot write " + options.outputPath + ": " + error.message());
    }
    return anyFailed ? kSomeFailed : kAllListed;
}

}  // namespace
}  // namespace kavuro::cli

int main(int argc, char** argv) {
    return kavuro::cli::Run(argc, argv);
}
