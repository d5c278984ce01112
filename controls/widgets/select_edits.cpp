/*
 * Implements edits in which the user picks one of a list of items instead of typing. The base
 * class holds the items, the selected index and the key and text that go with it. Menu choices,
 * arrow keys and radio clicks all end in SetItemIndex, which updates that state, calls the
 * ItemsChanged hook and then emits OnChange. The drop-down fills its menu from the items at each
 * opening, while the radio group keeps child buttons that a queued rebuild creates and lays out.
 * The drop-downs share one record of the last closed menu and one application-wide key filter.
 */
#include "controls/widgets/select_edits.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QTimer>

#include "controls/edit_rules.h"
#include "controls/widgets/clock.h"
#include "controls/widgets/colors.h"
#include "controls/widgets/qt_text.h"

namespace korvant::controls {

namespace {

// StepSelectItem works on byte strings. The order and count are kept, so its indexes are valid for
// Items() as well.
std::vector<std::string> itemsOf(const QStringList& items) {
    std::vector<std::string> out;
    for (const QString& s : items) out.push_back(ToCp1252(s));
    return out;
}

// The menu closed last and when: a press that closes it must not reopen it.
struct LastClosed {
    // A QPointer goes null when the menu is deleted, so a new menu at the same address is not
    // taken for the old one.
    QPointer<QMenu> menu;
    qint64 at = 0;
};
LastClosed& lastClosed() {
    static LastClosed value;
    return value;
}

// In every open popup menu of the process Tab closes the menu and a blank chooses the
// highlighted entry.
class PopupKeys : public QObject {
public:
    // Called by each drop-down edit, but only the first call with an application present installs
    // the filter. The application owns it.
    static void Install() {
        static PopupKeys* keys = nullptr;
        if (!keys && qApp) {
            keys = new PopupKeys;
            keys->setParent(qApp);
            qApp->installEventFilter(keys);
        }
    }

protected:
    // The filter sees the events of the whole application, so it lets go of all but key presses on
    // a visible menu at once. Returning true keeps the key from QMenu's own handling.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* menu = qobject_cast<QMenu*>(watched);
        if (!menu || !menu->isVisible()) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            // Closing a submenu leaves its parent as the active popup, so the loop goes on until
            // no menu is open.
            for (QWidget* w = menu; auto* m = qobject_cast<QMenu*>(w);
                 w = QApplication::activePopupWidget())
                m->close();
            return true;
        }
        if (key == Qt::Key_Space) {
            // An entry that leads to a submenu is not a choice; the blank is swallowed and the
            // menu stays open.
            if (QAction* action = menu->activeAction(); action && !action->menu()) {
                action->trigger();
                menu->close();
            }
            return true;
        }
        return false;
    }
};

}  // namespace

// ---- TCustomSelectEdit -----------------------------------------------------------------------

TCustomSelectEdit::TCustomSelectEdit(QWidget* parent) : TCustomTavloEdit(parent) {
    // This is the text edit's own lock against typing and is always on. ReadOnly() is a separate
    // flag that stops the user from choosing.
    setReadOnly(true);
    setContextMenuPolicy(Qt::NoContextMenu);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::ArrowCursor);
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

// The first equals sign splits the item: "P=Privatkunde" gives P, and "A=b=c" gives A with the
// caption "b=c". An item without one is its own key and caption. The index must be valid.
QString TCustomSelectEdit::KeyOf(int index) const {
    const QString& item = items_.at(index);
    if (!nameValue_) return item;
    const qsizetype eq = item.indexOf(QLatin1Char('='));
    return eq < 0 ? item : item.left(eq);
}

QString TCustomSelectEdit::CaptionOf(int index) const {
    const QString& item = items_.at(index);
    if (!nameValue_) return item;
    const qsizetype eq = item.indexOf(QLatin1Char('='));
    return eq < 0 ? item : item.mid(eq + 1);
}

void TCustomSelectEdit::SetItems(const QStringList& items) {
    // The key is saved before the state is cleared, because the selected item may stand at another
    // index in the new list.
    const QString key = key_;
    const bool hadSelection = index_ >= 0;
    items_ = items;
    // The first item decides for the whole list. If it is a separator, the list is taken as plain
    // even when later items contain an equals sign.
    nameValue_ = !items_.isEmpty() && items_.first().contains(QLatin1Char('='));
    index_ = -1;
    key_.clear();
    shown_.clear();
    int restored = -1;
    if (hadSelection)
        for (int i = 0; i < items_.size() && restored < 0; ++i)
            if (items_.at(i) != QLatin1String("-") && KeyOf(i) == key) restored = i;
    // A selection found again by its key is kept without OnChange, even if its index or caption is
    // new.
    if (restored >= 0) {
        index_ = restored;
        key_ = KeyOf(restored);
        shown_ = CaptionOf(restored);
    } else if (hadSelection) {
        // Only a lost selection counts as a change. Handlers run here with nothing selected and
        // before ItemsChanged has been called.
        emit OnChange();
    }
    ItemsChanged();
    update();
}

void TCustomSelectEdit::SetItemIndex(int index) {
    // An index out of range clears the selection instead of failing; only a separator throws, and
    // it does so before any state has changed.
    if (index < -1 || index >= items_.size()) index = -1;
    if (index >= 0 && items_.at(index) == QLatin1String("-"))
        throw ESelectEditError("Illegal ItemIndex property. Unable to select seperator item!");
    // Selecting the same item again stops here, so OnChange is not emitted for it.
    if (index == index_) return;
    index_ = index;
    key_ = index < 0 ? QString() : KeyOf(index);
    shown_ = index < 0 ? QString() : CaptionOf(index);
    // The hook runs before the signal, so that a subclass has taken in the new selection when
    // handlers look at it.
    ItemsChanged();
    update();
    emit OnChange();
}

void TCustomSelectEdit::SetReadOnly(bool on) {
    // The flag does not stop SetItemIndex or SetSelectValue, so code can still change the
    // selection. The handlers of user input must test it themselves.
    readOnly_ = on;
    update();
}

QVariant TCustomSelectEdit::SelectValue() const { return index_ < 0 ? QVariant() : QVariant(key_); }

void TCustomSelectEdit::SetSelectValue(const QString& value) {
    // Separators are passed over, so the value "-" clears the selection instead of throwing. With
    // duplicate keys the first item wins.
    int found = -1;
    for (int i = 0; i < items_.size() && found < 0; ++i)
        if (items_.at(i) != QLatin1String("-") && KeyOf(i) == value) found = i;
    SetItemIndex(found);
}

void TCustomSelectEdit::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const bool enabled = isEnabled();
    p.fillRect(rect(), enabled ? palette().color(QPalette::Base)
                               : palette().color(QPalette::Disabled, QPalette::Window));
    p.setPen(enabled ? palette().color(QPalette::Text)
                     : palette().color(QPalette::Disabled, QPalette::Text));
    // The base edit's painting is not called, so the subclass has to draw the text. The frame
    // comes last to lie on top of the content.
    PaintContent(p);
    PaintFrame(p);
}

void TCustomSelectEdit::keyPressEvent(QKeyEvent* event) {
    // Nothing is typed into a select edit; Tab is handled before this by the focus chain.
    event->accept();
}

void TCustomSelectEdit::mousePressEvent(QMouseEvent* event) {
    // The base edit's handler is bypassed, so the focus is set by hand and no text selection
    // starts.
    setFocus(Qt::MouseFocusReason);
    event->accept();
}

void TCustomSelectEdit::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
// Qt sends the second press of a double click as this event. Passing it to the virtual
// mousePressEvent lets a subclass treat it as an ordinary press.
void TCustomSelectEdit::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }
void TCustomSelectEdit::inputMethodEvent(QInputMethodEvent* event) { event->accept(); }

// ---- TDropDownMenuEdit -----------------------------------------------------------------------

TPopupMenuExt::TPopupMenuExt(TDropDownMenuEdit* edit) : QMenu(edit) {
    setObjectName(edit->objectName() + QStringLiteral("_menu"));
    setStyleSheet(QStringLiteral(
        "QMenu { background: white; color: black; border: 1px solid #808080; }"
        "QMenu::item { padding: 1px 8px 1px 2px; background: white; color: black; }"
        "QMenu::item:selected { background: palette(highlight); color: white; }"
        "QMenu::separator { height: 3px; background: white; border-top: 1px solid #C0C0C0;"
        " margin: 1px 0px 0px 0px; }"));
}

TDropDownMenuEdit::TDropDownMenuEdit(QWidget* parent) : TCustomSelectEdit(parent) {
    PopupKeys::Install();
}

bool TDropDownMenuEdit::MenuOpen() const { return menu_ && menu_->isVisible(); }

void TDropDownMenuEdit::OpenMenu() {
    if (ReadOnly() || MenuOpen()) return;
    const LastClosed& last = lastClosed();
    // With the menu closed at 1000 ms, a call at 1150 does nothing and one at 1200 opens it again.
    // The guard holds for the keyboard too, but not for another edit's menu.
    if (menu_ && last.menu == menu_ && NowMs() - last.at < kReopenGuardMs) return;
    if (OnDropDown) {
        // The owner fills a copy, and SetItems runs only if the copy differs, so an unchanged list
        // does not disturb the selection.
        QStringList items = Items();
        OnDropDown(*this, items);
        if (items != Items()) SetItems(items);
    }
    if (!menu_) {
        menu_ = new TPopupMenuExt(this);
        connect(menu_, &QMenu::aboutToHide, this, [this] {
            // aboutToHide comes however the menu closes, by a choice, a key or a press outside it,
            // so the time is noted in each case.
            lastClosed().menu = menu_;
            lastClosed().at = NowMs();
        });
    }
    menu_->clear();
    const QStringList& items = Items();
    qsizetype count = items.size();
    QAction* active = nullptr;
    if (count > 0 && items.last() == QLatin1String("-")) --count;  // a trailing separator
    for (int i = 0; i < count; ++i) {
        if (items.at(i) == QLatin1String("-")) {
            menu_->addSeparator();
            continue;
        }
        QString caption = CaptionOf(i);
        const QString name = KeyOf(i);
        QString sub;
        // A part in braces becomes a submenu: "Lån{a:En;b:To}" gives the caption "Lån" with the
        // entries En and To, whose status tips are a and b. Empty braces are removed and leave a
        // plain entry.
        const qsizetype open = caption.indexOf(QLatin1Char('{'));
        const qsizetype close = caption.indexOf(QLatin1Char('}'), open + 1);
        if (open >= 0 && close > open) {
            sub = caption.mid(open + 1, close - open - 1);
            caption = (caption.left(open) + caption.mid(close + 1)).trimmed();
        }
        QAction* action = nullptr;
        if (sub.isEmpty()) {
            action = menu_->addAction(caption);
            // The key is captured by value rather than the index, since the items may have changed
            // by the time the entry is chosen.
            connect(action, &QAction::triggered, this, [this, name] { Choose(name); });
        } else {
            // hint:caption entries; each chooses the item it belongs to.
            QMenu* subMenu = menu_->addMenu(caption);
            action = subMenu->menuAction();
            for (const QString& entry : sub.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                const qsizetype colon = entry.indexOf(QLatin1Char(':'));
                QAction* e = subMenu->addAction(colon < 0 ? entry : entry.mid(colon + 1));
                if (colon >= 0) e->setStatusTip(entry.left(colon));
                connect(e, &QAction::triggered, this, [this, name] { Choose(name); });
            }
        }
        // The number is the index in Items(), so separators leave gaps in the names.
        action->setObjectName(objectName() + QStringLiteral("_items") + QString::number(i));
        if (i == ItemIndex()) active = action;
    }
    menu_->setMinimumWidth(width() - fontMetrics().horizontalAdvance(QStringLiteral("AAAAA")));
    // popup returns at once, unlike exec; the choice arrives later through the triggered
    // connections.
    menu_->popup(mapToGlobal(rect().bottomLeft() + QPoint(0, 1)));
    if (active) menu_->setActiveAction(active);
}

// OnItemClicked follows each choice, also of the item already selected, whereas OnChange comes
// first and only on a change.
void TDropDownMenuEdit::Choose(const QString& name) {
    SetSelectValue(name);
    emit OnItemClicked();
}

QRect TDropDownMenuEdit::ButtonRect() const {
    const int w = fontMetrics().horizontalAdvance(QStringLiteral("ww"));
    return {width() - w - 2, 2, w, height() - 4};
}

void TDropDownMenuEdit::PaintContent(QPainter& p) {
    const QRect button = ButtonRect();
    const QPoint m = TextMargins();
    // The text area ends where the button begins, also when a read-only edit leaves the button
    // out.
    const QRect text(m.x() + 2, 0, button.left() - m.x() - 2, height());
    p.save();
    p.setClipRect(text);
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, ShownText());
    p.restore();
    if (!ReadOnly()) {
        const QColor colour = palette().color(QPalette::Base);
        if (colour != WindowColor()) p.fillRect(button, TintColor(colour, -15, -15, -15));
        // The width is made odd so that the tip falls on a middle pixel: a button 16 wide gives 9,
        // a height of 5 and the tip at 4 across and 4 down. It is never under 5.
        const int w = std::max(5, button.width() / 2) | 1;
        const int h = (w + 1) / 2;
        const QPoint top(button.left() + (button.width() - w) / 2,
                         button.top() + (button.height() - h) / 2);
        p.save();
        p.setPen(isEnabled() ? Qt::black : Qt::gray);
        p.setBrush(isEnabled() ? Qt::black : Qt::gray);
        p.drawPolygon(QPolygon({top, top + QPoint(w - 1, 0), top + QPoint(w / 2, h - 1)}));
        p.restore();
    }
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = text.adjusted(-1, 3, 0, -3);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }
}

void TDropDownMenuEdit::keyPressEvent(QKeyEvent* event) {
    if (ReadOnly()) {
        TCustomSelectEdit::keyPressEvent(event);
        return;
    }
    const std::vector<std::string> items = itemsOf(Items());
    switch (event->key()) {
        case Qt::Key_Backspace:
        case Qt::Key_Delete: SetItemIndex(-1); break;
        // The arrows change the selection without opening the menu. The step must not land on a
        // separator, as SetItemIndex would throw.
        case Qt::Key_Up: SetItemIndex(StepSelectItem(items, ItemIndex(), false)); break;
        case Qt::Key_Down:
            if (event->modifiers().testFlag(Qt::AltModifier))
                OpenMenu();
            else
                SetItemIndex(StepSelectItem(items, ItemIndex(), true));
            break;
        case Qt::Key_Space: OpenMenu(); break;
        default: break;
    }
    event->accept();
}

void TDropDownMenuEdit::mousePressEvent(QMouseEvent* event) {
    TCustomSelectEdit::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) OpenMenu();
}

// ---- TRadioGroupEdit -------------------------------------------------------------------------

TRadioEditButton::TRadioEditButton(const QString& caption, TRadioGroupEdit* group)
    : QRadioButton(caption, group), group_(group) {
    // The buttons stay out of the Tab order, which makes the group a single stop; its focusInEvent
    // passes the focus on to a button.
    setFocusPolicy(Qt::ClickFocus);
    // Auto-exclusive buttons could not all be unchecked, which an ItemIndex of -1 calls for.
    // SyncChecks keeps at most one checked instead.
    setAutoExclusive(false);
}

bool TRadioEditButton::event(QEvent* event) {
    // Handled here because QWidget::event uses Tab for moving the focus before keyPressEvent is
    // reached. The ordinary step back would land on the group, which hands the focus straight to a
    // button again.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Backtab ||
            (key->key() == Qt::Key_Tab && key->modifiers().testFlag(Qt::ShiftModifier))) {
            if (QWidget* previous = group_->PreviousTabStop())
                previous->setFocus(Qt::BacktabFocusReason);
            return true;
        }
    }
    return QRadioButton::event(event);
}

TRadioGroupEdit::TRadioGroupEdit(QWidget* parent) : TCustomSelectEdit(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TRadioGroupEdit::SetMaxColCount(int count) {
    maxColCount_ = std::max(count, 1);
    RequestRebuild();
}

void TRadioGroupEdit::SetReadOnly(bool on) {
    TCustomSelectEdit::SetReadOnly(on);
    RequestRebuild();
}

void TRadioGroupEdit::ItemsChanged() {
    if (buttons_.size() != static_cast<size_t>(Items().size()))
        RequestRebuild();
    else
        SyncChecks();
}

void TRadioGroupEdit::changeEvent(QEvent* event) {
    TCustomSelectEdit::changeEvent(event);
    // The buttons' enabled state and all measures are taken in Rebuild, so either change needs a
    // new one.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange)
        RequestRebuild();
}

void TRadioGroupEdit::showEvent(QShowEvent* event) {
    TCustomSelectEdit::showEvent(event);
    if (buttons_.size() != static_cast<size_t>(Items().size())) RequestRebuild();
}

void TRadioGroupEdit::RequestRebuild() {
    // However many requests come, the buttons are rebuilt once, when the event loop gets to it.
    if (rebuildPending_) return;
    rebuildPending_ = true;
    // Queued because a request can come from within a button's clicked signal, where deleting that
    // button at once would pull it away under its own call.
    QMetaObject::invokeMethod(this, &TRadioGroupEdit::Rebuild, Qt::QueuedConnection);
}

void TRadioGroupEdit::Rebuild() {
    // Cleared first, so that a request made during the rebuild queues another one.
    rebuildPending_ = false;
    // Pointers taken earlier from Buttons() are invalid after this.
    for (TRadioEditButton* b : buttons_) delete b;
    buttons_.clear();
    const QFontMetrics fm(font());
    TRadioLayoutInput input;
    input.gapWidth = fm.horizontalAdvance(QStringLiteral("AA"));
    input.rowHeight = qRound(fm.boundingRect(QLatin1Char('A')).height() * 1.3);
    // The row takes the larger of the two measures; a font height of 14 gives at least 18.
    input.rowHeight = std::max(input.rowHeight, qRound(fm.height() * 1.3));
    input.leftMargin = TextMargins().x();
    input.topMargin = TextMargins().y();
    input.maxColCount = maxColCount_;
    for (int i = 0; i < Items().size(); ++i) {
        // Separators get a button as well, which keeps button and item indexes equal;
        // ButtonClicked refuses them.
        auto* b = new TRadioEditButton(CaptionOf(i), this);
        b->setObjectName(objectName() + QStringLiteral("_btn") + QString::number(i));
        b->setStatusTip(KeyOf(i));
        b->setEnabled(isEnabled());
        b->setChecked(i == ItemIndex());
        connect(b, &QRadioButton::clicked, this, [this, i] { ButtonClicked(i); });
        buttons_.push_back(b);
        // The wider of the two estimates is used, so that the caption is not cut off.
        input.buttonWidths.push_back(std::max(
            fm.horizontalAdvance(QStringLiteral("[x]   ") + CaptionOf(i)), b->sizeHint().width()));
    }
    const TRadioLayout layout = LayoutRadioGroup(input);
    for (size_t i = 0; i < buttons_.size(); ++i) {
        const auto& place = layout.places[i];
        buttons_[i]->setGeometry(place.left, place.top, place.width, input.rowHeight);
        buttons_[i]->show();
    }
    autoSized_ = layout.autoSize;
    const int height = autoSized_ ? layout.contentHeight + input.topMargin + 1 : layout.height;
    content_ = QSize(layout.contentWidth + input.leftMargin * 2, std::max(height, input.rowHeight));
    updateGeometry();
    // With a layout in the parent, updateGeometry is enough. Otherwise the group sizes itself, and
    // its width can grow but not shrink.
    if (!parentWidget() || !parentWidget()->layout())
        resize(std::max(width(), content_.width()), content_.height());
    update();
}

QSize TRadioGroupEdit::sizeHint() const {
    // Until the first rebuild there is no content size, so the base edit's hint stands in.
    return content_.isEmpty() ? TCustomSelectEdit::sizeHint() : content_;
}

void TRadioGroupEdit::SyncChecks() {
    for (size_t i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setChecked(static_cast<int>(i) == ItemIndex());
}

// The button has already switched its own check mark when clicked arrives, so a refused click must
// be set back from ItemIndex.
void TRadioGroupEdit::ButtonClicked(int index) {
    if (ReadOnly()) {
        SyncChecks();  // the click is undone
        return;
    }
    if (Items().at(index) == QLatin1String("-")) {
        SyncChecks();
        return;
    }
    SetItemIndex(index);
    // Needed on success too: without auto-exclusion a click on the checked button unchecks it, and
    // SetItemIndex returns early for an unchanged index.
    SyncChecks();
}

void TRadioGroupEdit::focusInEvent(QFocusEvent* event) {
    TCustomSelectEdit::focusInEvent(event);
    if (buttons_.empty()) return;
    // With nothing selected the first button takes the focus, but it is not checked by that.
    const int index = ItemIndex() >= 0 ? ItemIndex() : 0;
    buttons_[static_cast<size_t>(index)]->setFocus(event->reason());
}

QWidget* TRadioGroupEdit::PreviousTabStop() const {
    // The focus chain is a ring, so the walk ends when it comes back to the group; the result is
    // then null and the focus stays where it is.
    for (QWidget* w = previousInFocusChain(); w && w != this; w = w->previousInFocusChain()) {
        if (w == this || isAncestorOf(w)) continue;
        if (w->window() != window()) continue;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) return w;
    }
    return nullptr;
}

}  // namespace korvant::controls
