/*
 * Sends a list's bytes to standard output, a file or nowhere. Write either passes streamed bytes
 * on at once or keeps them, and Finish delivers what was kept: to standard output, or into the
 * atomic file, which is then committed. A standard-output failure sticks, so later writes return
 * false.
 */
#include "cli/list_output.h"

#include <utility>

#include "text/gbk.h"
#include "text/terminal_text.h"

namespace kavuro::cli {

// Only standard output can be streamed; a file is always held until Finish.
ListOutput::ListOutput(Console& console, std::filesystem::path file, bool streamed, bool nowhere,
                       bool gbk)
    : console_(console),
      file_(std::move(file)),
      target_(!file_.empty() ? Target::File
              : nowhere      ? Target::Nowhere
                             : Target::StandardOutput),
      streamed_(streamed && target_ == Target::StandardOutput),
      gbk_(gbk) {}

// Names and addresses come from the network: on a terminal no control byte of them is
// written as it came.
std::string ListOutput::Shown(const std::string& bytes) {
    if (!console_.IsTerminal(Stream::Output)) {
        return bytes;
    }
    // GBK bytes become UTF-8 first, so the terminal filter works on text.
    return TerminalSafeUtf8(gbk_ ? GbkToUtf8(bytes) : bytes);
}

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
    // An empty piece leaves AnyWritten false.
    if (bytes.empty()) {
        return true;
    }
    anyWritten_ = true;
    failure_ = console_.WriteOutput(Shown(bytes));
    return failure_ == Written::Whole;
}

std::error_code ListOutput::Finish() {
    switch (target_) {
        case Target::StandardOutput:
            if (!streamed_ && failure_ == Written::Whole) {
                failure_ = console_.WriteOutput(Shown(kept_));
            }
            return {};
        case Target::File:
            // Commit runs only after the whole text was written.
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
