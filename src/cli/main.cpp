// kavuro-list: the window's fetch for scripts and batches. Each QQ number is fetched as
// the window would fetch it, into a window without a screen; the rows go to standard
// output or a file, the closing status texts to standard error.
#include <iostream>
#include <stop_token>
#include <string>
#include <vector>

#include "build_settings.h"
#include "cli/cli_texts.h"
#include "cli/collecting_window.h"
#include "cli/command_line.h"
#include "cli/interrupt_watch.h"
#include "cli/standard_streams.h"
#include "cli/terminal.h"
#include "export/atomic_file.h"
#include "export/list_writer.h"
#include "playlist/playlist_address.h"
#include "playlist/playlist_fetch.h"
#include "text/gbk.h"
#include "text/terminal_text.h"

namespace kavuro::cli {
namespace {

constexpr int kAllListed = 0;
constexpr int kSomeFailed = 1;
constexpr int kUsageOrOutput = 2;

int Complain(std::string_view message) {
    WriteStandardError(std::string(kProgramName).append(": ").append(message).append("\n"));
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

// Names and addresses come from the network: on a terminal no control byte of them is
// written as it came.
std::string AsShownOn(std::FILE* stream, std::string text) {
    return IsTerminal(stream) ? TerminalSafeUtf8(text) : text;
}

int Run(const std::vector<std::string>& arguments) {
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    if (!parsed.error.empty()) {
        return Complain(parsed.error + std::string(kSeeHelp));
    }
    const Options& options = parsed.options;
    if (options.help) {
        WriteStandardOutput(HelpText());
        return kAllListed;
    }
    if (options.version) {
        WriteStandardOutput(VersionText(build_settings::kVersion));
        return kAllListed;
    }
    if (!GbkCodePageAvailable()) {
        return Complain(kNoCodePageText);
    }
    // Read before the signals are taken over: Ctrl+C while a terminal is being typed into
    // still ends the program at once, and nothing has been written yet.
    const std::vector<std::string> numbers =
        options.numbers.empty() ? NumbersFromStandardInput() : options.numbers;
    if (numbers.empty()) {
        return Complain(std::string(kNoNumberText) + std::string(kSeeHelp));
    }

    std::stop_source stop;
    const InterruptWatch interrupts(stop);
    AtomicFile output;
    if (!options.outputPath.empty()) {
        if (const std::error_code error = output.Open(options.outputPath)) {
            return Complain(CannotWriteText(PathText(options.outputPath), error.message()));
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
        // The window's text, and the fetch's own words (why it failed, or a song count
        // other than the answer declared), which the window has no room for.
        std::string reason;
        if (!outcome.reason.empty()) {
            reason.append(" (").append(outcome.reason).append(")");
        }
        std::string line = std::move(progress);
        line.append(GbkToUtf8(window.StatusText())).append(reason).append("\n");
        WriteStandardError(AsShownOn(stderr, std::move(line)));
        for (const CollectingWindow::Row& row : window.Rows()) {
            list.rows.push_back({row[0], row[1], number});
        }
        list.numbers.push_back(
            {number, window.StatusText(), listed, outcome.declaredSongs, outcome.reason});
    }
    if (stop.stop_requested()) {
        output.Abandon();
        Complain(kInterruptedText);
        return interrupts.ExitStatus();
    }

    WriteReport report;
    const std::string bytes = WriteList(list, ChosenFormat(options), &report);
    if (report.songsLeftOut > 0) {
        WriteStandardError("kavuro-list: " + std::to_string(report.songsLeftOut) +
                           " song(s) without a playable address left out\n");
    }
    if (options.outputPath.empty()) {
        if (!WriteStandardOutput(AsShownOn(stdout, bytes))) {
            return Complain(kCannotWriteStandardOutputText);
        }
    } else if (std::error_code error = output.Write(bytes); error || (error = output.Commit())) {
        return Complain(CannotWriteText(PathText(options.outputPath), error.message()));
    }
    return anyFailed ? kSomeFailed : kAllListed;
}

}  // namespace
}  // namespace kavuro::cli

int main(int argc, char** argv) {
    return kavuro::cli::Run(kavuro::cli::ArgumentsAsUtf8(argc, argv));
}
