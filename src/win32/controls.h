// The main window's controls, one small class per kind over Control, which owns the
// window handle. Each is created as the main window's child, hidden, and placed in the
// design's pixels scaled to the monitor's DPI by the main window.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <string>

#include "win32/handles.h"

namespace kavuro::win32 {

// A rectangle in the design's pixels, at 96 DPI.
struct DesignRect {
    int left, top, width, height;
};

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

protected:
    Control(DesignRect place, HWND parent, int id, const wchar_t* className, const wchar_t* text,
            DWORD style, DWORD extendedStyle = 0);

private:
    DesignRect place_;
    UniqueWindow window_;
};

class PushButton final : public Control {
public:
    PushButton(DesignRect place, HWND parent, int id, const wchar_t* text);
};

class Label final : public Control {
public:
    Label(DesignRect place, HWND parent, int id, const wchar_t* text);
};

// One line of text with a filter on typed characters: a character code of 32 or more
// passes only when it is a digit or '-'; pasting is not filtered. It tells whoever listens
// each time it gains the keyboard focus.
class EditBox final : public Control {
public:
    EditBox(DesignRect place, HWND parent, int id, const wchar_t* text);
    ~EditBox() override;

    std::wstring Text() const;
    void SetText(const std::wstring& text) const;
    std::function<void()> focusGained;

    // Whether the filter takes a typed character.
    static bool TakesTypedCharacter(wchar_t character);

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
// when it draws it (owner data).
class SongListView final : public Control {
public:
    SongListView(DesignRect place, HWND parent, int id);
    // Headers and the design widths of the two columns, at dpi.
    void SetColumns(int dpi) const;
    void SetRowCount(int rows) const;
    int SelectedRow() const;
    void RedrawRows(int first, int last) const;
};

// A self-drawn link: its text centred, red, dark red once its address has been opened,
// dark blue under the pointer; a pointing hand over it; the address opens on the press of
// the left button.
class Hyperlink final : public Control {
public:
    Hyperlink(DesignRect place, HWND parent, int id, const wchar_t* text, std::wstring address);

    static constexpr COLORREF kNormalColour = RGB(255, 0, 0);
    static constexpr COLORREF kVisitedColour = RGB(128, 0, 0);
    static constexpr COLORREF kHoverColour = RGB(10, 36, 106);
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

// Scales a length in the design's pixels (96 DPI) to dpi.
int Scaled(int length, int dpi);

}  // namespace kavuro::win32
