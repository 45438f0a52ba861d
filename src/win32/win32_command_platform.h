// The list commands' platform on Windows: the clipboard, the task-modal message boxes, the
// system's save and folder dialogs, task dialogs for progress and for a summary that offers
// its folder, and Explorer.
#pragma once

#include <windows.h>

#include "commands/list_commands.h"

namespace kavuro::win32 {

class Win32CommandPlatform final : public CommandPlatform {
public:
    // The save dialog is owned by owner (the main window).
    explicit Win32CommandPlatform(HWND owner = nullptr) : owner_(owner) {}
    void SetOwner(HWND owner) { owner_ = owner; }

    // CF_TEXT gets the GBK bytes as they are; CF_UNICODETEXT the same text, so that a
    // system whose ANSI code page is not 936 pastes the right characters.
    bool SetClipboardText(const Text& text) override;
    void ShowMessage(const Text& text) override;
    // A task dialog owned by the main window: its OK and "打开文件夹".
    bool ShowMessageOfferingFolder(const Text& text) override;
    // ShellExecute's "open" on the folder: Explorer, or whatever the user set for folders.
    bool OpenFolder(const std::filesystem::path& folder) override;
    // A task-modal message box with Yes and No, No its default.
    bool AskYesNo(const Text& question) override;
    // The suggested folder, name and format are where and as what the dialog opens; a type
    // chosen there turns the name's list extension into its own (NameForChosenFormat).
    std::optional<SaveChoice> ChooseSaveFile(const SaveSuggestion& suggestion) override;
    // The known folders Music and the user's profile.
    UserFolders Folders() override;
    // The dialog opens in startFolder when it is given and can be opened.
    std::optional<std::filesystem::path> ChooseFolder(
        const std::filesystem::path& startFolder) override;
    bool ShowProgress(const Text& title, ProgressRun& run) override;

private:
    HWND owner_;
};

}  // namespace kavuro::win32
