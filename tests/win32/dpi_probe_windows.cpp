// The window as a process started at one DPI sees it: made, a playlist fetched into it from
// the address prefix given, then each control's place and each text's extent against the
// room its control gives it, one line each on standard output. A test sets the system's
// DPI and reads these lines: a process takes its DPI once, when it starts.
//
// Lines: "dpi N", "client W H", "place NAME LEFT TOP WIDTH HEIGHT" (in the window's client
// area) and "text NAME NEEDED_W NEEDED_H ROOM_W ROOM_H".
#include <windows.h>

#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>

#include "life_cycle/fetch_life_cycle.h"
#include "win32/program.h"
#include "win32/wide_text.h"

namespace {

using kavuro::win32::MainWindow;
using kavuro::win32::Scaled;

void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

std::wstring TextOf(HWND control) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The extent of one line of text in the control's own font.
SIZE Needed(HWND control, const std::wstring& text) {
    const HDC dc = GetDC(control);
    const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    const HGDIOBJ before = SelectObject(dc, font != nullptr ? font : GetStockObject(SYSTEM_FONT));
    RECT needed{0, 0, 0, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed,
              DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, before);
    ReleaseDC(control, dc);
    return {needed.right - needed.left, needed.bottom - needed.top};
}

void PrintText(const char* name, SIZE needed, const RECT& room, int sidePadding) {
    std::printf("text %s %ld %ld %ld %ld\n", name, needed.cx, needed.cy,
                room.right - room.left - 2 * sidePadding, room.bottom - room.top);
}

void PrintPlace(const char* name, HWND window, HWND control) {
    RECT rect;
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
    std::printf("place %s %ld %ld %ld %ld\n", name, rect.left, rect.top, rect.right - rect.left,
                rect.bottom - rect.top);
}

void PrintClientText(const char* name, HWND control, int sidePadding) {
    RECT client;
    GetClientRect(control, &client);
    PrintText(name, Needed(control, TextOf(control)), client, sidePadding);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: win32_dpi_probe ADDRESS-PREFIX\n");
        return 2;
    }
    const INITCOMMONCONTROLSEX controls{
        sizeof(controls), ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    OleInitialize(nullptr);
    kavuro::win32::ProgramSettings settings;
    settings.request.addressPrefix = argv[1];
    settings.endProcess = [](int) {};
    kavuro::win32::Program program(std::move(settings));
    program.Start();
    if (program.window() == nullptr) {
        std::fprintf(stderr, "no window\n");
        return 1;
    }
    MainWindow& window = *program.window();
    SendMessageW(window.button(), BM_CLICK, 0, 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while ((kavuro::FetchLifeCycle::RunningWorkers() > 0 ||
              ListView_GetItemCount(window.list()) == 0) &&
             std::chrono::steady_clock::now() < end);
    window.ShowStoreChanges();
    Pump();

    const HWND main = window.handle();
    const int dpi = kavuro::win32::WindowDpi(main);
    std::printf("dpi %d\n", dpi);
    RECT client;
    GetClientRect(main, &client);
    std::printf("client %ld %ld\n", client.right, client.bottom);
    const HWND label = GetDlgItem(main, kavuro::win32::kLabelId);
    const HWND blog = GetDlgItem(main, kavuro::win32::kAuthorBlogLinkId);
    const HWND more = GetDlgItem(main, kavuro::win32::kDownloadMoreLinkId);
    for (const auto& [name, control] :
         {std::pair{"label", label}, std::pair{"edit", window.editBox()},
          std::pair{"button", window.button()}, std::pair{"blog", blog}, std::pair{"more", more},
          std::pair{"list", window.list()}}) {
        PrintPlace(name, main, control);
    }

    // The controls draw their text with these margins of their own.
    const int edge = GetSystemMetrics(SM_CXEDGE);
    PrintClientText("label", label, 0);
    PrintClientText("blog", blog, 0);
    PrintClientText("more", more, 0);
    PrintClientText("button", window.button(), 2 * edge);
    const auto margins = static_cast<DWORD>(SendMessageW(window.editBox(), EM_GETMARGINS, 0, 0));
    PrintClientText("edit", window.editBox(), (LOWORD(margins) + HIWORD(margins) + 1) / 2);

    RECT part;
    SendMessageW(window.statusBar(), SB_GETRECT, 0, reinterpret_cast<LPARAM>(&part));
    wchar_t status[512] = {};
    SendMessageW(window.statusBar(), SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(status));
    PrintText("status", Needed(window.statusBar(), status), part, 2 * edge);

    // The headers and the first row's cells, each against its column; the list pads a
    // cell by about a character's width.
    const HWND header = ListView_GetHeader(window.list());
    const int padding = Scaled(6, dpi);
    for (int column = 0; column < 2; ++column) {
        wchar_t text[256] = {};
        HDITEMW item{};
        item.mask = HDI_TEXT;
        item.pszText = text;
        item.cchTextMax = 256;
        Header_GetItem(header, column, &item);
        RECT rect;
        Header_GetItemRect(header, column, &rect);
        PrintText(column == 0 ? "header0" : "header1", Needed(header, text), rect, padding);
        wchar_t cell[256] = {};
        ListView_GetItemText(window.list(), 0, column, cell, 256);
        RECT cellRect;
        ListView_GetSubItemRect(window.list(), 0, column, LVIR_BOUNDS, &cellRect);
        if (column == 0) {  // the first column's bounds are the whole row's
            cellRect.right = cellRect.left + ListView_GetColumnWidth(window.list(), 0);
        }
        PrintText(column == 0 ? "cell0" : "cell1", Needed(window.list(), cell), cellRect, padding);
    }
    std::fflush(stdout);
    DestroyWindow(main);
    Pump();
    return 0;
}
