/*
 * Reads the arguments from the wide command line and writes UTF-8 either as wide text to a console
 * or as raw bytes to any other handle. A console is recognised by GetConsoleMode succeeding.
 */
#include <windows.h>

#include <shellapi.h>

#include <algorithm>

#include "cli/standard_streams.h"

namespace kavuro::cli {
namespace {

// size counts the terminating null, so the resize removes it; a failed conversion gives size 0, a
// one-byte buffer and finally an empty string.
std::string ToUtf8(const wchar_t* wide) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(size > 0 ? static_cast<std::size_t>(size) : 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), size, nullptr, nullptr);
    utf8.resize(utf8.size() - 1);  // the terminating null
    return utf8;
}

std::wstring ToWide(std::string_view utf8) {
    // An empty text gives an empty wide text without calling the conversion.
    if (utf8.empty()) {
        return {};
    }
    const int length = static_cast<int>(utf8.size());
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), size);
    return wide;
}

// A console takes wide text; a file or a pipe takes the bytes, straight to its handle,
// past the C runtime's text mode (which would put a CR before every line feed).
bool Write(DWORD which, std::string_view utf8) {
    const HANDLE handle = GetStdHandle(which);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) {
        return false;
    }
    DWORD mode = 0;
    // The handle is written to one chunk at a time, and remove_prefix(written) resumes after a
    // partial write. A write that reports zero characters ends the loop with failure, since rest
    // would otherwise never shrink.
    if (GetConsoleMode(handle, &mode)) {
        const std::wstring wide = ToWide(utf8);
        for (std::wstring_view rest = wide; !rest.empty();) {
            DWORD written = 0;
            // At most 8192 wide characters per WriteConsoleW call.
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 8192));
            if (!WriteConsoleW(handle, rest.data(), chunk, &written, nullptr) || written == 0) {
                return false;
            }
            rest.remove_prefix(written);
        }
        return true;
    }
    for (std::string_view rest = utf8; !rest.empty();) {
        DWORD written = 0;
        // At most 1 MiB per WriteFile call, which also keeps the count within a DWORD.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1u << 20));
        if (!WriteFile(handle, rest.data(), chunk, &written, nullptr) || written == 0) {
            return false;
        }
        rest.remove_prefix(written);
    }
    return true;
}

}  // namespace

std::vector<std::string> ArgumentsAsUtf8(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // If the wide command line cannot be split, the narrow argv is used as given, without the
    // program's name.
    if (wide == nullptr) {
        return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
    }
    std::vector<std::string> arguments;
    // Index 1 skips the program's name.
    for (int i = 1; i < count; ++i) {
        arguments.push_back(ToUtf8(wide[i]));
    }
    // The array from CommandLineToArgvW is freed with LocalFree after the strings are copied.
    LocalFree(wide);
    return arguments;
}

bool WriteStandardOutput(std::string_view utf8) {
    return Write(STD_OUTPUT_HANDLE, utf8);
}

void WriteStandardError(std::string_view utf8) {
    Write(STD_ERROR_HANDLE, utf8);
}

}  // namespace kavuro::cli
