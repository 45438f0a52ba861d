/*
 * Presents the window store's rows in a read-only, report-style list. SongListModel answers Qt's
 * queries by reading cell texts and row marks from the shared WindowStore. It changes its row
 * count only when Show is handed a set of changes. SongList mirrors each selection change into the
 * store and signals key presses, presses and mouse right clicks. It treats the space right of the
 * last column as part of the row, and it draws the selection only while it has the focus by
 * swapping two palettes.
 */
#include "ui/song_list.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPalette>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <utility>

#include "ui/qt_text.h"
#include "window/list_columns.h"
#include "window/window_design.h"

namespace kavuro {
namespace {

// Shows a cell's whole text as its tip only when the column cuts it, as a report-style
// list's info tips do.
class CutCellTips final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        // When the text fits, any tip still shown is hidden and the event is taken. Only a cut
        // cell falls through to the base class, which shows the ToolTipRole text.
        if (event->type() == QEvent::ToolTip && index.isValid() && !IsCut(view, option, index)) {
            QToolTip::hideText();
            return true;
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

private:
    bool IsCut(const QWidget* view, const QStyleOptionViewItem& option,
               const QModelIndex& index) const {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QStyle* style = view->style();
        const QRect textArea = style->subElementRect(QStyle::SE_ItemViewItemText, &item, view);
        // The focus-frame margin plus one pixel is kept on each side. With a metric of 2 and a
        // 100-pixel text area, 94 pixels remain, so a 95-pixel text counts as cut.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        return item.fontMetrics.horizontalAdvance(item.text) > textArea.width() - 2 * margin;
    }
};

}  // namespace

SongListModel::SongListModel(std::shared_ptr<WindowStore> store, QObject* parent)
    : QAbstractTableModel(parent), store_(std::move(store)) {}

int SongListModel::rowCount(const QModelIndex& parent) const {
    // The view is told shownRows_, not the store's count; it moves only in Show, between Qt's
    // begin and end calls.
    return parent.isValid() ? 0 : shownRows_;
}

int SongListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kListColumns;
}

QVariant SongListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    if (role == Qt::ForegroundRole) {
        // A dead song's row is greyed, its texts kept: they are still what was listed.
        if (store_->RowMarkForUi(index.row()) == RowMark::Dead) {
            return QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        }
        return {};
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) {
        return {};
    }
    // The tip role returns the cell's own text; CutCellTips decides whether it is shown.
    return ToQString(store_->CellTextForUi(index.row(), index.column()));
}

QVariant SongListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kListColumns) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (role == Qt::DisplayRole) {
        return ToQString(Text(kColumnHeaders[static_cast<std::size_t>(section)]));
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

Qt::ItemFlags SongListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void SongListModel::Show(const WindowStore::Changes& changes) {
    // Clearing removes every shown row first, so new rows in the same changes arrive as one fresh
    // insert.
    if (changes.cleared && shownRows_ > 0) {
        beginRemoveRows(QModelIndex(), 0, shownRows_ - 1);
        shownRows_ = 0;
        endRemoveRows();
    }
    // Changed rows past the shown count are left to the insert below. Example: with 10 rows shown
    // and rows 8 to 12 changed toward 13 rows, rows 8 and 9 get dataChanged and rows 10 to 12 are
    // inserted.
    const int lastChanged = std::min(changes.lastChanged, shownRows_ - 1);
    if (!changes.cleared && changes.firstChanged <= lastChanged) {
        emit dataChanged(index(changes.firstChanged, 0), index(lastChanged, kListColumns - 1),
                         {Qt::DisplayRole, Qt::ToolTipRole});
    }
    // Rows only grow here; a smaller count without a clear leaves the shown rows in place.
    if (changes.rows > shownRows_) {
        beginInsertRows(QModelIndex(), shownRows_, changes.rows - 1);
        shownRows_ = changes.rows;
        endInsertRows();
    }
}

SongList::SongList(std::shared_ptr<WindowStore> store, QWidget* parent)
    : QTreeView(parent), songs_(new SongListModel(store, this)) {
    setModel(songs_);
    // Mirrored into the store, so that any thread reads the selection without waiting.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this, store = std::move(store)] { store->SelectionChanged(selectedRow()); });
    setItemDelegate(new CutCellTips(this));
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setSectionsClickable(true);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    for (int column = 0; column < kListColumns; ++column) {
        setColumnWidth(column, design::kColumnWidths[static_cast<std::size_t>(column)]);
    }

    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformRowHeights(true);
    setSortingEnabled(false);
    setAllColumnsShowFocus(true);

    // The unfocused palette paints the highlight in the base colour and the highlighted text in
    // the text colour, so a selected row looks plain in every colour group.
    focusedPalette_ = palette();
    unfocusedPalette_ = focusedPalette_;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        unfocusedPalette_.setColor(group, QPalette::Highlight,
                                   focusedPalette_.color(group, QPalette::Base));
        unfocusedPalette_.setColor(group, QPalette::HighlightedText,
                                   focusedPalette_.color(group, QPalette::Text));
    }
    ShowSelection(false);
}

int SongList::selectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    // Single selection by rows, so there is at most one row.
    return rows.isEmpty() ? -1 : rows.first().row();
}

void SongList::selectRow(int row) {
    setCurrentIndex(songs_->index(row, 0));
}

void SongList::keyPressEvent(QKeyEvent* event) {
    emit userActs();
    QTreeView::keyPressEvent(event);
}

void SongList::mousePressEvent(QMouseEvent* event) {
    emit userActs();
    QMouseEvent onRow = MovedOntoRow(*event);
    QTreeView::mousePressEvent(&onRow);
    // Tested at the moved point, so a press right of the last column keeps its row selected.
    if (!indexAt(onRow.position().toPoint()).isValid()) {
        selectionModel()->clear();  // below the last row none stays selected
    }
}

void SongList::mouseReleaseEvent(QMouseEvent* event) {
    QMouseEvent onRow = MovedOntoRow(*event);
    QTreeView::mouseReleaseEvent(&onRow);
}

void SongList::mouseMoveEvent(QMouseEvent* event) {
    QMouseEvent onRow = MovedOntoRow(*event);
    QTreeView::mouseMoveEvent(&onRow);
}

// Rows are selected whole, so a point right of the last column is on its row too.
QMouseEvent SongList::MovedOntoRow(const QMouseEvent& event) const {
    const QPoint at = event.position().toPoint();
    // Header length minus scroll offset gives the last column's right edge in viewport
    // coordinates. With 400 pixels of columns scrolled by 50, a press at x 420 moves to x 349.
    const int lastColumnEnd = header()->length() - header()->offset() - 1;
    QPoint moved = at;
    if (!indexAt(at).isValid() && at.x() > lastColumnEnd && lastColumnEnd >= 0) {
        moved.setX(lastColumnEnd);
    }
    const QPointF shift = QPointF(moved - at);
    // Only the local and scene positions shift; the global position, buttons and modifiers are
    // kept.
    return QMouseEvent(event.type(), event.position() + shift, event.scenePosition() + shift,
                       event.globalPosition(), event.button(), event.buttons(), event.modifiers(),
                       event.pointingDevice());
}

bool SongList::viewportEvent(QEvent* event) {
    // Only a mouse right click is taken over; a keyboard context menu goes to the base class.
    if (event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Mouse) {
        event->accept();
        emit userActs();
        emit rightClicked();
        return true;
    }
    return QTreeView::viewportEvent(event);
}

// The selection shows only while the list has the focus. A pop-up menu borrows the focus
// without taking it, so the selection stays drawn while one is open.
void SongList::focusInEvent(QFocusEvent* event) {
    ShowSelection(true);
    QTreeView::focusInEvent(event);
}

void SongList::focusOutEvent(QFocusEvent* event) {
    if (event->reason() != Qt::PopupFocusReason) {
        ShowSelection(false);
    }
    QTreeView::focusOutEvent(event);
}

void SongList::ShowSelection(bool shown) {
    setPalette(shown ? focusedPalette_ : unfocusedPalette_);
}

}  // namespace kavuro
