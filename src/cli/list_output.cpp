#include "cli/list_output.h"

#include <utility>

#include "text/terminal_text.h"

namespace kavuro::cli {

ListOutput::ListOutput(Console& console, std::filesystem::path file, bool streamed, bool nowhere)
    : console_(console),
      file_(std::move(file)),
      target_(!file_.empty() ? Target::File
              : nowhere      ? Target::Nowhere
                             : Target::StandardOutput),
      streamed_(streamed && target_ == Target::StandardOutput) {}

std::error_code ListOutput::Open() {
    return target_ == Target::File ? atomic_.Open(file_) : std::error_code();
}

bool ListOutput::Write(const std::string& bytes) {
    if (failure_ != Written::Whole) {
        return false;
    }
    if (!streamed_) {
        if (target_ != Target::Nowhere) {
            kept_ += bytes;
        }
        return true;
    }
    if (bytes.empty()) {
        return true;
    }
    anyWritten_ = true;
    // Names and addresses come from the network: on a terminal no control byte of them is
    // written as it came.
    failure_ =
        console_.WriteOutput(console_.IsTerminal(Stream::Output) ? TerminalSafeUtf8(bytes) : bytes);
    return failure_ == Written::Whole;
}

std::error_code ListOutput::Finish() {
    switch (target_) {
        case Target::StandardOutput:
            if (!streamed_ && failure_ == Written::Whole) {
                failure_ = console_.WriteOutput(
                    console_.IsTerminal(Stream::Output) ? TerminalSafeUtf8(kept_) : kept_);
            }
            return {};
        case Target::File:
            if (std::error_code error = atomic_.Write(kept_)) {
                return error;
            }
            return atomic_.Commit();
        case Target::Nowhere:
            break;
    }
    return {};
}

void ListOutput::Abandon() {
    atomic_.Abandon();
}

void ListOutput::Revoke() {
    atomic_.Revoke();
}

}  // namespace kavuro::cli
