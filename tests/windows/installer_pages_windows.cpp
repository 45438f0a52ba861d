// Walks Kavuro's installer through its pages as a user would, pressing the button that
// goes on (its id is 1 on every page), and prints what each page says, one line a page,
// in UTF-8: "page: TEXT | TEXT | ...". On the last page it prints whether "运行 Kavuro" is
// ticked ("run: ticked"), finishes, and prints "kavuro started" once Kavuro's window has
// appeared, which it then closes. scripts/check-windows-installer builds and runs it under
// Wine and judges the lines.
// Usage: installer_pages SETUP.EXE
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Utf8(const std::wstring& wide) {
    // The first call, given no buffer, only counts the UTF-8 bytes; the second converts into a
    // string of that size. An empty text counts as 0 bytes and gives an empty string.
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                        nullptr, nullptr);
    return text;
}

std::wstring TextOf(HWND window) {
    wchar_t text[1024] = {};
    // Text longer than 1,023 characters is cut short.
    GetWindowTextW(window, text, 1024);
    return text;
}

struct Search {
    // A process id of 0 matches a window of any process.
    DWORD process;
    const wchar_t* className;
    // Stays null when no window matches.
    HWND found;
};

BOOL CALLBACK FindTopLevel(HWND window, LPARAM data) {
    auto& search = *reinterpret_cast<Search*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    // Class names are compared without regard to case, and hidden windows are skipped.
    if ((search.process == 0 || process == search.process) && IsWindowVisible(window) &&
        lstrcmpiW(className, search.className) == 0) {
        search.found = window;
        // Returning FALSE stops the enumeration at the first match.
        return FALSE;
    }
    return TRUE;
}

HWND TopLevel(DWORD process, const wchar_t* className) {
    Search search{process, className, nullptr};
    EnumWindows(FindTopLevel, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

BOOL CALLBACK AddChild(HWND window, LPARAM list) {
    if (IsWindowVisible(window)) {
        // EnumChildWindows also visits children of children, so nested controls are included.
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    }
    return TRUE;
}

std::vector<HWND> Children(HWND window) {
    std::vector<HWND> children;
    EnumChildWindows(window, AddChild, reinterpret_cast<LPARAM>(&children));
    return children;
}

std::wstring PageText(HWND page) {
    std::wstring text;
    for (const HWND child : Children(page)) {
        if (const std::wstring shown = TextOf(child); !shown.empty()) {
            // Controls with no text are skipped, and the rest are joined with " | ".
            text += (text.empty() ? L"" : L" | ") + shown;
        }
    }
    return text;
}

HWND RunCheckbox(HWND page) {
    for (const HWND child : Children(page)) {
        // BS_TYPEMASK keeps only the button's type, so other style bits do not hide a check box.
        const LONG style = GetWindowLongW(child, GWL_STYLE) & BS_TYPEMASK;
        if ((style == BS_AUTOCHECKBOX || style == BS_CHECKBOX) &&
            TextOf(child).find(L"Kavuro") != std::wstring::npos) {
            return child;
        }
    }
    return nullptr;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: installer_pages SETUP.EXE\n");
        return 2;
    }
    // Quoted so that a path with spaces reaches the installer as a single argument.
    std::wstring command = L"\"" + std::wstring(argv[1]) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION setup{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &setup)) {
        std::fprintf(stderr, "cannot start the installer: %lu\n", GetLastError());
        return 1;
    }
    std::wstring lastPage;
    bool finished = false;
    for (int i = 0; i < 1200 && !finished; ++i) {  // a minute
        Sleep(50);
        // "#32770" is the Windows dialog class, which each installer page is looked for under.
        const HWND page = TopLevel(setup.dwProcessId, L"#32770");
        if (page == nullptr) {
            continue;
        }
        const std::wstring text = PageText(page);
        // A page is printed and pressed only once: until its text changes, it is skipped.
        if (text == lastPage) {
            continue;
        }
        Sleep(300);  // the page has settled
        // A page whose text changed during the wait is read again on a later pass.
        if (PageText(page) != text) {
            continue;
        }
        lastPage = text;
        std::printf("page: %s\n", Utf8(text).c_str());
        const HWND next = GetDlgItem(page, 1);
        if (const HWND run = RunCheckbox(page)) {
            std::printf("run: %s\n",
                        SendMessageW(run, BM_GETCHECK, 0, 0) == BST_CHECKED ? "ticked" : "not ticked");
            // The check box marks the last page, but its button is still pressed below to finish.
            finished = true;
        }
        if (next != nullptr && IsWindowEnabled(next)) {
            // Posts the notification a click on button 1 would send to its page; a disabled button
            // is left alone.
            PostMessageW(page, WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), reinterpret_cast<LPARAM>(next));
        }
    }
    std::fflush(stdout);
    // Gives the installer up to 30 seconds to exit before looking for Kavuro's window.
    WaitForSingleObject(setup.hProcess, 30000);
    if (finished) {
        for (int i = 0; i < 600; ++i) {
            // About 30 seconds of searching, in any process, since Kavuro is not a process this
            // program started.
            if (const HWND kavuro = TopLevel(0, L"KavuroMainWindow")) {
                std::printf("kavuro started\n");
                PostMessageW(kavuro, WM_CLOSE, 0, 0);
                break;
            }
            Sleep(50);
        }
    }
    std::fflush(stdout);
    // Only reaching the last page decides the exit code; whether Kavuro started is judged from the
    // printed lines.
    return finished ? 0 : 1;
}
