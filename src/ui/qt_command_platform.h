// QtCommandPlatform: the clipboard, the message boxes, the file and folder dialogs, the
// progress dialog and the file manager of the list commands, on Qt.
// UI thread only.
#pragma once

#include "commands/list_commands.h"

namespace kavuro {

class QtCommandPlatform final : public CommandPlatform {
public:
    bool SetClipboardText(const Text& text) override;
    void ShowMessage(const Text& text) override;
    bool ShowMessageOfferingFolder(const Text& text) override;
    // Through QDesktopServices: the desktop's file manager.
    bool OpenFolder(const std::filesystem::path& folder) override;
    bool AskYesNo(const Text& question) override;
    std::optional<SaveChoice> ChooseSaveFile(const SaveSuggestion& suggestion) override;
    UserFolders Folders() override;
    std::optional<std::filesystem::path> ChooseFolder(
        const std::filesystem::path& startFolder) override;
    bool ShowProgress(const Text& title, ProgressRun& run) override;
};

}  // namespace kavuro
