#include "ui/qt_command_platform.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>
#include <utility>

#include "ui/qt_text.h"
#include "window/window_texts.h"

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

namespace {

// The commands' kind of box: captioned "信息：", no icon, plain text, owned by no window
// and modal to the whole application.
void MakeCommandBox(QMessageBox& box, const Text& text) {
    box.setIcon(QMessageBox::NoIcon);
    box.setWindowTitle(Words(window_texts::kMessageCaption));
    box.setText(ToQString(text));
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
}

}  // namespace

void QtCommandPlatform::ShowMessage(const Text& text) {
    QMessageBox box;
    MakeCommandBox(box, text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

bool QtCommandPlatform::ShowMessageOfferingFolder(const Text& text) {
    QMessageBox box;
    MakeCommandBox(box, text);
    QPushButton* open =
        box.addButton(Words(window_texts::kOpenFolderButton), QMessageBox::ActionRole);
    box.setDefaultButton(box.addButton(QMessageBox::Ok));
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
    return box.clickedButton() == open;
}

bool QtCommandPlatform::OpenFolder(const std::filesystem::path& folder) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QDir(folder).absolutePath()));
}

bool QtCommandPlatform::AskYesNo(const Text& question) {
    QMessageBox box;
    MakeCommandBox(box, question);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.button(QMessageBox::Yes)->setText(Words(window_texts::kYesButton));
    box.button(QMessageBox::No)->setText(Words(window_texts::kNoButton));
    // Deleting is not undone: Enter alone must not do it.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    box.exec();
    return box.clickedButton() == box.button(QMessageBox::Yes);
}

std::optional<SaveChoice> QtCommandPlatform::ChooseSaveFile(const SaveSuggestion& suggestion) {
    QStringList filters;
    for (const window_texts::SaveFilter& filter : window_texts::kSaveFilters) {
        filters << Words(filter.name);
    }
    // Qt's own dialog on every platform: it looks the same everywhere and can be driven
    // like any other widget.
    QFileDialog dialog(nullptr, Words(window_texts::kSaveDialogCaption));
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
        return window_texts::kSaveFilters[static_cast<std::size_t>(index)].format;
    };
    const auto suffixOf = [&](const QString& filter) {
        const std::string_view name = FormatName(formatOf(filter));
        return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    };
    const auto suggested = std::find_if(
        window_texts::kSaveFilters.begin(), window_texts::kSaveFilters.end(),
        [&](const window_texts::SaveFilter& filter) { return filter.format == suggestion.format; });
    const QString suggestedFilter =
        suggested == window_texts::kSaveFilters.end() ? filters.first() : Words(suggested->name);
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

std::optional<std::filesystem::path> QtCommandPlatform::ChooseFolder(
    const std::filesystem::path& startFolder) {
    // Qt's own dialog, as the save's.
    const QString folder = QFileDialog::getExistingDirectory(
        nullptr, Words(window_texts::kFolderDialogCaption),
        startFolder.empty() ? QString() : QDir(startFolder).path(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    return QFileInfo(folder).filesystemFilePath();
}

namespace {

constexpr int kProgressShownEvery = 100;  // ms

}  // namespace

bool QtCommandPlatform::ShowProgress(const Text& title, ProgressRun& run) {
    QProgressDialog dialog(QString(), QString(), 0, 0);
    dialog.setObjectName(QStringLiteral("进度"));
    // Never the default: Enter (one held from the folder dialog, say) must not stop the
    // work, while Esc, the close box and a click still do.
    auto* cancel = new QPushButton(Words(window_texts::kProgressCancel), &dialog);
    cancel->setAutoDefault(false);
    cancel->setDefault(false);
    dialog.setCancelButton(cancel);
    dialog.setWindowTitle(ToQString(title));
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setMinimumDuration(0);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    QEventLoop loop;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (const std::optional<LatestProgress::Shown> shown = run.TakeNew()) {
            // QProgressDialog counts in int.
            const std::uint64_t scale = shown->total / std::numeric_limits<int>::max() + 1;
            dialog.setMaximum(static_cast<int>(shown->total / scale));
            dialog.setValue(static_cast<int>(shown->done / scale));
            dialog.setLabelText(ToQString(shown->line));
        }
        if (run.Finished()) {
            loop.quit();
        }
    });
    // The cancel button and closing the dialog emit canceled; Esc only rejects it.
    QObject::connect(&dialog, &QProgressDialog::canceled, &loop, [&run] { run.Cancel(); });
    QObject::connect(&dialog, &QDialog::rejected, &loop, [&run] { run.Cancel(); });
    timer.start(kProgressShownEvery);
    dialog.show();
    loop.exec();
    timer.stop();
    dialog.hide();
    return true;
}

}  // namespace kavuro
