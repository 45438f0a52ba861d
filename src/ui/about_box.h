// "关于 Kavuro…" in the Qt window: the core's About text with Qt among the libraries, in a
// message box the window owns, with Kavuro's icon.
#pragma once

#include <QString>

class QWidget;

namespace kavuro {

QString AboutBoxText();
// Modal to owner; returns when it is closed.
void ShowAboutBox(QWidget* owner);

}  // namespace kavuro
