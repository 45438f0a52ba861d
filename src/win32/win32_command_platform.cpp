#include "win32/win32_command_platform.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstring>
#include <string>
#include <vector>

#include "win32/handles.h"
#include "win32/wide_text.h"
#include "window/window_texts.h"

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

constexpr int kProgressSteps = 1000;

// The progress dialog's cancel is never its default: Enter (one held from the folder
// dialog, say) must not stop the work, while Esc, the close box and a click still do.
// The button never tells the dialog it is the default, nor takes the default's style.
LRESULT CALLBACK CancelButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam,
                                  UINT_PTR id, DWORD_PTR) {
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(button, CancelButtonProc, id);
    } else if (message == WM_GETDLGCODE) {
        const LRESULT code = DefSubclassProc(button, message, wParam, lParam);
        return (code & ~DLGC_DEFPUSHBUTTON) | DLGC_UNDEFPUSHBUTTON;
    } else if (message == BM_SETSTYLE && (wParam & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
        return DefSubclassProc(button, message, (wParam & ~BS_TYPEMASK) | BS_PUSHBUTTON, lParam);
    }
    return DefSubclassProc(button, message, wParam, lParam);
}

// The dialog has no default, so Enter sends it IDOK: there is no OK to press.
LRESULT CALLBACK ProgressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam,
                                    UINT_PTR id, DWORD_PTR) {
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(dialog, ProgressDialogProc, id);
    } else if (message == DM_GETDEFID) {
        return 0;
    } else if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        return 0;
    }
    return DefSubclassProc(dialog, message, wParam, lParam);
}

void MakeEnterHarmless(HWND dialog) {
    SetWindowSubclass(dialog, ProgressDialogProc, 0, 0);
    if (const HWND cancel = GetDlgItem(dialog, IDCANCEL); cancel != nullptr) {
        SetWindowSubclass(cancel, CancelButtonProc, 0, 0);
        SendMessageW(cancel, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    }
}

HRESULT CALLBACK OnProgressEvent(HWND dialog, UINT event, WPARAM wParam, LPARAM, LONG_PTR data) {
    auto& run = *reinterpret_cast<ProgressRun*>(data);
    if (event == TDN_CREATED) {
        SendMessageW(dialog, TDM_SET_PROGRESS_BAR_RANGE, 0, MAKELPARAM(0, kProgressSteps));
        MakeEnterHarmless(dialog);
    } else if (event == TDN_TIMER) {  // about every 200 ms
        if (const std::optional<LatestProgress::Shown> shown = run.TakeNew()) {
            const std::uint64_t step =
                shown->total == 0 ? 0 : shown->done * kProgressSteps / shown->total;
            SendMessageW(dialog, TDM_SET_PROGRESS_BAR_POS, static_cast<WPARAM>(step), 0);
            const std::wstring line = WideFromText(shown->line);
            SendMessageW(dialog, TDM_SET_ELEMENT_TEXT, TDE_CONTENT,
                         reinterpret_cast<LPARAM>(line.c_str()));
        }
        if (run.Finished()) {
            SendMessageW(dialog, TDM_CLICK_BUTTON, IDCANCEL, 0);
        }
    } else if (event == TDN_BUTTON_CLICKED) {
        if (wParam != IDCANCEL) {
            return S_FALSE;  // none but the cancel closes the dialog
        }
        // The cancel button, Esc or the close box: the work stops now, not once the dialog
        // has gone, which can take a while (hidden, the owner activated and repainted).
        run.Cancel();
    }
    return S_OK;
}

// COM on this thread for as long as it lives, where it was not already there.
class ComOnThisThread {
public:
    ComOnThisThread()
        : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComOnThisThread() {
        if (SUCCEEDED(result_)) {
            CoUninitialize();
        }
    }
    ComOnThisThread(const ComOnThisThread&) = delete;
    ComOnThisThread& operator=(const ComOnThisThread&) = delete;

private:
    HRESULT result_;
};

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
    MessageBoxW(nullptr, WideFromText(text).c_str(),
                WideFromUtf8(window_texts::kMessageCaption).c_str(), MB_OK | MB_TASKMODAL);
}

namespace {

constexpr int kOpenFolderButtonId = 100;  // clear of IDOK and the other common buttons

}  // namespace

bool Win32CommandPlatform::ShowMessageOfferingFolder(const Text& text) {
    const std::wstring content = WideFromText(text);
    const std::wstring caption = WideFromUtf8(window_texts::kMessageCaption);
    const std::wstring openFolder = WideFromUtf8(window_texts::kOpenFolderButton);
    const TASKDIALOG_BUTTON buttons[] = {{kOpenFolderButtonId, openFolder.c_str()}};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof(config);
    config.hwndParent = owner_;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszWindowTitle = caption.c_str();
    config.pszContent = content.c_str();
    config.cButtons = 1;
    config.pButtons = buttons;
    config.nDefaultButton = IDOK;
    int chosen = 0;
    if (FAILED(TaskDialogIndirect(&config, &chosen, nullptr, nullptr))) {
        ShowMessage(text);  // the summary is said all the same
        return false;
    }
    return chosen == kOpenFolderButtonId;
}

bool Win32CommandPlatform::OpenFolder(const std::filesystem::path& folder) {
    return reinterpret_cast<INT_PTR>(ShellExecuteW(owner_, L"open", folder.c_str(), nullptr,
                                                   nullptr, SW_SHOWNORMAL)) > 32;
}

bool Win32CommandPlatform::AskYesNo(const Text& question) {
    return MessageBoxW(nullptr, WideFromText(question).c_str(),
                       WideFromUtf8(window_texts::kMessageCaption).c_str(),
                       MB_YESNO | MB_DEFBUTTON2 | MB_TASKMODAL) == IDYES;
}

namespace {

// The save dialog's types, as the dialog takes them: each filter's name and pattern.
struct SaveTypes {
    std::vector<std::wstring> texts;  // name, pattern, name, pattern...
    std::vector<COMDLG_FILTERSPEC> specs;
    SaveTypes() {
        for (const window_texts::SaveFilter& filter : window_texts::kSaveFilters) {
            texts.push_back(WideFromUtf8(filter.name));
            texts.push_back(WideFromUtf8(filter.pattern));
        }
        for (std::size_t i = 0; i < texts.size(); i += 2) {
            specs.push_back({texts[i].c_str(), texts[i + 1].c_str()});
        }
    }
};

ListFormat SaveTypeFormat(UINT oneBasedIndex) {
    const std::size_t index = oneBasedIndex >= 1 ? oneBasedIndex - 1 : 0;
    return window_texts::kSaveFilters[index < window_texts::kSaveFilters.size() ? index : 0].format;
}

// The dialog's result, unless it added the type's extension to a name typed with another
// list extension ("a.csv" as "a.csv.m3u8", as Wine's does): that name stands.
std::filesystem::path ChosenPath(const std::filesystem::path& result,
                                 const std::filesystem::path& typed, ListFormat format) {
    const std::filesystem::path name = typed.filename();
    std::filesystem::path added = name;
    added += ".";
    added += FormatName(format);
    if (FormatFromFileName(name) && result.filename() == added) {
        return result.parent_path() / name;
    }
    return result;
}

// The save dialog as the Qt window's behaves, whatever the system's dialog does by
// itself: picking another type turns the name's list extension into the type's, so the
// type chosen is the file written; a name typed with another list extension keeps it
// (the system's dialog is given no extension to add); and a bare name, which is saved
// with the type's extension, is asked about before it replaces a file of that name.
// COM's interfaces have no virtual destructor: Release, not delete, ends an object.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class TypeFollower final : public IFileDialogEvents {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IFileDialogEvents)) {
            *object = static_cast<IFileDialogEvents*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Lives on the stack for as long as the dialog: the count guards nothing.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE OnTypeChange(IFileDialog* dialog) override {
        UINT index = 0;
        if (FAILED(dialog->GetFileTypeIndex(&index))) {
            return S_OK;
        }
        const ListFormat format = SaveTypeFormat(index);
        PWSTR name = nullptr;
        if (SUCCEEDED(dialog->GetFileName(&name)) && name != nullptr) {
            const std::filesystem::path shown(name);
            const std::filesystem::path renamed = NameForChosenFormat(shown, format);
            if (renamed != shown) {
                dialog->SetFileName(renamed.wstring().c_str());
            }
        }
        CoTaskMemFree(name);
        return S_OK;
    }
    // Decides the file the save writes, and asks before it replaces one.
    HRESULT STDMETHODCALLTYPE OnFileOk(IFileDialog* dialog) override {
        IShellItem* result = nullptr;
        PWSTR path = nullptr;
        PWSTR typed = nullptr;
        UINT index = 0;
        if (SUCCEEDED(dialog->GetResult(&result)) &&
            SUCCEEDED(result->GetDisplayName(SIGDN_FILESYSPATH, &path)) &&
            SUCCEEDED(dialog->GetFileName(&typed)) && SUCCEEDED(dialog->GetFileTypeIndex(&index))) {
            chosen =
                SaveChoice{ChosenPath(path, typed, SaveTypeFormat(index)), SaveTypeFormat(index)};
        }
        CoTaskMemFree(path);
        CoTaskMemFree(typed);
        if (result != nullptr) {
            result->Release();
        }
        if (!chosen) {
            return S_OK;
        }
        const std::filesystem::path written = ResolveSaveTarget(*chosen).path;
        std::error_code error;
        if (!std::filesystem::exists(written, error)) {
            return S_OK;
        }
        HWND window = nullptr;
        IOleWindow* ole = nullptr;
        if (SUCCEEDED(dialog->QueryInterface(IID_PPV_ARGS(&ole)))) {
            ole->GetWindow(&window);
            ole->Release();
        }
        const std::wstring question =
            written.filename().wstring() + WideFromUtf8(window_texts::kReplaceQuestion);
        if (MessageBoxW(window, question.c_str(),
                        WideFromUtf8(window_texts::kReplaceCaption).c_str(),
                        MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES) {
            return S_OK;
        }
        chosen.reset();
        return S_FALSE;  // the dialog stays open
    }

    // What the user chose once the dialog is accepted.
    std::optional<SaveChoice> chosen;
    HRESULT STDMETHODCALLTYPE OnFolderChanging(IFileDialog*, IShellItem*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnFolderChange(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnSelectionChange(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShareViolation(IFileDialog*, IShellItem*,
                                               FDE_SHAREVIOLATION_RESPONSE*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnOverwrite(IFileDialog*, IShellItem*,
                                          FDE_OVERWRITE_RESPONSE*) override {
        return S_OK;
    }
};
#pragma GCC diagnostic pop

}  // namespace

std::optional<SaveChoice> Win32CommandPlatform::ChooseSaveFile(const SaveSuggestion& suggestion) {
    const ComOnThisThread com;
    IFileSaveDialog* dialog = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&dialog)))) {
        return std::nullopt;
    }
    const SaveTypes types;
    UINT typeIndex = 1;
    for (std::size_t i = 0; i < window_texts::kSaveFilters.size(); ++i) {
        if (window_texts::kSaveFilters[i].format == suggestion.format) {
            typeIndex = static_cast<UINT>(i + 1);
        }
    }
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    // The question before replacing a file is the follower's: it knows the file written.
    dialog->SetOptions((options & ~FOS_OVERWRITEPROMPT) | FOS_PATHMUSTEXIST | FOS_FORCEFILESYSTEM |
                       FOS_NOCHANGEDIR);
    dialog->SetTitle(WideFromUtf8(window_texts::kSaveDialogCaption).c_str());
    dialog->SetFileTypes(static_cast<UINT>(types.specs.size()), types.specs.data());
    dialog->SetFileTypeIndex(typeIndex);
    IShellItem* start = nullptr;
    if (!suggestion.folder.empty() &&
        SUCCEEDED(SHCreateItemFromParsingName(suggestion.folder.wstring().c_str(), nullptr,
                                              IID_PPV_ARGS(&start)))) {
        dialog->SetFolder(start);
        start->Release();
    }
    dialog->SetFileName(suggestion.fileName.wstring().c_str());
    TypeFollower follower;
    DWORD cookie = 0;
    const bool advised = SUCCEEDED(dialog->Advise(&follower, &cookie));
    const bool accepted = dialog->Show(owner_) == S_OK;
    std::optional<SaveChoice> choice = accepted ? follower.chosen : std::nullopt;
    if (accepted && !advised) {  // no events came: the dialog's own result
        IShellItem* result = nullptr;
        PWSTR path = nullptr;
        UINT index = typeIndex;
        dialog->GetFileTypeIndex(&index);
        if (SUCCEEDED(dialog->GetResult(&result)) &&
            SUCCEEDED(result->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
            choice = SaveChoice{std::filesystem::path(path), SaveTypeFormat(index)};
        }
        CoTaskMemFree(path);
        if (result != nullptr) {
            result->Release();
        }
    }
    if (advised) {
        dialog->Unadvise(cookie);
    }
    dialog->Release();
    return choice;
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

std::optional<std::filesystem::path> Win32CommandPlatform::ChooseFolder(
    const std::filesystem::path& startFolder) {
    const ComOnThisThread com;
    IFileOpenDialog* dialog = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&dialog)))) {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> folder;
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR);
    dialog->SetTitle(WideFromUtf8(window_texts::kFolderDialogCaption).c_str());
    dialog->SetOkButtonLabel(WideFromUtf8(window_texts::kFolderDialogAccept).c_str());
    dialog->SetFileNameLabel(WideFromUtf8(window_texts::kFolderDialogNameLabel).c_str());
    // SetFolder, not SetDefaultFolder: the suggestion wins over the folder the system
    // remembers from the last time any dialog of this program was used.
    IShellItem* start = nullptr;
    if (!startFolder.empty() &&
        SUCCEEDED(SHCreateItemFromParsingName(startFolder.wstring().c_str(), nullptr,
                                              IID_PPV_ARGS(&start)))) {
        dialog->SetFolder(start);
        start->Release();
    }
    IShellItem* chosen = nullptr;
    if (dialog->Show(owner_) == S_OK && SUCCEEDED(dialog->GetResult(&chosen))) {
        PWSTR path = nullptr;
        if (SUCCEEDED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
            folder = std::filesystem::path(path);
            CoTaskMemFree(path);
        }
        chosen->Release();
    }
    dialog->Release();
    return folder;
}

bool Win32CommandPlatform::ShowProgress(const Text& title, ProgressRun& run) {
    const std::wstring caption = WideFromText(title);
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof(config);
    config.hwndParent = owner_;
    config.dwFlags = TDF_SHOW_PROGRESS_BAR | TDF_CALLBACK_TIMER | TDF_ALLOW_DIALOG_CANCELLATION |
                     TDF_POSITION_RELATIVE_TO_WINDOW;
    config.dwCommonButtons = TDCBF_CANCEL_BUTTON;
    config.pszWindowTitle = caption.c_str();
    config.pszContent = L" ";  // room for the progress line from the start
    config.pfCallback = OnProgressEvent;
    config.lpCallbackData = reinterpret_cast<LONG_PTR>(&run);
    // Closed by the user's cancel (which has cancelled the run already) or by the callback
    // once the work is done.
    return SUCCEEDED(TaskDialogIndirect(&config, nullptr, nullptr, nullptr));
}

}  // namespace kavuro::win32
