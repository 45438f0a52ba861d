/*
 * Creates the main window's child controls and turns the messages their parent forwards into each
 * control's own callbacks. The Control constructor creates the child window at its unscaled design
 * rectangle with its id in the HMENU slot; Place later rescales that rectangle to the monitor's
 * DPI through Scaled. The parent hands WM_COMMAND, WM_NOTIFY and WM_CTLCOLORSTATIC to OnCommand,
 * OnNotify and OnColour, and the subclasses call their std::function members, doing nothing while
 * a member is empty. EditBox filters typed characters through a subclass procedure; Hyperlink is a
 * window class of its own, registered before its first window is created, and finds its object
 * through GWLP_USERDATA.
 */
#include "win32/controls.h"

#include <shellapi.h>
#include <shlwapi.h>

#include <algorithm>
#include <array>
#include <utility>

#include "win32/wide_text.h"
#include "window/list_columns.h"

namespace kavuro::win32 {
namespace {

constexpr wchar_t kHyperlinkClass[] = L"KavuroHyperlink";

// Every control clips its siblings: the label and the edit box overlap by design.
constexpr DWORD kChildStyle = WS_CHILD | WS_CLIPSIBLINGS;

void RegisterHyperlinkClass(WNDPROC procedure) {
    // The function-local static runs the registration once per process; later calls, whatever
    // procedure they pass, register nothing, and the stored result only forces the lambda to run.
    static const bool registered = [procedure] {
        const WNDCLASSEXW windowClass = ClassOfOurs(kHyperlinkClass, procedure, IDC_HAND);
        return RegisterClassExW(&windowClass) != 0;
    }();
    (void)registered;
}

}  // namespace

WNDCLASSEXW ClassOfOurs(const wchar_t* name, WNDPROC procedure, const wchar_t* cursor) {
    // Zero-initialised, so the class has no background brush: its procedure must paint the whole
    // client area, as Hyperlink's WM_PAINT does.
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, cursor);
    windowClass.lpszClassName = name;
    return windowClass;
}

int Scaled(int length, int dpi) {
    // MulDiv keeps a 64-bit intermediate and rounds to the nearest pixel: 100 design pixels at 144
    // DPI give 100 × 144 / 96 = 150; at 96 DPI lengths are unchanged.
    return MulDiv(length, dpi, USER_DEFAULT_SCREEN_DPI);
}

COLORREF ToColorRef(const design::Rgb& colour) {
    return RGB(colour.red, colour.green, colour.blue);
}

// The id travels in the HMENU argument, as Win32 takes a child's id, and comes back in WM_COMMAND
// and WM_NOTIFY for routing. Without WS_VISIBLE the control starts hidden; if creation fails the
// handle is null and operator bool is false.
Control::Control(design::Rect place, HWND parent, int id, const wchar_t* className,
                 const wchar_t* text, DWORD style, DWORD extendedStyle)
    : place_(place),
      window_(CreateWindowExW(extendedStyle, className, text, kChildStyle | style, place.left,
                              place.top, place.width, place.height, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                              GetModuleHandleW(nullptr), nullptr)) {}

void Control::Place(int dpi) const {
    // Each call rescales the design rectangle afresh, so it can run again on every DPI change; the
    // z-order and the focus are left alone.
    SetWindowPos(handle(), nullptr, Scaled(place_.left, dpi), Scaled(place_.top, dpi),
                 Scaled(place_.width, dpi), Scaled(place_.height, dpi),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void Control::SetFont(HFONT font) const {
    // TRUE makes the control redraw with the new font at once; the font stays the caller's.
    SendMessageW(handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

PushButton::PushButton(design::Rect place, HWND parent, int id, const wchar_t* text)
    : Control(place, parent, id, WC_BUTTONW, text,
              WS_TABSTOP | BS_PUSHBUTTON | BS_CENTER | BS_VCENTER | BS_MULTILINE) {}

void PushButton::OnCommand(int code) {
    if (code == BN_CLICKED && pressed) {
        pressed();
    }
}

Label::Label(design::Rect place, HWND parent, int id, const wchar_t* text)
    : Control(place, parent, id, WC_STATICW, text, SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX) {}

// Both the text background and the returned brush are the button face, so the label's whole
// rectangle blends with the window.
HBRUSH Label::OnColour(HDC dc) {
    SetTextColor(dc, ToColorRef(design::kLabelColour));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return GetSysColorBrush(COLOR_BTNFACE);
}

EditBox::EditBox(design::Rect place, HWND parent, int id, const wchar_t* text)
    : Control(place, parent, id, WC_EDITW, text, WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL,
              WS_EX_CLIENTEDGE) {
    // The reference data is this object's address, which Filter casts back: the EditBox must stay
    // at this address while its window lives.
    SetWindowSubclass(handle(), Filter, 0, reinterpret_cast<DWORD_PTR>(this));
}

EditBox::~EditBox() {
    // The handle is null after Forget or a failed creation, and then there is no subclass to
    // remove.
    if (handle() != nullptr) {
        RemoveWindowSubclass(handle(), Filter, 0);
    }
}

std::wstring EditBox::Text() const {
    // One extra unit makes room for the terminator; the string then shrinks to the count actually
    // copied, which may be less than the reported length.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(handle())) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(handle(), text.data(), static_cast<int>(text.size()))));
    return text;
}

void EditBox::SetText(const std::wstring& text) const {
    SetWindowTextW(handle(), text.c_str());
}

void EditBox::OnCommand(int code) {
    // A single-line edit also sends EN_CHANGE for SetText, so changed fires for text set by code
    // as well as by typing.
    if (code == EN_CHANGE && changed) {
        changed(Text());
    }
}

LRESULT CALLBACK EditBox::Filter(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                 DWORD_PTR self) {
    auto& box = *reinterpret_cast<EditBox*>(self);
    // Returning 0 swallows the character before the edit sees it; other messages, pasting among
    // them, take the default path.
    if (message == WM_CHAR && !design::TakesTypedCharacter(static_cast<char32_t>(wParam))) {
        return 0;
    }
    // The callback runs after default handling, so the edit already holds the focus when
    // focusGained acts.
    const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
    if (message == WM_SETFOCUS && box.focusGained) {
        box.focusGained();
    }
    return result;
}

StatusBar::StatusBar(HWND parent, int id)
    : Control(design::kStatusBar, parent, id, STATUSCLASSNAMEW, L"", SBARS_TOOLTIPS) {}

void StatusBar::Dock(int dpi) const {
    SendMessageW(handle(), WM_SIZE, 0, 0);  // a status bar docks itself when told of a size
    // One part whose right edge lies at the design width scaled to dpi.
    const int parts[] = {Scaled(design::kStatusPartWidth, dpi)};
    SendMessageW(handle(), SB_SETPARTS, 1, reinterpret_cast<LPARAM>(parts));
}

void StatusBar::SetText(const std::wstring& text) const {
    SendMessageW(handle(), SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

SongListView::SongListView(design::Rect place, HWND parent, int id)
    : Control(place, parent, id, WC_LISTVIEWW, L"",
              WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_OWNERDATA, WS_EX_CLIENTEDGE) {
    ListView_SetExtendedListViewStyle(handle(), LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP |
                                                    LVS_EX_SUBITEMIMAGES | LVS_EX_DOUBLEBUFFER);
    for (int column = 0; column < kListColumns; ++column) {
        const std::wstring header = WideFromText(kColumnHeaders[static_cast<std::size_t>(column)]);
        LVCOLUMNW settings{};
        settings.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        settings.fmt = LVCFMT_LEFT;
        // Unscaled widths at creation; SetColumns rescales them to the window's dpi.
        settings.cx = design::kColumnWidths[static_cast<std::size_t>(column)];
        // The header string outlives the insert call, which copies the text.
        settings.pszText = const_cast<wchar_t*>(header.c_str());
        settings.iSubItem = column;
        ListView_InsertColumn(handle(), column, &settings);
    }
}

void SongListView::SetColumns(int dpi) const {
    for (int column = 0; column < kListColumns; ++column) {
        ListView_SetColumnWidth(
            handle(), column, Scaled(design::kColumnWidths[static_cast<std::size_t>(column)], dpi));
    }
}

void SongListView::SetRowCount(int rows) const {
    // These flags keep the scroll position and do not repaint every row; rows already in view
    // whose contents change are repainted through RedrawRows.
    ListView_SetItemCountEx(handle(), rows, LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
}

int SongListView::SelectedRow() const {
    // Searching from -1 starts before the first row; the result is -1 when no row is selected.
    return ListView_GetNextItem(handle(), -1, LVNI_SELECTED);
}

void SongListView::RedrawRows(int first, int last) const {
    ListView_RedrawItems(handle(), first, last);
}

LRESULT SongListView::OnNotify(NMHDR& notice) {
    switch (notice.code) {
        case NM_CUSTOMDRAW: {
            auto& draw = reinterpret_cast<NMLVCUSTOMDRAW&>(notice);
            if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) {
                // Answering the prepaint stage this way asks for an item-prepaint notice per row,
                // the only stage where a row's colour can be set.
                return CDRF_NOTIFYITEMDRAW;
            }
            // A dead song's row is greyed, its texts kept: they are still what was listed.
            if (draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT && rowDead &&
                rowDead(static_cast<int>(draw.nmcd.dwItemSpec))) {
                draw.clrText = GetSysColor(COLOR_GRAYTEXT);
                // CDRF_NEWFONT is the answer that makes the list draw with the changed clrText.
                return CDRF_NEWFONT;
            }
            return CDRF_DODEFAULT;
        }
        case LVN_GETDISPINFOW: {
            auto& item = reinterpret_cast<const NMLVDISPINFOW&>(notice).item;
            // With owner data the list asks for every cell's text here, into its own buffer of
            // cchTextMax characters.
            if ((item.mask & LVIF_TEXT) != 0 && item.pszText != nullptr && item.cchTextMax > 0) {
                const std::wstring text = cellText ? cellText(item.iItem, item.iSubItem) : L"";
                // The text is cut to leave room for the terminator: with cchTextMax 260, a
                // 300-character text keeps 259.
                const std::size_t length =
                    std::min(text.size(), static_cast<std::size_t>(item.cchTextMax - 1));
                std::copy_n(text.data(), length, item.pszText);
                item.pszText[length] = L'\0';
            }
            break;
        }
        case LVN_ITEMCHANGED:
        // An owner-data list reports a range of changed states with LVN_ODSTATECHANGED; both
        // notices report the row now selected, or -1.
        case LVN_ODSTATECHANGED:
            if (selectionChanged) {
                selectionChanged(SelectedRow());
            }
            break;
        default:
            break;
    }
    return 0;
}

Hyperlink::Hyperlink(design::Rect place, HWND parent, int id, const wchar_t* text,
                     std::wstring address)
    : Control((RegisterHyperlinkClass(Procedure), place), parent, id, kHyperlinkClass, text, 0),
      address_(std::move(address)) {
    // Messages sent during creation arrive before this runs; Procedure sees no object and hands
    // them to DefWindowProcW.
    SetWindowLongPtrW(handle(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

COLORREF Hyperlink::TextColour() const {
    // Hover takes precedence over visited, visited over the plain colour.
    return ToColorRef(hover_     ? design::kLinkHoverColour
                      : visited_ ? design::kLinkVisitedColour
                                 : design::kLinkColour);
}
LRESULT CALLBACK Hyperlink::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* link = reinterpret_cast<Hyperlink*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (link == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return link->Handle(message, wParam, lParam);
}

LRESULT Hyperlink::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            Paint();
            return 0;
        case WM_ERASEBKGND:
            return 1;  // painted whole in WM_PAINT
        case WM_SETFONT:
            font_ = reinterpret_cast<HFONT>(wParam);
            // The low word of lParam is WM_SETFONT's redraw flag.
            if (LOWORD(lParam) != 0) {
                InvalidateRect(handle(), nullptr, TRUE);
            }
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(font_);
        case WM_MOUSEMOVE:
            if (!hover_) {
                hover_ = true;
                // TME_LEAVE asks for one WM_MOUSELEAVE; hover_ keeps each move from asking again,
                // and leaving clears it for the next entry.
                TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, handle(), 0};
                TrackMouseEvent(&track);
                InvalidateRect(handle(), nullptr, FALSE);
            }
            return 0;
        case WM_MOUSELEAVE:
            hover_ = false;
            InvalidateRect(handle(), nullptr, FALSE);
            return 0;
        case WM_LBUTTONDOWN:
            Open();
            return 0;
        case WM_NCDESTROY:
            // Detaching the object here leaves any later message to DefWindowProcW instead of a
            // destroyed Hyperlink.
            SetWindowLongPtrW(handle(), GWLP_USERDATA, 0);
            break;
        default:
            break;
    }
    return DefWindowProcW(handle(), message, wParam, lParam);
}

void Hyperlink::Paint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(handle(), &paint);
    RECT area;
    GetClientRect(handle(), &area);
    FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
    const int length = GetWindowTextLengthW(handle());
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(handle(), text.data(), length + 1)));
    // With no caption the link draws its address.
    if (text.empty()) {
        text = address_;
    }
    const HGDIOBJ previous =
        SelectObject(dc, font_ != nullptr ? font_ : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, TextColour());
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // The previous object goes back into the context before EndPaint releases it.
    SelectObject(dc, previous);
    EndPaint(handle(), &paint);
}

void Hyperlink::Open() {
    // The system's "open" first; failing that, whatever opens ".htm" files, given the
    // address.
    bool opened = reinterpret_cast<INT_PTR>(ShellExecuteW(handle(), L"open", address_.c_str(),
                                                          nullptr, nullptr, SW_SHOWNORMAL)) > 32;
    if (!opened) {
        std::array<wchar_t, MAX_PATH> program{};
        // The size is counted in characters, and AssocQueryStringW updates it.
        DWORD size = program.size();
        if (SUCCEEDED(AssocQueryStringW(ASSOCF_NONE, ASSOCSTR_EXECUTABLE, L".htm", L"open",
                                        program.data(), &size))) {
            opened = reinterpret_cast<INT_PTR>(ShellExecuteW(handle(), nullptr, program.data(),
                                                             address_.c_str(), nullptr,
                                                             SW_SHOWNORMAL)) > 32;
        }
    }
    // Only the last attempt counts: a failed open after a successful one turns the link back to
    // its plain colour.
    visited_ = opened;
    InvalidateRect(handle(), nullptr, FALSE);
}

}  // namespace kavuro::win32
