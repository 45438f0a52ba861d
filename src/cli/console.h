// What kavuro-list exchanges with whoever started it, apart from the files it writes: its
// standard input, output and error, whether they are terminals, and the user's wish to
// stop it. The program's console is the process's own (main.cpp); tests give one of their
// own and run kavuro-list in their process.
#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>

namespace kavuro::cli {

enum class Stream { Output, Error };

// How a write to standard output went.
enum class Written {
    Whole,
    ReaderGone,  // the reader has gone (head, a closed pager): it wanted no more
    Failed,
};

// The user's interruptions, taken over while this lives.
class Interruptions {
public:
    virtual ~Interruptions() = default;
    // The exit status an interrupted run ends with; 0 while none came.
    virtual int ExitStatus() const = 0;
};

class Console {
public:
    virtual ~Console() = default;

    virtual std::istream& Input() = 0;
    // Texts are UTF-8 (or the bytes the system gave).
    virtual Written WriteOutput(std::string_view text) = 0;
    virtual void WriteError(std::string_view text) = 0;
    virtual bool IsTerminal(Stream stream) = 0;
    // The width of the terminal standard error shows on; nullopt when not known.
    virtual std::optional<std::size_t> ErrorColumns() = 0;
    // Takes the user's interruptions over while the result lives: the first asks stop to
    // stop and runs onInterrupt, on a thread of its own, so it must be safe beside the
    // run. Outlived by whatever onInterrupt touches.
    virtual std::unique_ptr<Interruptions> WatchInterrupts(std::stop_source stop,
                                                           std::function<void()> onInterrupt) = 0;
};

}  // namespace kavuro::cli
