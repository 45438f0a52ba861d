#include "ui/qt_command_platform.h"

#include <QClipboard>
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

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <string_view>
#include <thread>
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

std::optional<std::filesystem::path> QtCommandPlatform::ChooseFolder(
    const std::filesystem::path& startFolder) {
    // Qt's own dialog, as the save's.
    const QString folder = QFileDialog::getExistingDirectory(
        nullptr, ui_texts::kFolderDialogCaption,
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

void QtCommandPlatform::RunWithProgress(const Text& title, const ProgressWork& work) {
    QProgressDialog dialog(QString(), QString(), 0, 0);
    dialog.setObjectName(QStringLiteral("进度"));
    // Never the default: Enter (one held from the folder dialog, say) must not stop the
    // work, while Esc, the close box and a click still do.
    auto* cancel = new QPushButton(ui_texts::kProgressCancel, &dialog);
    cancel->setAutoDefault(false);
    cancel->setDefault(false);
    dialog.setCancelButton(cancel);
    dialog.setWindowTitle(ToQString(title));
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setMinimumDuration(0);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    LatestProgress progress;
    std::atomic<bool> finished{false};
    QEventLoop loop;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (const std::optional<LatestProgress::Shown> shown = progress.TakeNew()) {
            // QProgressDialog counts in int.
            const std::uint64_t scale = shown->total / std::numeric_limits<int>::max() + 1;
            dialog.setMaximum(static_cast<int>(shown->total / scale));
            dialog.setValue(static_cast<int>(shown->done / scale));
            dialog.setLabelText(ToQString(shown->line));
        }
        if (finished) {
            loop.quit();
        }
    });
    std::jthread worker([&](std::stop_token stop) {
        work(progress, std::move(stop));
        finished = true;
    });
    // The cancel button and closing the dialog emit canceled; Esc only rejects it.
    QObject::connect(&dialog, &QProgressDialog::canceled, &loop,
                     [&worker] { worker.request_stop(); });
    QObject::connect(&dialog, &QDialog::rejected, &loop, [&worker] { worker.request_stop(); });
    timer.start(kProgressShownEvery);
    dialog.show();
    loop.exec();
    timer.stop();
    dialog.hide();
}

}  // namespace kavuro
