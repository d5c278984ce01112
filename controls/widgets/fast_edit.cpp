/*
 * Turns Qt's key, paste, drop, menu and focus events into calls on a text filter, and the filter's
 * results into the text, caret and signals of a QLineEdit. A key goes first to the owner's
 * handler, then to the filter, and to QLineEdit only if neither took it. Text the filter writes
 * arrives through SetText, which mutes Qt's textChanged; other edits reach NotifyChange from that
 * signal. A change is raised at once, or held as pending while the shared timer is bound to the
 * field. entered_ pairs entry with exit, and a failed exit check brings the focus back from the
 * event loop.
 */
#include "controls/widgets/fast_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <exception>

#include "controls/widgets/dialogs.h"
#include "controls/widgets/qt_text.h"
#include "platform/cp1252.h"

namespace korvant::controls {

namespace {

constexpr QRgb kFrameGray = 0x808080;

// The field whose focus is being given back after a failed check; the fields it passes
// through on the way are not left by the user, so their exit handling does not run.
TFastEdit*& returningFocus() {
    // Null except during the setFocus call in DoExit; the destructor clears it if the field dies
    // in that time.
    static TFastEdit* edit = nullptr;
    return edit;
}

EditKey mapKey(const QKeyEvent& e) {
    switch (e.key()) {
        case Qt::Key_Delete: return EditKey::Delete;
        case Qt::Key_Left: return EditKey::Left;
        case Qt::Key_Right: return EditKey::Right;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return EditKey::Tab;
        case Qt::Key_Return:
        case Qt::Key_Enter: return EditKey::Enter;
        // A Norwegian keyboard types the slash as Shift+7. A plain 7 maps to Divide too, so only
        // the modifiers passed along tell the two apart.
        case Qt::Key_Slash:
        case Qt::Key_7: return EditKey::Divide;
        case Qt::Key_Asterisk: return EditKey::Multiply;
        case Qt::Key_Plus: return EditKey::Add;
        case Qt::Key_Minus: return EditKey::Subtract;
        case Qt::Key_F12: return EditKey::F12;
        default: return EditKey::Other;
    }
}

KeyModifiers mapModifiers(Qt::KeyboardModifiers m, int key) {
    KeyModifiers mods;
    // Qt reports Shift+Tab as Key_Backtab, which mapKey folds into Tab; shift is forced on here so
    // that the direction is not lost.
    mods.shift = m.testFlag(Qt::ShiftModifier) || key == Qt::Key_Backtab;
    mods.ctrl = m.testFlag(Qt::ControlModifier);
    mods.alt = m.testFlag(Qt::AltModifier);
    return mods;
}

// False when the window loses activation or a popup such as the context menu opens. The field then
// stays entered: no exit check runs, and coming back does not run DoEnter again.
bool isEntryReason(Qt::FocusReason reason) {
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

// Key, entry and exit handling end their exceptions here, because Qt does not support exceptions
// that leave an event handler.
void reportFailure(const std::exception& e) {
    ShowError(QStringLiteral("Feil"), QString::fromUtf8(e.what()));
}

}  // namespace

// ---- TCustomTavloEdit ------------------------------------------------------------------------

TCustomTavloEdit::TCustomTavloEdit(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    UpdateMargins();
}

void TCustomTavloEdit::UpdateMargins() {
    // The flat single border is 2 pixels wide: the gray line and one of air.
    margins_ = QPoint(2, 2);
    // Only the horizontal margin goes to Qt, which centres the line vertically itself;
    // margins_.y() counts only in the size hints.
    setTextMargins(margins_.x(), 0, margins_.x(), 0);
}

QSize TCustomTavloEdit::sizeHint() const {
    const QFontMetrics fm(font());
    // Room for 17 x's: with an x 6 pixels wide and a font 13 high, 6 * 17 + 4 + 4 = 110 by 13 + 4
    // + 4 = 21.
    return {fm.horizontalAdvance(QLatin1Char('x')) * 17 + 2 * margins_.x() + 4,
            fm.height() + 2 * margins_.y() + 4};
}

QSize TCustomTavloEdit::minimumSizeHint() const {
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(QLatin1Char('x')) * 2 + 2 * margins_.x() + 4,
            fm.height() + 2 * margins_.y() + 2};
}

void TCustomTavloEdit::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        UpdateMargins();
        // Both size hints are computed from the font, so the layout has to ask for them again.
        updateGeometry();
    }
}

void TCustomTavloEdit::PaintFrame(QPainter& painter) const {
    painter.setPen(QColor(kFrameGray));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen draws the right and bottom lines one pixel outside the rectangle's size, so
    // without the -1 they would fall outside the widget and be clipped.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TCustomTavloEdit::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    QPainter painter(this);
    PaintFrame(painter);
}

// ---- TFastEdit -------------------------------------------------------------------------------

TFastEdit::TFastEdit(QWidget* parent) : TCustomTavloEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, &TFastEdit::TextChangedByEdit);
}

TFastEdit::~TFastEdit() {
    // The timer is shared and may still be bound to this field, so it must let go before the
    // object is gone.
    if (TChangeEventTimer::Exists()) TChangeEventTimer::Instance().Forget(this);
    if (returningFocus() == this) returningFocus() = nullptr;
}

QString TFastEdit::RawText() const { return FromCp1252(GetStr()); }
void TFastEdit::SetRawText(const QString& raw) { SetStr(ToCp1252(raw)); }

// Replaces the selection, if there is one, and lets the filter format the result. Offsets count
// bytes, which match characters since Windows-1252 has one byte for each. Example: "1234" with
// "23" selected and "9" inserted gives "194", with the caret set to 2.
void TFastEdit::InsertText(std::string_view text) {
    std::string shown = Text();
    const int start = std::min(SelStart(), static_cast<int>(shown.size()));
    const int length = std::min(SelLength(), static_cast<int>(shown.size()) - start);
    shown.replace(static_cast<size_t>(start), static_cast<size_t>(length), text);
    filter_.SetFmtStr(shown);
    SetSelection(start + static_cast<int>(text.size()), 0);
}

void TFastEdit::SetMal(std::string_view mask) { filter_.SetMask(mask); }

void TFastEdit::SetAlignment(Qt::Alignment alignment) {
    alignment_ = alignment & Qt::AlignHorizontal_Mask;
    // While the field is being edited the value is only stored; DoExit applies it.
    if (!entered_) setAlignment(alignment_ | Qt::AlignVCenter);
}

void TFastEdit::SetChangeDelay(bool on) {
    changeDelay_ = on;
    // The timer is bound to the field in DoEnter, so switching the delay on in a field that
    // already has the focus takes effect at its next entry.
    if (on) TChangeEventTimer::Instance();
}

void TFastEdit::SetReadonly(bool on) {
    // Both layers are told, since a key the filter does not take goes on to QLineEdit.
    filter_.SetEditable(!on);
    setReadOnly(on);
}

void TFastEdit::FireChange() {
    // Cleared before the signal, so a slot that edits the field can make a new change pending
    // without losing it. The timer is stopped only if it is bound to this field, as it may be
    // serving another.
    changePending_ = false;
    if (TChangeEventTimer::Exists() && TChangeEventTimer::Instance().Bound() == this)
        TChangeEventTimer::Instance().Stop();
    emit OnChange();
}

// ---- IEditControl ----------------------------------------------------------------------------

std::string TFastEdit::Text() const { return ToCp1252(text()); }

void TFastEdit::SetText(std::string_view text) {
    // setText emits textChanged before it returns; the flag keeps TextChangedByEdit from treating
    // the filter's own writing as a user's edit.
    settingText_ = true;
    setText(FromCp1252(text));
    settingText_ = false;
}

// With a selection the caret may stand at either end, so the left end is taken from
// selectionStart.
int TFastEdit::SelStart() const { return hasSelectedText() ? selectionStart() : cursorPosition(); }

int TFastEdit::SelLength() const {
    return hasSelectedText() ? static_cast<int>(selectedText().size()) : 0;
}

void TFastEdit::SetSelection(int start, int length) {
    if (length > 0)
        setSelection(start, length);
    else
        setCursorPosition(start);
}

void TFastEdit::NotifyChange() {
    filter_.Change();
    // While the filter is reformatting, no event is raised or made pending.
    if (filter_.Reformatting()) return;
    // The delay holds only while the timer is bound here, that is, while the field is entered; a
    // change made by the program in a field without focus is raised at once.
    if (changeDelay_ && TChangeEventTimer::Exists() &&
        TChangeEventTimer::Instance().Bound() == this) {
        changePending_ = true;
        TChangeEventTimer::Instance().Start();
    } else {
        FireChange();
    }
}

void TFastEdit::CopyToClipboard(std::string_view text) {
    QGuiApplication::clipboard()->setText(FromCp1252(text));
}

// Before it is laid out and shown the edit has no real width yet: no limit is derived from it.
int TFastEdit::ClientWidth() const { return isVisible() ? width() : 0; }
int TFastEdit::AverageCharWidth() const { return fontMetrics().averageCharWidth(); }

void TFastEdit::TextChangedByEdit() {
    if (!settingText_) NotifyChange();
}

// ---- Keys ------------------------------------------------------------------------------------

bool TFastEdit::event(QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        const bool tab = ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab;
        // Tab is caught here because QWidget::event uses it to move the focus before keyPressEvent
        // would see it. If the filter does not want it or does not take it, Qt moves the focus as
        // usual.
        if (tab && filter_.WantsTab() &&
            filter_.KeyDown(EditKey::Tab, mapModifiers(ke->modifiers(), ke->key()))) {
            ke->accept();
            return true;
        }
    }
    return TCustomTavloEdit::event(e);
}

void TFastEdit::keyPressEvent(QKeyEvent* e) {
    try {
        int key = e->key();
        if (OnKeyDown) {
            auto handler = std::move(OnKeyDown);
            OnKeyDown = nullptr;
            handler(*this, key, e->modifiers());
            // Put back only if the handler did not install another one while it ran. The local
            // copy keeps the running function alive in either case.
            if (!OnKeyDown) OnKeyDown = std::move(handler);
            if (key == 0) {
                e->accept();
                return;
            }
        }
        // Paste and cut are taken before QLineEdit sees them, as its own versions would change the
        // text without the filter.
        if (e->matches(QKeySequence::Paste)) {
            PasteClipboard();
            e->accept();
            return;
        }
        if (e->matches(QKeySequence::Cut)) {
            CutSelection();
            e->accept();
            return;
        }
        if (filter_.KeyDown(mapKey(*e), mapModifiers(e->modifiers(), e->key()))) {
            e->accept();
            return;
        }
        QChar ch;
        // Backspace and Enter get fixed codes whatever text the event carries. Keys without text,
        // such as the arrows, leave ch null and skip the character handling.
        if (e->key() == Qt::Key_Backspace)
            ch = QChar(8);
        else if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
            ch = QChar(13);
        else if (e->text().size() == 1)
            ch = e->text().at(0);
        if (!ch.isNull()) {
            if (OnKeyPress) {
                auto handler = std::move(OnKeyPress);
                OnKeyPress = nullptr;
                handler(*this, ch);
                if (!OnKeyPress) OnKeyPress = std::move(handler);
                if (ch.isNull()) {
                    e->accept();
                    return;
                }
            }
            const int byte = platform::unicodeToCp1252(ch.unicode());
            if (byte < 0) {  // a character no file of the program could hold
                e->accept();
                return;
            }
            if (filter_.KeyPress(static_cast<char>(byte))) {
                e->accept();
                return;
            }
        }
        // If QLineEdit changes the text here, textChanged leads back to NotifyChange.
        TCustomTavloEdit::keyPressEvent(e);
    } catch (const std::exception& ex) {
        reportFailure(ex);
    }
}

// ---- Paste -----------------------------------------------------------------------------------

bool TFastEdit::PasteText(const QString& pasted) {
    if (!filter_.Editable()) return false;
    // The text is first cleaned to suit the mask, then typed through the filter with change events
    // off, and last either rolled back or reported as one change.
    std::string text = ToCp1252(pasted);
    for (char& c : text)
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    // With an empty mask this is '\0', which the search in the letters below does not find, so the
    // text is not reduced to digits.
    const char first = filter_.Mask().empty() ? '\0' : filter_.Mask()[0];
    if (filter_.IsNumberKind()) {
        // A shown number: its first word (the postfix dropped), without thousands dots.
        while (!text.empty() && text.front() == ' ') text.erase(text.begin());
        // With Thousands() on, " 1.234,50 kr" loses its leading blank, is cut at the next one to
        // "1.234,50" and ends as "1234,50". Without a blank, find returns npos and the whole text
        // is kept.
        text = text.substr(0, text.find(' '));
        if (filter_.Thousands()) std::erase(text, '.');
    } else if (std::string_view("DMYhmns_").find(first) != std::string_view::npos) {
        // The filter puts the literals in itself.
        std::erase_if(text, [](char c) { return c < '0' || c > '9'; });
    } else if (filter_.Kind() == FilterKind::fkTemplate) {
        std::erase_if(text,
                      [this](char c) { return !filter_.Admits(static_cast<unsigned char>(c)); });
    }
    // Taken before the selection is deleted, so that a refusal can restore text and selection
    // exactly.
    const std::string before = Text();
    const int selStart = SelStart(), selLength = SelLength();
    // The old setting is kept and put back, as it may have been off already.
    const bool sendChange = filter_.SendChange();
    filter_.SetSendChange(false);
    bool refused = false;
    if (selLength > 0) filter_.KeyPress('\b');
    for (char c : text) {
        const std::string was = Text();
        filter_.KeyPress(c);
        // A character that leaves the shown text as it was counts as refused; KeyPress's return
        // value is not consulted. A field with room for three characters given "1234" stops at the
        // "4" and goes back to its old text.
        if (Text() == was) {
            refused = true;
            break;
        }
    }
    filter_.SetSendChange(sendChange);
    if (refused) {
        // The filter's Change is run after the restored text, as after an edit, but no change
        // event follows. The selection comes last because setText moves the caret.
        SetText(before);
        filter_.Change();
        SetSelection(selStart, selLength);
        return false;
    }
    // One event for the whole paste, and none if the text ends up as it began.
    if (Text() != before) NotifyChange();
    return true;
}

void TFastEdit::PasteClipboard() { PasteText(QGuiApplication::clipboard()->text()); }

void TFastEdit::CutSelection() {
    if (SelLength() == 0) return;
    CopyToClipboard(ToCp1252(selectedText()));
    // In a read-only field a cut only copies.
    if (filter_.Editable()) filter_.KeyDown(EditKey::Delete, {});
}

void TFastEdit::dropEvent(QDropEvent* e) {
    if (!e->mimeData()->hasText() || !filter_.Editable()) {
        e->ignore();
        return;
    }
    // Moving the caret to the drop point also clears the selection, so the dropped text is
    // inserted there and replaces nothing.
    setCursorPosition(cursorPositionAt(e->position().toPoint()));
    PasteText(e->mimeData()->text());
    e->acceptProposedAction();
}

void TFastEdit::contextMenuEvent(QContextMenuEvent* e) {
    // The menu is built here so that cut, paste and delete go through the filter; copy and select
    // all change nothing and go straight to QLineEdit.
    QMenu menu(this);
    const bool editable = filter_.Editable() && isEnabled();
    QAction* cut = menu.addAction(QStringLiteral("Klipp ut"), this, &TFastEdit::CutSelection);
    cut->setEnabled(editable && hasSelectedText());
    QAction* copyAction = menu.addAction(QStringLiteral("Kopier"), this, &QLineEdit::copy);
    copyAction->setEnabled(hasSelectedText());
    QAction* paste = menu.addAction(QStringLiteral("Lim inn"), this, &TFastEdit::PasteClipboard);
    paste->setEnabled(editable && !QGuiApplication::clipboard()->text().isEmpty());
    QAction* del = menu.addAction(QStringLiteral("Slett"), this,
                                  [this] { filter_.KeyDown(EditKey::Delete, {}); });
    del->setEnabled(editable && hasSelectedText());
    menu.addSeparator();
    menu.addAction(QStringLiteral("Merk alt"), this, &QLineEdit::selectAll);
    menu.exec(e->globalPos());
}

// ---- Focus -----------------------------------------------------------------------------------

void TFastEdit::focusInEvent(QFocusEvent* e) {
    TCustomTavloEdit::focusInEvent(e);
    // Still entered after a window switch or a popup, in which case the entry handling must not
    // run twice.
    if (!entered_) DoEnter();
}

void TFastEdit::DoEnter() {
    // Set before the filter runs, because a failure opens a message box, and the focus coming back
    // from it must not start a second entry.
    entered_ = true;
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    try {
        filter_.Enter();
    } catch (const std::exception& ex) {
        reportFailure(ex);
    }
    if (changeDelay_) TChangeEventTimer::Instance().Bind(this);
    update();
    emit OnEnter();
}

void TFastEdit::focusOutEvent(QFocusEvent* e) {
    TCustomTavloEdit::focusOutEvent(e);
    if (!entered_ || !isEntryReason(e->reason())) return;
    // Example: the user tabs from A to B and A's check fails. B has already been entered when the
    // queued call moves the focus back to A, so B ends here without its own check or OnExit.
    if (returningFocus() && returningFocus() != this) {
        // Passed through while the focus goes back to a field whose check failed.
        entered_ = false;
        if (TChangeEventTimer::Exists()) TChangeEventTimer::Instance().Forget(this);
        setAlignment(alignment_ | Qt::AlignVCenter);
        return;
    }
    DoExit();
}

bool TFastEdit::DoExit() {
    try {
        if (!ExitCheck()) {
            // Cleared so that the returning focus runs DoEnter again.
            entered_ = false;
            QPointer<TFastEdit> self(this);
            // Queued because the focus is still on its way to another widget; setting it now would
            // be overridden by that move. The timer is dropped if the field is destroyed first.
            QTimer::singleShot(0, this, [self] {
                if (!self) return;
                returningFocus() = self;
                self->setFocus(Qt::OtherFocusReason);
                returningFocus() = nullptr;
                // setFocus gives no focus-in event when, for instance, the window is inactive; the
                // entry is then run directly.
                if (!self->entered_) self->DoEnter();
            });
            return false;
        }
        entered_ = false;
        filter_.Exit();
    } catch (const std::exception& ex) {
        // An exception from the check or the filter is shown, but the exit goes on and the focus
        // is not brought back.
        entered_ = false;
        reportFailure(ex);
    }
    setAlignment(alignment_ | Qt::AlignVCenter);
    if (TChangeEventTimer::Exists()) TChangeEventTimer::Instance().Forget(this);
    // Raised before OnExit, so its listeners have already had the last OnChange.
    if (changePending_ && !QCoreApplication::closingDown()) FireChange();
    update();
    emit OnExit();
    return true;
}

// ---- TAlfaEdit, TNumEdit ---------------------------------------------------------------------

TAlfaEdit::TAlfaEdit(QWidget* parent) : TFastEdit(parent) { SetMal("A"); }

TNumEdit::TNumEdit(QWidget* parent) : TFastEdit(parent) { Rebuild(); }

void TNumEdit::Rebuild() { SetMal(NumEditMask(options_)); }

void TNumEdit::SetAllowNegative(bool on) {
    options_.allowNegative = on;
    // Neither this setter nor SetAllowPositive leaves both signs off: from negative only,
    // switching negative off gives positive only.
    if (!on && !options_.allowPositive) options_.allowPositive = true;
    Rebuild();
}

void TNumEdit::SetAllowPositive(bool on) {
    options_.allowPositive = on;
    if (!on && !options_.allowNegative) options_.allowNegative = true;
    Rebuild();
}

void TNumEdit::SetFmt1000(bool on) {
    options_.fmt1000 = on;
    Rebuild();
}

void TNumEdit::SetDecimals(int decimals) {
    // Out-of-range values are adjusted silently: -1 becomes 0 and 300 becomes 255.
    options_.decimals = std::clamp(decimals, 0, 255);
    Rebuild();
}

void TNumEdit::SetFactor(double factor) {
    options_.factor = factor;
    Rebuild();
}

QString TNumEdit::Postfix() const { return FromCp1252(options_.postfix); }

void TNumEdit::SetPostfix(const QString& postfix) {
    options_.postfix = ToCp1252(postfix);
    Rebuild();
}

void TNumEdit::SetShowNull(bool on) {
    options_.showNull = on;
    Rebuild();
}

}  // namespace korvant::controls
