#include "ui/qt_command_platform.h"

#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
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

std::optional<SaveChoice> QtCommandPlatform::ChooseSaveFile() {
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
    dialog.setDefaultSuffix(suffixOf(filters.first()));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&](const QString& filter) { dialog.setDefaultSuffix(suffixOf(filter)); });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    // Qt's own conversion to the platform's path encoding: UTF-8 here, wide on Windows.
    return SaveChoice{QFileInfo(dialog.selectedFiles().first()).filesystemFilePath(),
                      formatOf(dialog.selectedNameFilter())};
}

}  // namespace kavuro
