#include "ui/about_box.h"

#include <QMessageBox>
#include <QWidget>
#include <QtGlobal>

#include <vector>

#include "about/about.h"
#include "ui/ui_texts.h"

namespace kavuro {

QString AboutBoxText() {
    std::vector<LibraryNotice> libraries = LibrariesInside();
    libraries.push_back({"Qt", qVersion(), "LGPL-3.0-only"});
    return QString::fromStdString(AboutText(WindowAboutWords(), libraries));
}

void ShowAboutBox(QWidget* owner) {
    QMessageBox box(QMessageBox::NoIcon, ui_texts::kAboutCaption, AboutBoxText(), QMessageBox::Ok,
                    owner);
    box.setTextFormat(Qt::PlainText);
    if (owner != nullptr) {
        box.setIconPixmap(owner->windowIcon().pixmap(48, 48));
    }
    box.exec();
}

}  // namespace kavuro
