/*
 * Finds list entries by typed prefix and runs the popup that shows them. Open fills, places and
 * shows the list; printable keys go through TypeKey to the search, whose result is also the list
 * row because entries_ and the items come from the same strings. Enter or a click ends in Choose,
 * and hiding the popup reports Closed.
 */
#include "controls/widgets/grid_list.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <algorithm>

#include "controls/widgets/clock.h"

namespace korvant::controls {

int TListSearch::Type(QChar c, const QStringList& entries) {
    const qint64 now = NowMs();
    // The text is kept even when nothing matches, so "b" and "x" typed within two seconds search
    // for "bx"; 2001 ms after the last key the next character starts afresh.
    if (!text_.isEmpty() && now - last_ > kPauseMs) text_.clear();
    last_ = now;
    if (text_.size() < kMaxLength) text_ += c;
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (entries[i].startsWith(text_, Qt::CaseInsensitive)) return static_cast<int>(i);
    return -1;
}

TPopupListbox::TPopupListbox(QWidget* parent) : QListWidget(parent) {
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setObjectName(QStringLiteral("PopupListbox"));
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAttribute(Qt::WA_DeleteOnClose, false);
}

int TPopupListbox::ListHeight(int entries, int dropDownCount) const {
    const int itemHeight = std::max(1, fontMetrics().height() + 2);
    // With a font height of 14, 20 entries and a drop-down count of 8 this is 8 * 16 + 4 = 132
    // pixels; an empty list keeps the height of one item.
    return std::max(1, std::min(entries, dropDownCount)) * itemHeight + 4;
}

void TPopupListbox::Open(const QRect& cell, const QStringList& entries, const QString& current,
                         const QFont& font, const QColor& color, int dropDownCount) {
    entries_ = entries;
    search_.Clear();
    // The font must be set before the heights are worked out, since ListHeight reads this widget's
    // own metrics.
    setFont(font);
    QPalette p = palette();
    p.setColor(QPalette::Base, color);
    setPalette(p);
    clear();
    addItems(entries);
    const int itemHeight = std::max(1, fontMetrics().height() + 2);
    for (int i = 0; i < count(); ++i) item(i)->setSizeHint(QSize(cell.width(), itemHeight));
    const int height = ListHeight(static_cast<int>(entries.size()), dropDownCount);
    QRect place(cell.bottomLeft() + QPoint(0, 1), QSize(cell.width(), height));
    if (const QScreen* screen = QGuiApplication::screenAt(cell.center())) {
        const QRect area = screen->availableGeometry();
        // The list flips above the cell when it overruns the bottom and fits above; otherwise it
        // stays below.
        if (place.bottom() > area.bottom() && cell.top() - height >= area.top())
            place.moveBottom(cell.top() - 1);
        if (place.right() > area.right()) place.moveRight(area.right());
        // Checked after the right edge, so a list wider than the screen shows its left end.
        if (place.left() < area.left()) place.moveLeft(area.left());
    }
    setGeometry(place);
    const auto at = entries.indexOf(current);
    if (at >= 0) {
        setCurrentRow(static_cast<int>(at));
        scrollToItem(item(static_cast<int>(at)));
    }
    show();
    setFocus(Qt::PopupFocusReason);
}

void TPopupListbox::TypeKey(QChar c) {
    const int at = search_.Type(c, entries_);
    if (at >= 0) {
        setCurrentRow(at);
        scrollToItem(item(at));
    }
}

void TPopupListbox::Choose() {
    QListWidgetItem* chosen = currentItem();
    // The text is copied before hide(), whose hideEvent emits Closed, so receivers get Closed
    // before Chosen.
    const QString text = chosen ? chosen->text() : QString();
    const bool any = chosen != nullptr;
    hide();
    if (any) emit Chosen(text);
}

void TPopupListbox::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: Choose(); return;
        case Qt::Key_Escape:
            // The first Esc drops a search text, the next one closes the list.
            if (search_.Text().isEmpty())
                hide();
            else
                search_.Clear();
            return;
        case Qt::Key_Backspace: search_.Clear(); return;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return;
        default: break;
    }
    const QString text = e->text();
    if (text.size() == 1 && text[0].isPrint() && !(e->modifiers() & Qt::ControlModifier)) {
        TypeKey(text[0]);
        return;
    }
    QListWidget::keyPressEvent(e);
}

void TPopupListbox::mouseReleaseEvent(QMouseEvent* e) {
    QListWidget::mouseReleaseEvent(e);
    if (rect().contains(e->position().toPoint()) && itemAt(e->position().toPoint())) Choose();
}

void TPopupListbox::hideEvent(QHideEvent* e) {
    QListWidget::hideEvent(e);
    emit Closed();
}

}  // namespace korvant::controls
