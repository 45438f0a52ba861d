/*
 * Builds the About text from the core's library notices plus Qt with its running version, and
 * shows it in a modal plain-text box that carries the owner's window icon when there is an owner.
 */
#include "ui/about_box.h"

#include <QMessageBox>
#include <QWidget>
#include <QtGlobal>

#include <vector>

#include "about/about.h"
#include "ui/qt_text.h"
#include "window/window_texts.h"

namespace kavuro {

QString AboutBoxText() {
    std::vector<LibraryNotice> libraries = LibrariesInside();
    libraries.push_back({"Qt", qVersion(), "LGPL-3.0-only"});
    return QString::fromStdString(AboutText(WindowAboutWords(), libraries));
}

void ShowAboutBox(QWidget* owner) {
    QMessageBox box(QMessageBox::NoIcon, Words(window_texts::kAboutCaption), AboutBoxText(),
                    QMessageBox::Ok, owner);
    // Plain text, so no notice is read as markup.
    box.setTextFormat(Qt::PlainText);
    if (owner != nullptr) {
        box.setIconPixmap(owner->windowIcon().pixmap(48, 48));
    }
    box.exec();
}

}  // namespace kavuro
