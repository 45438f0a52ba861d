// MainWindow: Kavuro's one window on Windows, built from the system's own controls. It
// carries the controls' own behaviour (layout at the monitor's DPI, keys, focus, the edit
// filter, the links, the pop-up) and shows the window's store; what the program does with
// its events is bound by the program through the callbacks below. UI thread only, except
// Wake.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "life_cycle/fetch_life_cycle.h"
#include "win32/controls.h"
#include "win32/handles.h"
#include "window/window_store.h"

namespace kavuro::win32 {

// The controls' identifiers; a menu item's is kFirstMenuItemId plus its MenuItem.
enum ControlId : int {
    kAuthorBlogLinkId = 101,
    kDownloadMoreLinkId,
    kStatusBarId,
    kFetchButtonId,
    kEditBoxId,
    kLabelId,
    kListId,
    kAboutId,  // F1's command
    kFirstMenuItemId = 200,
};
// "关于 Kavuro…" in the window's system menu: below 0xF000 and a multiple of 16, as the
// system's own commands leave room for.
inline constexpr UINT kAboutSystemCommand = 0x0010;

// The monitor's DPI for window, or the system's where Windows cannot tell it per window.
int WindowDpi(HWND window);
// The DPI the system's own fonts and metrics are made for.
int SystemDpi();

class MainWindow final : public WindowStore::Ui {
public:
    // Creates the window and its controls, hidden; Created() says whether all exist.
    explicit MainWindow(std::wstring homepage);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    bool Created() const;
    HWND handle() const { return window_.get(); }
    HWND list() const { return list_ ? list_->handle() : nullptr; }
    HWND editBox() const { return editBox_ ? editBox_->handle() : nullptr; }
    HWND button() const { return button_ ? button_->handle() : nullptr; }
    HWND statusBar() const { return statusBar_ ? statusBar_->handle() : nullptr; }
    // The edit box's text now.
    std::wstring EditText() const { return editBox_->Text(); }
    const std::shared_ptr<WindowStore>& store() const { return store_; }
    // The menu items' stored states, as the next pop-up shows them.
    bool MenuItemEnabled(MenuItem item) const;

    // Centred on the monitor, shown and activated; the list takes the first focus.
    void Show();
    // The keys the window takes before the control with the focus: Ctrl+S and F1, then
    // Tab, Esc and Enter as in a dialog. True when the message was taken.
    bool TakeKeys(MSG& message);
    // Shows the store's changes now instead of with the next frame.
    void ShowStoreChanges();

    // Events, bound by the program; each runs on the UI thread.
    std::function<void()> fetchPressed;
    std::function<void()> listMenuRequested;  // right click, Menu key, Shift+F10
    std::function<void()> editBoxFocusGained;
    std::function<void(MenuItem)> menuItemChosen;  // after the pop-up has closed
    std::function<void()> aboutChosen;             // the system menu's "关于 Kavuro…", or F1
    std::function<void()> destroyed;
    // A worker's failure handed over: workerFailurePosted runs with it on the UI thread.
    // Any thread.
    void PostWorkerFailure(WorkerFailure failure);
    std::function<void(WorkerFailure failure)> workerFailurePosted;

    // WindowStore::Ui
    void Wake() override;
    void SetMenuItemEnabled(MenuItem item, bool enabled) override;
    void PopupMenu() override;
    void SetEditBoxText(const Text& text) override;

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void CreateControls(const std::wstring& homepage);
    // Sizes the window, its font and its controls for dpi.
    void Lay(int dpi);
    void OnWake();
    void OnContextMenu(HWND source, LPARAM where);
    std::array<Control*, 7> Controls() const;
    // The control a child window handle belongs to; null for one that is none of ours.
    Control* ControlOf(HWND child) const;
    POINT TakePopupPosition();

    UniqueWindow window_;
    int dpi_ = USER_DEFAULT_SCREEN_DPI;
    UniqueFont font_;
    UniqueAccelerators keys_;
    std::unique_ptr<Hyperlink> authorBlogLink_;
    std::unique_ptr<Hyperlink> downloadMoreLink_;
    std::unique_ptr<StatusBar> statusBar_;
    std::unique_ptr<PushButton> button_;
    std::unique_ptr<EditBox> editBox_;
    std::unique_ptr<Label> label_;
    std::unique_ptr<SongListView> list_;
    std::array<bool, kMenuItemCount> menuItemsEnabled_ = [] {
        std::array<bool, kMenuItemCount> all{};
        all.fill(true);
        return all;
    }();
    std::optional<POINT> nextPopupPosition_;
    HWND focusBeforeDeactivation_ = nullptr;
    bool shownBefore_ = false;
    std::shared_ptr<WindowStore> store_;
    DWORD lastShownTicks_ = 0;
    DWORD lastShowingTicks_ = 0;
    bool frameTimerSet_ = false;
};

}  // namespace kavuro::win32
