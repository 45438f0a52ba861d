// QtCommandPlatform: the clipboard, the message box, the file and folder dialogs and the
// progress dialog of the list commands, on Qt.
// UI thread only.
#pragma once

#include "commands/list_commands.h"

namespace kavuro {

class QtCommandPlatform final : public CommandPlatform {
public:
    bool SetClipboardText(const Text& text) override;
    void ShowMessage(const Text& text) override;
    std::optional<SaveChoice> ChooseSaveFile(const SaveSuggestion& suggestion) override;
    UserFolders Folders() override;
    std::optional<std::filesystem::path> ChooseFolder(
        const std::filesystem::path& startFolder) override;
    bool ShowProgress(const Text& title, ProgressRun& run) override;
};

}  // namespace kavuro
