// CreateProcessW with three pipes; a thread of its own feeds standard input and one reads
// each output, so that no pipe fills while another is waited on. The child has a console
// of its own, so that Ctrl+C and Ctrl+Break can be typed into it alone.
#include <windows.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <thread>
#include <utility>

#include "support/child_process.h"

namespace kavuro::test {
namespace {

// Converts UTF-8 to UTF-16 in two calls, the first measuring the length and the second filling the
// buffer; an empty input returns at once instead of asking for a size of zero.
std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

// One argument quoted as CommandLineToArgvW (and the C runtime) read it back.
void AppendQuoted(std::wstring& line, const std::wstring& argument) {
    // An argument with no whitespace or quote goes in bare; an empty argument is quoted as "" so
    // that it still counts.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    for (auto it = argument.begin();; ++it) {
        std::size_t backslashes = 0;
        while (it != argument.end() && *it == L'\\') {
            ++it;
            ++backslashes;
        }
        if (it == argument.end()) {
            line.append(backslashes * 2, L'\\');
            break;
        }
        if (*it == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        line += *it;
    }
    line += L'"';
}

// Reads until ReadFile fails, as with a broken pipe once every copy of the write end is closed, or
// returns zero bytes.
void ReadAll(HANDLE pipe, std::string& into) {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        into.append(buffer, got);
    }
}

}  // namespace

// Handles are null when not open; the feeder sets in to null after closing it, so the destructor
// does not close it again.
struct ChildProcess::Platform {
    std::string input;
    PROCESS_INFORMATION process{};
    bool started = false;
    bool waited = false;
    HANDLE in = nullptr;
    HANDLE out = nullptr;
    HANDLE err = nullptr;
    ChildResult result;
};

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           std::string input)
    : platform_(std::make_unique<Platform>()) {
    Platform& p = *platform_;
    p.input = std::move(input);
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE childIn = nullptr, childOut = nullptr, childErr = nullptr;
    if (!CreatePipe(&childIn, &p.in, &inherited, 0) ||
        !CreatePipe(&p.out, &childOut, &inherited, 0) ||
        !CreatePipe(&p.err, &childErr, &inherited, 0)) {
        return;
    }
    // Without this the child would inherit the write end of its own input, and it would never see
    // end-of-file.
    for (HANDLE ours : {p.in, p.out, p.err}) {
        SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0);
    }
    std::wstring line;
    AppendQuoted(line, Wide(program));
    for (const std::string& argument : arguments) {
        line += L' ';
        AppendQuoted(line, Wide(argument));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childIn;
    startup.hStdOutput = childOut;
    startup.hStdError = childErr;
    // The program is passed both as the application name and as argv[0]; inheritance is on so the
    // child receives the pipe handles. CreateProcessW may modify the command line, so line.data()
    // supplies a writable buffer.
    p.started = CreateProcessW(Wide(program).c_str(), line.data(), nullptr, nullptr, TRUE,
                               CREATE_NEW_CONSOLE, nullptr, nullptr, &startup, &p.process);
    // The parent's copies of the child's ends are closed whether or not creation succeeded, so the
    // outputs reach end-of-file once the child exits.
    for (HANDLE theirs : {childIn, childOut, childErr}) {
        CloseHandle(theirs);
    }
}

ChildProcess::~ChildProcess() {
    Platform& p = *platform_;
    // Terminated with exit code 1, then drained and reaped through Wait.
    if (p.started && !p.waited) {
        TerminateProcess(p.process.hProcess, 1);
        Wait();
    }
    for (HANDLE handle : {p.in, p.out, p.err, p.process.hProcess, p.process.hThread}) {
        if (handle != nullptr) {
            CloseHandle(handle);
        }
    }
}

bool ChildProcess::Started() const {
    return platform_->started;
}

// Windows has no signals: SIGINT becomes Ctrl+C and SIGTERM Ctrl+Break, typed into the
// child's own console, which this process joins for the moment (ignoring both itself).
void ChildProcess::Signal(int signal) {
    Platform& p = *platform_;
    FreeConsole();
    // AttachConsole fails when the child has no console or has gone, and then nothing is sent;
    // afterwards this process stays without a console.
    if (AttachConsole(p.process.dwProcessId)) {
        SetConsoleCtrlHandler(nullptr, TRUE);
        // Process group 0 delivers the event to every process attached to that console.
        GenerateConsoleCtrlEvent(signal == SIGINT ? CTRL_C_EVENT : CTRL_BREAK_EVENT, 0);
        FreeConsole();
    }
}

ChildResult ChildProcess::Wait() {
    Platform& p = *platform_;
    if (!p.started) {
        return p.result;
    }
    // These pipes block, so the input is fed on one thread and each output is read on another, and
    // no write or read waits on a pipe that nobody is draining.
    std::thread feeder([&p] {
        DWORD put = 0;
        for (std::size_t fed = 0; fed < p.input.size(); fed += put) {
            const DWORD chunk =
                static_cast<DWORD>(std::min<std::size_t>(p.input.size() - fed, 65536));
            if (!WriteFile(p.in, p.input.data() + fed, chunk, &put, nullptr) || put == 0) {
                break;  // the child stopped reading
            }
        }
        // Closing the input after the last write, or after a failed one, gives the child
        // end-of-file.
        CloseHandle(std::exchange(p.in, nullptr));
    });
    std::thread errReader([&p] { ReadAll(p.err, p.result.err); });
    ReadAll(p.out, p.result.out);
    errReader.join();
    feeder.join();
    // Both outputs are at end-of-file by now, but the process may still be running, so its exit is
    // waited for before the exit code is read.
    WaitForSingleObject(p.process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(p.process.hProcess, &code);
    // signal stays 0 here; a child ended by the destructor reports exit code 1.
    p.result.exitCode = static_cast<int>(code);
    p.waited = true;
    return p.result;
}

}  // namespace kavuro::test
