// Kavuro: lists a QQ Zone user's space playlist, in a window of Windows' own controls.
#include <windows.h>

#include <commctrl.h>

#include "win32/program.h"

int main() {
    // The list, the status bar and the visual styles of the manifest's common controls.
    const INITCOMMONCONTROLSEX controls{
        sizeof(controls), ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    return kavuro::win32::RunProgram({});
}
