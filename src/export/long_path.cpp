/*
 * Turns a path into a form Windows' calls accept past the length limit. FullPath reads it against
 * the current folder the way Windows would, RootOf splits off the drive or server-and-share root,
 * and LongPathForWindows walks the steps after that root, dropping empty and "." steps and letting
 * ".." undo the one before. The normalized length only decides whether the extended form is
 * needed; below the limit the caller's own text comes back untouched.
 */
#include "export/long_path.h"

#include <algorithm>
#include <vector>

namespace kavuro {
namespace {

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

bool IsDriveLetter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// "C:" at the start.
bool HasDrive(std::wstring_view path) {
    return path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == L':';
}

// The root of a full path ("C:\" or "\\server\share\"), and where the steps after it begin.
struct Root {
    std::wstring text;
    std::size_t end = 0;
};

// For "\\srv\sh\x" the text is "\\srv\sh\" and the steps begin at 9, at "x"; for a bare "\\srv\sh"
// the end passes the size, which the caller clamps with std::min.
Root RootOf(std::wstring_view full) {
    if (HasDrive(full)) {
        return {std::wstring(full.substr(0, 2)) + L'\\', full.size() > 2 ? 3u : 2u};
    }
    // "\\server\share"
    std::size_t end = 2;
    for (int part = 0; part < 2 && end < full.size(); ++part) {
        while (end < full.size() && !IsSeparator(full[end])) {
            ++end;
        }
        if (part == 0 && end < full.size()) {
            ++end;
        }
    }
    std::wstring text(full.substr(0, end));
    for (wchar_t& c : text) {
        c = IsSeparator(c) ? L'\\' : c;
    }
    return {text + L'\\', end + 1};
}

// path read against currentFolder, as Windows reads a path it is given.
std::wstring FullPath(std::wstring_view path, std::wstring_view currentFolder) {
    const bool unc = path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
    // "C:" with no separator after it is drive-relative, not full, so it is handled below.
    if (unc || (HasDrive(path) && path.size() >= 3 && IsSeparator(path[2]))) {
        return std::wstring(path);
    }
    if (!path.empty() && IsSeparator(path[0])) {  // rooted on the current drive
        // When the current folder has no drive (a UNC folder), only the leading separator is left,
        // and LongPathForWindows then returns the path unchanged.
        return std::wstring(currentFolder.substr(0, HasDrive(currentFolder) ? 2 : 0)) +
               std::wstring(path);
    }
    if (HasDrive(path)) {  // "C:name": relative to that drive's own current folder
        // OR-ing with 0x20 folds an ASCII letter to lower case, so "c:x" matches the current
        // folder "C:\work".
        if (HasDrive(currentFolder) && (path[0] | 0x20) == (currentFolder[0] | 0x20)) {
            return std::wstring(currentFolder) + L'\\' + std::wstring(path.substr(2));
        }
        // On another drive that drive's own current folder is unknown here, so the path is read
        // from its root.
        return std::wstring(path.substr(0, 2)) + L'\\' + std::wstring(path.substr(2));
    }
    return std::wstring(currentFolder) + L'\\' + std::wstring(path);
}

}  // namespace

std::wstring LongPathForWindows(std::wstring_view path, std::wstring_view currentFolder) {
    if (path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) &&
        (path[2] == L'?' || path[2] == L'.') && IsSeparator(path[3])) {
        return std::wstring(path);  // extended or device form already
    }
    const std::wstring full = FullPath(path, currentFolder);
    const bool unc = full.size() >= 2 && IsSeparator(full[0]) && IsSeparator(full[1]);
    if (!HasDrive(full) && !unc) {
        return std::wstring(path);  // no current folder to read it against
    }
    const Root root = RootOf(full);
    std::vector<std::wstring_view> steps;
    const std::wstring_view rest = std::wstring_view(full).substr(std::min(root.end, full.size()));
    // The "<=" lets the step after the last separator be read too; an empty one, from a trailing
    // separator, is dropped.
    for (std::size_t begin = 0; begin <= rest.size();) {
        std::size_t end = begin;
        while (end < rest.size() && !IsSeparator(rest[end])) {
            ++end;
        }
        const std::wstring_view step = rest.substr(begin, end - begin);
        // A ".." at the root is ignored, so "C:\..\a" gives "C:\a" and never climbs above the
        // root.
        if (step == L"..") {
            if (!steps.empty()) {
                steps.pop_back();
            }
        } else if (!step.empty() && step != L".") {
            steps.push_back(step);
        }
        begin = end + 1;
    }
    std::wstring normal = root.text;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        normal.append(i == 0 ? L"" : L"\\").append(steps[i]);
    }
    // The folder limit applies to files too; below it the original text, not the normalized one,
    // is returned.
    if (normal.size() < kWindowsMaxFolderPath) {
        return std::wstring(path);
    }
    if (HasDrive(normal)) {
        return L"\\\\?\\" + normal;
    }
    // normal starts with "\\", which is dropped, so "\\srv\sh\x" becomes "\\?\UNC\srv\sh\x".
    return L"\\\\?\\UNC\\" + normal.substr(2);
}

}  // namespace kavuro
