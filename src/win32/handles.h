// Owners for the Windows handles the window keeps: each is released exactly once, by the
// call that belongs to its kind.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace kavuro::win32 {

// Called by std::unique_ptr only for a non-null handle, so an owner left empty by a failed
// creation frees nothing; MainWindow releases its UniqueWindow at WM_NCDESTROY so that
// DestroyWindow is not called again.
struct WindowDeleter {
    void operator()(HWND window) const { DestroyWindow(window); }
};
struct MenuDeleter {
    void operator()(HMENU menu) const { DestroyMenu(menu); }
};
struct GlobalDeleter {
    void operator()(HGLOBAL memory) const { GlobalFree(memory); }
};
// Only null counts as empty here, so an owner must hold nothing or a handle that CloseHandle
// accepts.
struct HandleDeleter {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
// Serves UniqueFont: DeleteObject frees any GDI object.
struct GdiDeleter {
    void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
struct AcceleratorDeleter {
    void operator()(HACCEL table) const { DestroyAcceleratorTable(table); }
};

using UniqueWindow = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDeleter>;
using UniqueMenu = std::unique_ptr<std::remove_pointer_t<HMENU>, MenuDeleter>;
using UniqueGlobal = std::unique_ptr<std::remove_pointer_t<HGLOBAL>, GlobalDeleter>;
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleDeleter>;
using UniqueFont = std::unique_ptr<std::remove_pointer_t<HFONT>, GdiDeleter>;
using UniqueAccelerators = std::unique_ptr<std::remove_pointer_t<HACCEL>, AcceleratorDeleter>;

}  // namespace kavuro::win32
