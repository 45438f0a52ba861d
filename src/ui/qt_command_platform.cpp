#include "ui/qt_command_platform.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "ui/qt_text.h"
#include "ui/ui_texts.h"

namespace kavuro {

bool QtCommandPlatform::SetClipboardText(const Text& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) {
        return false;
    }
    const QString shown = ToQString(text);
    clipboard->setText(shown, QClipboard::Clipboard);
    return clipboard->text(QClipboard::Clipboard) == shown;
}

void QtCommandPlatform::ShowMessage(const Text& text) {
    QMessageBox box(QMessageBox::NoIcon, ui_texts::kMessageCaption, ToQString(text),
                    QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

std::optional<SaveChoice> QtCommandPlatform::ChooseSaveFile(const SaveSuggestion& suggestion) {
    QStringList filters;
    for (const auto& filter : ui_texts::kSaveFilters) {
        filters << filter.second;
    }
    // Qt's own dialog on every platform: it looks the same everywhere and can be driven
    // like any other widget.
    QFileDialog dialog(nullptr, ui_texts::kSaveDialogCaption);
    dialog.setObjectName(QStringLiteral("保存列表"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    dialog.setWindowModality(Qt::ApplicationModal);
    // A name typed without an extension gets the shown filter's, so that the dialog's
    // question before replacing a file is asked of the file that is written.
    const auto formatOf = [&](const QString& filter) {
        const qsizetype index = std::max<qsizetype>(filters.indexOf(filter), 0);
        return ui_texts::kSaveFilters[static_cast<std::size_t>(index)].first;
    };
    const auto suffixOf = [&](const QString& filter) {
        const std::string_view name = FormatName(formatOf(filter));
        return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    };
    const auto suggested =
        std::find_if(ui_texts::kSaveFilters.begin(), ui_texts::kSaveFilters.end(),
                     [&](const auto& filter) { return filter.first == suggestion.format; });
    const QString suggestedFilter =
        suggested == ui_texts::kSaveFilters.end() ? filters.first() : suggested->second;
    dialog.selectNameFilter(suggestedFilter);
    dialog.setDefaultSuffix(suffixOf(suggestedFilter));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&](const QString& filter) { dialog.setDefaultSuffix(suffixOf(filter)); });
    if (!suggestion.folder.empty()) {
        dialog.setDirectory(QDir(suggestion.folder));
    }
    dialog.selectFile(QString::fromStdU16String(suggestion.fileName.u16string()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    // Qt's own conversion to the platform's path encoding: UTF-8 here, wide on Windows.
    return SaveChoice{QFileInfo(dialog.selectedFiles().first()).filesystemFilePath(),
                      formatOf(dialog.selectedNameFilter())};
}

UserFolders QtCommandPlatform::Folders() {
    // Qt names the Music folder even where the user has none; the suggestion passes over
    // a folder that is not there.
    return {QFileInfo(QStandardPaths::writableLocation(QStandardPaths::MusicLocation))
                .filesystemFilePath(),
            QFileInfo(QDir::homePath()).filesystemFilePath()};
}

}  // namespace kavuro
