#include "win32/main_window.h"

#include <oleacc.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "win32/wide_text.h"
#include "window/window_design.h"
#include "window/window_texts.h"

// Everything is built for Windows 7 and later (cmake/mingw-i686.cmake); a build folder
// configured before it said so is configured afresh.
static_assert(_WIN32_WINNT == 0x0601 && WINVER == 0x0601,
              "not built for Windows 7: remove the build folder and configure it again");

namespace kavuro::win32 {
namespace {

constexpr wchar_t kWindowClass[] = L"KavuroMainWindow";
constexpr UINT kWakeMessage = WM_APP + 1;
constexpr UINT kMenuItemChosenMessage = WM_APP + 2;
constexpr UINT kWorkerFailureMessage = WM_APP + 3;
constexpr UINT_PTR kFrameTimer = 1;
// The store's changes are shown at most once a frame, and the UI thread rests twice as
// long as the last showing took, leaving the cores to the fetch.
constexpr DWORD kFrameMs = 16;
constexpr DWORD kRestPerBusy = 2;
// Fixed frame, title bar, system menu, minimise box; no maximise box, no sizing.
constexpr DWORD kWindowStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

int MenuItemId(MenuItem item) {
    return kFirstMenuItemId + static_cast<int>(item);
}

std::size_t MenuIndex(MenuItem item) {
    return static_cast<std::size_t>(item);
}

// A function of user32 that older Windows lack (before Windows 10's 1607): looked up, so
// that kavuro.exe still starts there, at the system's DPI.
template <typename Function>
Function* User32Function(const char* name) {
    return reinterpret_cast<Function*>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

}  // namespace

int SystemDpi() {
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

namespace {

// The monitor's DPI on Windows 8.1, which has no GetDpiForWindow: shcore's
// GetDpiForMonitor, looked up as well. 0 where there is none.
UINT MonitorDpi(HWND window) {
    using DpiForMonitor = HRESULT WINAPI(HMONITOR, int, UINT*, UINT*);
    static auto* const dpiForMonitor = [] {
        const HMODULE shcore = LoadLibraryW(L"shcore.dll");  // kept for the process
        return shcore == nullptr ? nullptr
                                 : reinterpret_cast<DpiForMonitor*>(reinterpret_cast<void (*)()>(
                                       GetProcAddress(shcore, "GetDpiForMonitor")));
    }();
    constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI
    UINT x = 0;
    UINT y = 0;
    if (dpiForMonitor == nullptr ||
        FAILED(dpiForMonitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), kEffectiveDpi, &x,
                             &y))) {
        return 0;
    }
    return y;
}

}  // namespace

int WindowDpi(HWND window) {
    static auto* const dpiForWindow = User32Function<UINT WINAPI(HWND)>("GetDpiForWindow");
    UINT dpi = 0;
    if (window != nullptr) {
        dpi = dpiForWindow != nullptr ? dpiForWindow(window) : MonitorDpi(window);
    }
    return dpi != 0 ? static_cast<int>(dpi) : SystemDpi();
}

namespace {

// The window's outer rectangle for a client rectangle at dpi.
void AdjustForFrame(RECT& rect, DWORD style, int dpi) {
    static auto* const adjustForDpi =
        User32Function<BOOL WINAPI(LPRECT, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
    if (adjustForDpi == nullptr || !adjustForDpi(&rect, style, FALSE, 0, static_cast<UINT>(dpi))) {
        AdjustWindowRectEx(&rect, style, FALSE, 0);
    }
}

// The system's default GUI font at the monitor's DPI. In a process aware of DPI the stock
// font is made for the system's DPI already (as the system's menus and boxes are), so it
// is scaled from there: scaled from 96 its text would grow twice over.
UniqueFont GuiFont(int dpi) {
    LOGFONTW font{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font);
    font.lfHeight = MulDiv(font.lfHeight, dpi, SystemDpi());
    return UniqueFont(CreateFontIndirectW(&font));
}

// Gives a control the name a screen reader reads for it, where its own text does not say
// it (an edit box, a list). Needs OLE on the UI thread; without it the control keeps the
// system's name.
void NameForScreenReaders(HWND control, const wchar_t* name) {
    IAccPropServices* services = nullptr;
    if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IAccPropServices, reinterpret_cast<void**>(&services)))) {
        return;
    }
    services->SetHwndPropStr(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                             PROPID_ACC_NAME, name);
    services->Release();
}

bool RegisterWindowClass(WNDPROC procedure) {
    static const bool registered = [procedure] {
        WNDCLASSEXW windowClass = ClassOfOurs(kWindowClass, procedure, IDC_ARROW);
        windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(1));
        windowClass.hIconSm = windowClass.hIcon;
        windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        return RegisterClassExW(&windowClass) != 0;
    }();
    return registered;
}

}  // namespace

MainWindow::MainWindow(std::wstring homepage)
    : store_(std::make_shared<WindowStore>(Text(design::kInitialQqNumber))) {
    if (!RegisterWindowClass(Procedure)) {
        return;
    }
    window_.reset(CreateWindowExW(0, kWindowClass, WideFromUtf8(window_texts::kWindowTitle).c_str(),
                                  kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, design::kClientWidth,
                                  design::kClientHeight, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), this));
    if (!window_) {
        return;
    }
    CreateControls(homepage);
    if (!Created()) {
        return;
    }
    ACCEL keys[] = {{FCONTROL | FVIRTKEY, 'S', static_cast<WORD>(MenuItemId(MenuItem::SaveList))},
                    {FVIRTKEY, VK_F1, static_cast<WORD>(kAboutId)}};
    keys_.reset(CreateAcceleratorTableW(keys, static_cast<int>(std::size(keys))));
    // The window's own menu, where Windows users look for what a program is.
    if (const HMENU system = GetSystemMenu(handle(), FALSE); system != nullptr) {
        AppendMenuW(system, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(system, MF_STRING, kAboutSystemCommand,
                    WideFromUtf8(window_texts::kAboutItem).c_str());
    }
    Lay(WindowDpi(handle()));
    store_->Attach(*this);
}

MainWindow::~MainWindow() {
    // Closing takes the store's lock, so that no worker wakes a window that has gone.
    store_->Close();
    if (window_) {
        SetWindowLongPtrW(handle(), GWLP_USERDATA, 0);
    }
}

void MainWindow::CreateControls(const std::wstring& homepage) {
    const HWND parent = handle();
    // Creation order is the design's; the focus order is made below.
    authorBlogLink_ =
        std::make_unique<Hyperlink>(design::kAuthorBlogLink, parent, kAuthorBlogLinkId,
                                    WideFromUtf8(window_texts::kAuthorBlogLink).c_str(), homepage);
    downloadMoreLink_ = std::make_unique<Hyperlink>(
        design::kDownloadMoreLink, parent, kDownloadMoreLinkId,
        WideFromUtf8(window_texts::kDownloadMoreLink).c_str(), homepage);
    statusBar_ = std::make_unique<StatusBar>(parent, kStatusBarId);
    button_ = std::make_unique<PushButton>(design::kFetchButton, parent, kFetchButtonId,
                                           WideFromUtf8(window_texts::kFetchButton).c_str());
    editBox_ = std::make_unique<EditBox>(design::kEditBox, parent, kEditBoxId,
                                         WideFromUtf8(design::kInitialQqNumber).c_str());
    label_ = std::make_unique<Label>(design::kQqLabel, parent, kLabelId,
                                     WideFromUtf8(window_texts::kQqLabel).c_str());
    list_ = std::make_unique<SongListView>(design::kList, parent, kListId);
    if (!Created()) {
        return;
    }
    // Tab walks the z-order from the top: the list, the edit box, the button. The edit
    // box lies above the label, which would cover its left edge.
    SetWindowPos(list(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowPos(editBox(), list(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowPos(button(), editBox(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Names for assistive technology where the control's own text does not give one (the
    // links are named by their texts, the button by its caption, the status bar by its
    // text).
    NameForScreenReaders(editBox(), WideFromUtf8(window_texts::kEditBoxName).c_str());
    NameForScreenReaders(list(), WideFromUtf8(window_texts::kListName).c_str());
    button_->pressed = [this] {
        if (fetchPressed) {
            fetchPressed();
        }
    };
    editBox_->focusGained = [this] {
        if (editBoxFocusGained) {
            editBoxFocusGained();
        }
    };
    editBox_->changed = [this](const std::wstring& text) {
        store_->EditTextChanged(TextFromWide(text));
    };
    list_->cellText = [this](int row, int column) {
        return WideFromText(store_->CellTextForUi(row, column));
    };
    list_->rowDead = [this](int row) { return store_->RowMarkForUi(row) == RowMark::Dead; };
    list_->selectionChanged = [this](int row) { store_->SelectionChanged(row); };
    for (Control* control : Controls()) {
        ShowWindow(control->handle(), SW_SHOWNA);
    }
}

std::array<Control*, 7> MainWindow::Controls() const {
    return {authorBlogLink_.get(),
            downloadMoreLink_.get(),
            statusBar_.get(),
            button_.get(),
            editBox_.get(),
            label_.get(),
            list_.get()};
}

Control* MainWindow::ControlOf(HWND child) const {
    for (Control* control : Controls()) {
        if (control != nullptr && child != nullptr && control->handle() == child) {
            return control;
        }
    }
    return nullptr;
}

bool MainWindow::Created() const {
    return window_ && authorBlogLink_ && *authorBlogLink_ && downloadMoreLink_ &&
           *downloadMoreLink_ && statusBar_ && *statusBar_ && button_ && *button_ && editBox_ &&
           *editBox_ && label_ && *label_ && list_ && *list_;
}

void MainWindow::Lay(int dpi) {
    dpi_ = dpi;
    // Once at each DPI: the controls hold the old font until they have the new one.
    UniqueFont font = GuiFont(dpi);
    SendMessageW(handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
    for (Control* control : Controls()) {
        control->SetFont(font.get());
        if (control != statusBar_.get()) {
            control->Place(dpi);
        }
    }
    font_ = std::move(font);
    list_->SetColumns(dpi);
    statusBar_->Dock(dpi);
}

void MainWindow::Show() {
    RECT outer{0, 0, Scaled(design::kClientWidth, dpi_), Scaled(design::kClientHeight, dpi_)};
    AdjustForFrame(outer, kWindowStyle, dpi_);
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(handle(), MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& screen = monitor.rcMonitor;
    SetWindowPos(handle(), nullptr, screen.left + (screen.right - screen.left - width) / 2,
                 screen.top + (screen.bottom - screen.top - height) / 2, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    statusBar_->Dock(dpi_);
    ShowWindow(handle(), SW_SHOW);
    SetForegroundWindow(handle());
    SetFocus(list());
    shownBefore_ = true;
}

bool MainWindow::TakeKeys(MSG& message) {
    return (keys_ && TranslateAcceleratorW(handle(), keys_.get(), &message) != 0) ||
           IsDialogMessageW(handle(), &message) != 0;
}

bool MainWindow::MenuItemEnabled(MenuItem item) const {
    return MenuIndex(item) < menuItemsEnabled_.size() && menuItemsEnabled_[MenuIndex(item)];
}

void MainWindow::PostWorkerFailure(WorkerFailure failure) {
    PostMessageW(handle(), kWorkerFailureMessage, static_cast<WPARAM>(failure), 0);
}

void MainWindow::Wake() {
    PostMessageW(handle(), kWakeMessage, 0, 0);
}

void MainWindow::OnWake() {
    const DWORD interval = std::max(kFrameMs, kRestPerBusy * lastShowingTicks_);
    const DWORD since = GetTickCount() - lastShownTicks_;
    if (since >= interval) {
        ShowStoreChanges();
    } else if (!frameTimerSet_) {
        frameTimerSet_ = SetTimer(handle(), kFrameTimer, interval - since, nullptr) != 0;
    }
}

void MainWindow::ShowStoreChanges() {
    if (frameTimerSet_) {
        KillTimer(handle(), kFrameTimer);
        frameTimerSet_ = false;
    }
    const DWORD start = GetTickCount();
    const WindowStore::Changes changes = store_->TakeChanges();
    if (changes.cleared) {
        list_->SetRowCount(0);
    }
    if (changes.cleared || changes.rows != ListView_GetItemCount(list())) {
        list_->SetRowCount(changes.rows);
    }
    if (changes.firstChanged <= changes.lastChanged) {
        list_->RedrawRows(changes.firstChanged, changes.lastChanged);
    }
    if (changes.statusChanged) {
        statusBar_->SetText(WideFromText(changes.status));
    }
    lastShownTicks_ = GetTickCount();
    lastShowingTicks_ = lastShownTicks_ - start;
    store_->RunUiCalls();
}

void MainWindow::SetMenuItemEnabled(MenuItem item, bool enabled) {
    if (MenuIndex(item) < menuItemsEnabled_.size()) {
        menuItemsEnabled_[MenuIndex(item)] = enabled;
    }
}

POINT MainWindow::TakePopupPosition() {
    if (nextPopupPosition_) {
        return *std::exchange(nextPopupPosition_, std::nullopt);
    }
    POINT pointer{};
    GetCursorPos(&pointer);
    return {pointer.x + 3, pointer.y + 3};
}

void MainWindow::PopupMenu() {
    // Built from the stored states each time it is shown.
    const UniqueMenu menu(CreatePopupMenu());
    if (!menu) {
        return;
    }
    for (const auto& [item, text] : window_texts::kMenuItems) {
        if (window_texts::SeparatorBefore(item)) {
            AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
        }
        // The item that has a key shows it, after a tab, as Windows menus do.
        std::wstring shown = WideFromUtf8(text);
        if (item == MenuItem::SaveList) {
            shown += L"\t" + WideFromUtf8(window_texts::kSaveListKey);
        }
        AppendMenuW(menu.get(), MF_STRING | (MenuItemEnabled(item) ? MF_ENABLED : MF_GRAYED),
                    static_cast<UINT_PTR>(MenuItemId(item)), shown.c_str());
    }
    const POINT at = TakePopupPosition();
    const int chosen = static_cast<int>(
        TrackPopupMenu(menu.get(), TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD,
                       at.x, at.y, 0, handle(), nullptr));
    // The item's command runs once the right click's handler has returned.
    if (chosen >= MenuItemId(MenuItem::CopyNameAndSinger) &&
        chosen <= MenuItemId(MenuItem::DownloadAll)) {
        PostMessageW(handle(), kMenuItemChosenMessage,
                     static_cast<WPARAM>(chosen - kFirstMenuItemId), 0);
    }
}

void MainWindow::SetEditBoxText(const Text& text) {
    editBox_->SetText(WideFromText(text));
    store_->EditTextChanged(text);
}

void MainWindow::OnContextMenu(HWND source, LPARAM where) {
    if (source != list()) {
        return;  // the header, say
    }
    ShowStoreChanges();  // the selection the user sees is the store's
    if (where == -1) {
        // From the keyboard: below the selected row, or at the list's top-left corner.
        RECT place{LVIR_BOUNDS, 0, 0, 0};
        const int row = list_->SelectedRow();
        POINT at{0, 0};
        if (row >= 0 && ListView_GetItemRect(list(), row, &place, LVIR_BOUNDS)) {
            at = {place.left, place.bottom};
        }
        ClientToScreen(list(), &at);
        nextPopupPosition_ = at;
    }
    if (listMenuRequested) {
        listMenuRequested();
    }
    nextPopupPosition_.reset();
}

LRESULT CALLBACK MainWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return self->Handle(window, message, wParam, lParam);
}

LRESULT MainWindow::Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            const int code = HIWORD(wParam);
            if (Control* control = ControlOf(reinterpret_cast<HWND>(lParam))) {
                control->OnCommand(code);  // each control handles its own notices
            } else if (id == IDCANCEL) {
                DestroyWindow(window);  // Esc closes, as the close box does
            } else if (id == MenuItemId(MenuItem::SaveList) && code == 1 && menuItemChosen) {
                menuItemChosen(MenuItem::SaveList);  // Ctrl+S
            } else if (id == kAboutId && code == 1 && aboutChosen) {
                aboutChosen();  // F1
            }
            return 0;  // IDOK (Enter) included: it does nothing
        }
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == kAboutSystemCommand) {
                if (aboutChosen) {
                    aboutChosen();
                }
                return 0;
            }
            break;
        case kMenuItemChosenMessage:
            if (menuItemChosen) {
                menuItemChosen(static_cast<MenuItem>(wParam));
            }
            return 0;
        case kWorkerFailureMessage:
            if (workerFailurePosted) {
                workerFailurePosted(static_cast<WorkerFailure>(wParam));
            }
            return 0;
        case WM_NOTIFY: {
            auto& notice = *reinterpret_cast<NMHDR*>(lParam);
            Control* control = ControlOf(notice.hwndFrom);
            return control != nullptr ? control->OnNotify(notice) : 0;
        }
        case WM_CONTEXTMENU:
            OnContextMenu(reinterpret_cast<HWND>(wParam), lParam);
            return 0;
        case WM_CTLCOLORSTATIC:
            if (Control* control = ControlOf(reinterpret_cast<HWND>(lParam))) {
                if (const HBRUSH brush = control->OnColour(reinterpret_cast<HDC>(wParam))) {
                    return reinterpret_cast<LRESULT>(brush);
                }
            }
            break;
        case WM_ACTIVATE:
            if (LOWORD(wParam) == WA_INACTIVE) {
                const HWND focus = GetFocus();
                focusBeforeDeactivation_ =
                    focus != nullptr && IsChild(handle(), focus) ? focus : nullptr;
            } else if (shownBefore_) {
                SetFocus(focusBeforeDeactivation_ != nullptr ? focusBeforeDeactivation_ : list());
            }
            return 0;
        case WM_DPICHANGED: {
            Lay(HIWORD(wParam));
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(handle(), nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            statusBar_->Dock(dpi_);
            return 0;
        }
        case kWakeMessage:
            OnWake();
            return 0;
        case WM_TIMER:
            if (wParam == kFrameTimer) {
                ShowStoreChanges();
            }
            return 0;
        case WM_DESTROY:
            store_->Close();
            if (destroyed) {
                destroyed();
            }
            PostQuitMessage(0);
            return 0;
        case WM_NCDESTROY:
            // The window and its controls are going by themselves: no owner destroys them
            // again.
            for (Control* control : Controls()) {
                if (control != nullptr) {
                    control->Forget();
                }
            }
            (void)window_.release();
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace kavuro::win32
