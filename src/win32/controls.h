// The main window's controls, one small class per kind over Control, which owns the window
// handle and takes the notifications its parent passes on: each control handles its own
// (a press, a change, a cell asked for), so that the main window's procedure routes them
// once. Each is created as the main window's child, hidden, and placed in the design's
// pixels scaled to the monitor's DPI by the main window.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <string>

#include "win32/handles.h"
#include "window/window_design.h"

namespace kavuro::win32 {

class Control {
public:
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    HWND handle() const { return window_.get(); }
    explicit operator bool() const { return window_ != nullptr; }
    // Places the control at its design rectangle, scaled to dpi.
    void Place(int dpi) const;
    void SetFont(HFONT font) const;
    // The parent is being destroyed and takes this control with it.
    void Forget() { (void)window_.release(); }

    // What the parent passes on: a WM_COMMAND's notification code, a WM_NOTIFY's notice
    // (the result is the control's answer), a WM_CTLCOLORSTATIC's device context (the
    // brush to paint the background with, or null for the system's).
    virtual void OnCommand(int code) { (void)code; }
    virtual LRESULT OnNotify(NMHDR& notice) {
        (void)notice;
        return 0;
    }
    virtual HBRUSH OnColour(HDC dc) {
        (void)dc;
        return nullptr;
    }

protected:
    Control(design::Rect place, HWND parent, int id, const wchar_t* className, const wchar_t* text,
            DWORD style, DWORD extendedStyle = 0);

private:
    design::Rect place_;
    UniqueWindow window_;
};

class PushButton final : public Control {
public:
    PushButton(design::Rect place, HWND parent, int id, const wchar_t* text);
    std::function<void()> pressed;

    void OnCommand(int code) override;
};

// Static text in the design's colour on the window's face.
class Label final : public Control {
public:
    Label(design::Rect place, HWND parent, int id, const wchar_t* text);

    HBRUSH OnColour(HDC dc) override;
};

// One line of text with the design's filter on typed characters; pasting is not filtered.
// It tells whoever listens of each change of its text, and each time it gains the
// keyboard focus.
class EditBox final : public Control {
public:
    EditBox(design::Rect place, HWND parent, int id, const wchar_t* text);
    ~EditBox() override;

    std::wstring Text() const;
    void SetText(const std::wstring& text) const;
    std::function<void()> focusGained;
    std::function<void(const std::wstring& text)> changed;

    void OnCommand(int code) override;

private:
    static LRESULT CALLBACK Filter(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                   UINT_PTR id, DWORD_PTR self);
};

class StatusBar final : public Control {
public:
    StatusBar(HWND parent, int id);
    // Docks the bar at the bottom and gives its one part the design width at dpi.
    void Dock(int dpi) const;
    void SetText(const std::wstring& text) const;
};

// A report list whose rows are not kept in the control: it asks for each cell's text
// when it draws it (owner data), and draws a dead row grey.
class SongListView final : public Control {
public:
    SongListView(design::Rect place, HWND parent, int id);
    // Headers and the design widths of the two columns, at dpi.
    void SetColumns(int dpi) const;
    void SetRowCount(int rows) const;
    int SelectedRow() const;
    void RedrawRows(int first, int last) const;

    // What the rows hold, asked for as the list draws them.
    std::function<std::wstring(int row, int column)> cellText;
    std::function<bool(int row)> rowDead;
    std::function<void(int row)> selectionChanged;

    LRESULT OnNotify(NMHDR& notice) override;
};

// A self-drawn link: its text centred in the design's colours (red, dark red once its
// address has been opened, dark blue under the pointer); a pointing hand over it; the
// address opens on the press of the left button.
class Hyperlink final : public Control {
public:
    Hyperlink(design::Rect place, HWND parent, int id, const wchar_t* text, std::wstring address);

    COLORREF TextColour() const;

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void Paint();
    void Open();

    std::wstring address_;
    HFONT font_ = nullptr;  // the window's, not owned
    bool hover_ = false;
    bool visited_ = false;
};

// A window class of this program's: its name, its procedure and the system cursor over it.
WNDCLASSEXW ClassOfOurs(const wchar_t* name, WNDPROC procedure, const wchar_t* cursor);
// Scales a length in the design's pixels (96 DPI) to dpi.
int Scaled(int length, int dpi);
// The design's colour as Windows takes it.
COLORREF ToColorRef(const design::Rgb& colour);

}  // namespace kavuro::win32
