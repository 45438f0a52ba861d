// kavuro-list run in the test's own process, on a thread of its own, as a child process
// would run it but for the process's own streams and signals: its standard input given,
// its standard output and error gathered, its exit status kept.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "cli/console.h"
#include "cli/kavuro_list.h"
#include "support/child_process.h"

namespace kavuro::test {

// Standard streams of strings; neither is a terminal, and no interruption ever comes.
class StringConsole final : public cli::Console {
public:
    explicit StringConsole(std::string input) : input_(std::move(input)) {}

    std::istream& Input() override { return input_; }
    cli::Written WriteOutput(std::string_view text) override {
        const std::lock_guard lock(mutex_);
        out_.append(text);
        return cli::Written::Whole;
    }
    void WriteError(std::string_view text) override {
        const std::lock_guard lock(mutex_);
        err_.append(text);
    }
    bool IsTerminal(cli::Stream) override { return false; }
    std::optional<std::size_t> ErrorColumns() override { return std::nullopt; }
    std::unique_ptr<cli::Interruptions> WatchInterrupts(std::stop_source,
                                                        std::function<void()>) override {
        struct None final : cli::Interruptions {
            int ExitStatus() const override { return 0; }
        };
        return std::make_unique<None>();
    }

    std::string Out() const {
        const std::lock_guard lock(mutex_);
        return out_;
    }
    std::string Err() const {
        const std::lock_guard lock(mutex_);
        return err_;
    }

private:
    std::istringstream input_;
    mutable std::mutex mutex_;
    std::string out_;
    std::string err_;
};

class InProcessRun {
public:
    InProcessRun(std::vector<std::string> arguments, std::string input = {})
        : console_(std::move(input)), thread_([this, arguments = std::move(arguments)] {
              exitCode_ = cli::RunKavuroList(arguments, console_);
          }) {}

    ChildResult Wait() {
        if (thread_.joinable()) {
            thread_.join();
        }
        return {.exitCode = exitCode_, .signal = 0, .out = console_.Out(), .err = console_.Err()};
    }

private:
    StringConsole console_;
    int exitCode_ = -1;
    std::jthread thread_;
};

}  // namespace kavuro::test
