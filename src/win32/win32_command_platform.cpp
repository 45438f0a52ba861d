#include "win32/win32_command_platform.h"

#include <commdlg.h>
#include <shlobj.h>

#include <cstring>
#include <string>

#include "win32/handles.h"
#include "win32/wide_text.h"
#include "win32/win32_texts.h"

namespace kavuro::win32 {
namespace {

// A movable block holding bytes and a terminating zero, for the clipboard.
UniqueGlobal ClipboardBlock(const void* bytes, std::size_t size, std::size_t zeroSize) {
    UniqueGlobal block(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size + zeroSize));
    if (!block) {
        return block;
    }
    void* target = GlobalLock(block.get());
    if (target == nullptr) {
        return nullptr;
    }
    std::memcpy(target, bytes, size);
    GlobalUnlock(block.get());
    return block;
}

bool Hand(UINT format, UniqueGlobal block) {
    if (!block || SetClipboardData(format, block.get()) == nullptr) {
        return false;
    }
    (void)block.release();  // the clipboard owns it now
    return true;
}

}  // namespace

bool Win32CommandPlatform::SetClipboardText(const Text& text) {
    if (!OpenClipboard(nullptr)) {
        return false;
    }
    EmptyClipboard();
    const std::wstring wide = WideFromText(text);
    const bool handed =
        Hand(CF_TEXT, ClipboardBlock(text.data(), text.size(), 1)) &&
        Hand(CF_UNICODETEXT,
             ClipboardBlock(wide.data(), wide.size() * sizeof(wchar_t), sizeof(wchar_t)));
    CloseClipboard();
    return handed;
}

void Win32CommandPlatform::ShowMessage(const Text& text) {
    MessageBoxW(nullptr, WideFromText(text).c_str(), win32_texts::kMessageCaption,
                MB_OK | MB_TASKMODAL);
}

std::optional<SaveChoice> Win32CommandPlatform::ChooseSaveFile(const SaveSuggestion& suggestion) {
    std::wstring filters;
    for (const auto& [format, filter] : win32_texts::kSaveFilters) {
        const std::wstring name(filter);  // up to the null between name and pattern
        filters.append(name).push_back(L'\0');
        filters.append(filter + name.size() + 1).push_back(L'\0');
    }
    DWORD filterIndex = 1;
    for (std::size_t i = 0; i < win32_texts::kSaveFilters.size(); ++i) {
        if (win32_texts::kSaveFilters[i].first == suggestion.format) {
            filterIndex = static_cast<DWORD>(i + 1);
        }
    }
    // The buffer starts with the suggested name and receives the chosen path.
    std::wstring path = suggestion.fileName.wstring();
    path.resize(32768, L'\0');
    const std::wstring folder = suggestion.folder.wstring();
    const std::string_view extension = FormatName(suggestion.format);
    const std::wstring defaultExtension(extension.begin(), extension.end());
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner_;
    dialog.lpstrFilter = filters.c_str();
    dialog.nFilterIndex = filterIndex;
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = static_cast<DWORD>(path.size());
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.lpstrTitle = win32_texts::kSaveDialogCaption;
    // A name typed without an extension gets the suggested format's.
    dialog.lpstrDefExt = defaultExtension.c_str();
    dialog.Flags =
        OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    if (!GetSaveFileNameW(&dialog)) {
        return std::nullopt;
    }
    path.resize(std::wcslen(path.c_str()));
    const std::size_t index = dialog.nFilterIndex >= 1 ? dialog.nFilterIndex - 1 : 0;
    const ListFormat format =
        win32_texts::kSaveFilters[index < win32_texts::kSaveFilters.size() ? index : 0].first;
    return SaveChoice{std::filesystem::path(path), format};
}

namespace {

std::filesystem::path KnownFolder(const KNOWNFOLDERID& id) {
    PWSTR path = nullptr;
    std::filesystem::path found;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path))) {
        found = path;
    }
    CoTaskMemFree(path);
    return found;
}

}  // namespace

UserFolders Win32CommandPlatform::Folders() {
    return {KnownFolder(FOLDERID_Music), KnownFolder(FOLDERID_Profile)};
}

}  // namespace kavuro::win32
