// kavuro-list: the window's fetch for scripts and batches (kavuro_list.h), over the
// process's own standard streams and signals.
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

#include "cli/cli_translation.h"
#include "cli/console.h"
#include "cli/interrupt_watch.h"
#include "cli/kavuro_list.h"
#include "cli/standard_streams.h"
#include "cli/terminal.h"

namespace kavuro::cli {
namespace {

class WatchedInterruptions final : public Interruptions {
public:
    WatchedInterruptions(std::stop_source stop, std::function<void()> onInterrupt)
        : watch_(std::move(stop), std::move(onInterrupt)) {}
    int ExitStatus() const override { return watch_.ExitStatus(); }

private:
    InterruptWatch watch_;
};

class ProcessConsole final : public Console {
public:
    std::istream& Input() override { return std::cin; }
    // A failed write is checked against errno right after it: EPIPE means the reading end of the
    // pipe has closed, and any other error is a failure.
    Written WriteOutput(std::string_view text) override {
        if (WriteStandardOutput(text)) {
            return Written::Whole;
        }
        return errno == EPIPE ? Written::ReaderGone : Written::Failed;
    }
    void WriteError(std::string_view text) override { WriteStandardError(text); }
    bool IsTerminal(Stream stream) override {
        // Stream::Output means stdout; any other stream means stderr.
        return cli::IsTerminal(stream == Stream::Output ? stdout : stderr);
    }
    // Only standard error's width is asked for.
    std::optional<std::size_t> ErrorColumns() override { return TerminalColumns(stderr); }
    std::unique_ptr<Interruptions> WatchInterrupts(std::stop_source stop,
                                                   std::function<void()> onInterrupt) override {
        // The watch lives as long as the returned object, which the caller owns.
        return std::make_unique<WatchedInterruptions>(std::move(stop), std::move(onInterrupt));
    }
};

}  // namespace
}  // namespace kavuro::cli

int main(int argc, char** argv) {
    // Called first, before the console exists or any argument is read.
    kavuro::cli::StartTranslation();
    kavuro::cli::ProcessConsole console;
    // RunKavuroList's result becomes the process's exit status; the arguments exclude the
    // program's name.
    return kavuro::cli::RunKavuroList(kavuro::cli::ArgumentsAsUtf8(argc, argv), console);
}
