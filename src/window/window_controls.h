// WindowControls: the window's pop-up menu and its edit box, as the commands bound to the
// window reach them. Toolkit-free; the window store carries the calls to the toolkit on
// the UI thread. Callable from any thread, with the contract of list_view.h.
#pragma once

#include <cstddef>

#include "text/text.h"

namespace kavuro {

// The items of the list's pop-up menu "c", in menu order (separators stand before CopyAll
// and before CheckLinks).
enum class MenuItem {
    CopyNameAndSinger,
    CopyAddress,
    ClearAll,
    CopyAll,
    SaveList,
    CheckLinks,
    DeleteDeadSongs,
    DownloadAll,
};
inline constexpr std::size_t kMenuItemCount = 8;

class WindowControls {
public:
    virtual ~WindowControls() = default;

    // Stores an item's enabled state; it shows from the next PopupMenu on.
    virtual void SetMenuItemEnabled(MenuItem item, bool enabled) = 0;
    // Shows menu "c" 3 pixels right of and below the pointer (or where the keyboard asked
    // for it) and returns when it has closed. A chosen item's command runs after this
    // returns.
    virtual void PopupMenu() = 0;

    // The text of the QQ-number edit box.
    virtual Text EditBoxText() = 0;
    // Replaces the edit box's whole text.
    virtual void SetEditBoxText(const Text& text) = 0;
};

}  // namespace kavuro
