// Paths past Windows' old limit. Windows' own calls refuse a path of MAX_PATH (260)
// characters or more, on every Windows before 10 and on 10 too unless the system allows
// long paths, except in the extended form "\\?\C:\..." or "\\?\UNC\server\share\...",
// which Windows passes on untouched: no "." or ".." resolved, no "/" read as "\". The
// whole-or-nothing file writes through that form where a path needs it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kavuro {

// The lengths from which the extended form is given: a file's path below MAX_PATH, and a
// folder's, which must leave room for an 8.3 name (CreateDirectoryW's limit).
inline constexpr std::size_t kWindowsMaxPath = 260;
inline constexpr std::size_t kWindowsMaxFolderPath = 248;

// path as Windows' calls take it at any length: unchanged while its full form is shorter
// than kWindowsMaxFolderPath (or it is in an extended or device form already); else the
// extended form of its full path, read against currentFolder (a full path), with "/"
// made "\", empty and "." steps dropped and ".." steps taken.
std::wstring LongPathForWindows(std::wstring_view path, std::wstring_view currentFolder);

// path as this system's own calls take it at any length: LongPathForWindows against the
// current folder on Windows, path itself elsewhere.
std::filesystem::path LongPath(const std::filesystem::path& path);

}  // namespace kavuro
