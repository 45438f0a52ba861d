// Where kavuro-list's list goes, whole or not at all: standard output, each number's songs
// as soon as they are in order (streamed) or all of it at the end (held); or the file -o
// names, written whole in its folder and put in place at the end; or nowhere (a download
// without -o). Also the file of the numbers that failed (--failed).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "cli/console.h"
#include "export/atomic_file.h"

namespace kavuro::cli {

class ListOutput {
public:
    enum class Target { StandardOutput, File, Nowhere };

    // To file when one is named; else to standard output (streamed or held), unless
    // nowhere is asked for. gbk: the bytes are GBK (an m3u), which a terminal is shown as
    // its own text.
    ListOutput(Console& console, std::filesystem::path file, bool streamed, bool nowhere = false,
               bool gbk = false);

    Target Where() const { return target_; }
    const std::filesystem::path& File() const { return file_; }
    // Makes the file's temporary twin in its folder, so that a folder that cannot be
    // written shows before anything is fetched.
    std::error_code Open();
    // Adds bytes: on standard output now when streamed, else kept for the end. False once
    // standard output has failed; Failure() says how.
    bool Write(const std::string& bytes);
    // Something went to standard output already.
    bool AnyWritten() const { return anyWritten_; }
    Written Failure() const { return failure_; }
    // The end: what was kept goes to standard output (a failure to Failure()), or to the
    // file, which then replaces its name. The error of the file, if any.
    std::error_code Finish();
    // Leaves the file as it was.
    void Abandon();
    // From another thread, as the program must end now: the temporary file goes.
    void Revoke();

private:
    // What standard output is given of bytes.
    std::string Shown(const std::string& bytes);

    Console& console_;
    std::filesystem::path file_;
    Target target_;
    bool streamed_;
    bool gbk_;
    std::string kept_;
    AtomicFile atomic_;
    bool anyWritten_ = false;
    Written failure_ = Written::Whole;
};

}  // namespace kavuro::cli
