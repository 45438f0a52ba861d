/*
 * Paints a link's text centred on one line, in a colour chosen by hover and visited state, and
 * opens its address through QDesktopServices on a left press. A factory, installed once per
 * process, gives each Hyperlink an accessible interface that reads the address and the visited
 * flag back from the widget. Its press action calls openAddress, so a screen reader's press and
 * the mouse take the same path.
 */
#include "ui/hyperlink.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include "ui/qt_text.h"
#include "window/window_texts.h"

namespace kavuro {
namespace {

// A plain QWidget would be a nameless filler to a screen reader: this one is a link whose
// value is its address and whose press action opens it.
class HyperlinkAccessible final : public QAccessibleWidget {
public:
    explicit HyperlinkAccessible(Hyperlink* link) : QAccessibleWidget(link, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            return link()->address();
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.linked = true;
        state.traversed = link()->visited();
        return state;
    }

    QStringList actionNames() const override {
        return QStringList(pressAction()) + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& actionName) override {
        if (actionName == pressAction()) {
            link()->openAddress();
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }

private:
    // The cast holds because the factory builds this interface only for objects that qobject_cast
    // accepts as Hyperlink.
    Hyperlink* link() const { return static_cast<Hyperlink*>(widget()); }
};

QAccessibleInterface* HyperlinkAccessibleFactory(const QString&, QObject* object) {
    if (auto* link = qobject_cast<Hyperlink*>(object)) {
        return new HyperlinkAccessible(link);
    }
    return nullptr;
}

}  // namespace

Hyperlink::Hyperlink(const QString& text, const QString& address, QWidget* parent)
    : QWidget(parent), text_(text), address_(address) {
    // The static's initialiser runs on the first construction only. From then on the factory
    // answers for every object and returns nullptr for any that is not a Hyperlink, leaving it to
    // Qt's other interfaces.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(HyperlinkAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(shownText());
    setAccessibleDescription(Words(window_texts::kLinkDescription).arg(address_));
}

QString Hyperlink::shownText() const {
    return text_.isEmpty() ? address_ : text_;
}

// Hover wins over visited: a hovered link shows the hover colour whatever visited_ holds.
QColor Hyperlink::textColor() const {
    if (hovered_) {
        return ToQColor(design::kLinkHoverColour);
    }
    return ToQColor(visited_ ? design::kLinkVisitedColour : design::kLinkColour);
}

void Hyperlink::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(textColor());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, shownText());
}

void Hyperlink::enterEvent(QEnterEvent*) {
    hovered_ = true;
    update();
}

void Hyperlink::leaveEvent(QEvent*) {
    hovered_ = false;
    update();
}

void Hyperlink::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // On the press, not the release: the page opens as the button goes down.
    openAddress();
}

void Hyperlink::openAddress() {
    const bool wasVisited = visited_;
    // visited_ follows this opening's result, so a failed open after a successful one turns the
    // colour back from visited.
    visited_ = QDesktopServices::openUrl(QUrl(address_));
    // Only a change of the traversed state is announced; a repeated success sends no event.
    if (visited_ != wasVisited) {
        QAccessible::State changed;
        changed.traversed = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    update();
}

}  // namespace kavuro
