/*
 * Validates masked input when the user leaves a field and lets a date be picked from a popup
 * calendar. Each ExitCheck hands the field's text and settings to a rule function, and the
 * TExitCheckResult that comes back either blocks the exit with a message or may rewrite the text.
 * The date edit keeps masks_ in step with the filter mask, because parsing, checking and calendar
 * choices all read it. While the calendar is open, each new selection goes straight into the
 * field, so the earlier text is saved first for Esc.
 */
#include "controls/widgets/special_edits.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "controls/widgets/dialogs.h"
#include "controls/widgets/qt_text.h"

namespace korvant::controls {

// A failure takes precedence: any rewrite in the same result is ignored. The rewrite goes through
// SetStr, which is why TDatetimeEdit, writing formatted text with SetFmtStr, passes only its
// failures here.
bool ApplyExitCheck(TFastEdit& edit, const TExitCheckResult& result) {
    if (result.failed) {
        ShowMessageBox(
            FromCp1252(result.title), FromCp1252(result.message), QMessageBox::Ok,
            result.icon == TCheckIcon::Error ? QMessageBox::Critical : QMessageBox::Warning);
        return false;
    }
    if (result.rewrite) edit.SetStr(*result.rewrite);
    return true;
}

// ---- TMalEdit --------------------------------------------------------------------------------

TMalEdit::TMalEdit(QWidget* parent) : TFastEdit(parent) {}

void TMalEdit::SetMaskKind(TMaskEditKind kind) {
    // Stored before the preset is applied, because SetMalText reads kind_ to decide whether the
    // date mask must follow.
    kind_ = kind;
    if (kind != TMaskEditKind::mkCustom) SetMalText(MalEditPreset(kind));
}

void TMalEdit::SetMalText(std::string_view mal) {
    if (kind_ == TMaskEditKind::mkDate) {
        // If the template yields no date mask, dateMask_ keeps its former value, while the
        // template itself is still set below.
        if (auto dateMask = MalDateMask(mal))
            dateMask_ = *dateMask;
        else
            ShowError(QStringLiteral("Feil!"), QStringLiteral("Ulovlig datoformat"));
    }
    SetMal(mal);
}

QString TMalEdit::MalProperty() const { return FromCp1252(Mal()); }
// Goes through SetMalText rather than SetMal, so a mask set as a property also updates dateMask_
// for mkDate.
void TMalEdit::SetMalProperty(const QString& mal) { SetMalText(ToCp1252(mal)); }

bool TMalEdit::ExitCheck() {
    TMalEditState state;
    state.kind = kind_;
    state.mal = Mal();
    state.dateMask = dateMask_;
    state.raw = GetStr();
    state.shown = GetFmtStr();
    state.defaultCheck = defaultCheck_;
    state.persNrAcceptDate = persNrAcceptDate_;
    return ApplyExitCheck(*this, MalEditExitCheck(state));
}

// ---- TCustomSpecialEdit ----------------------------------------------------------------------

TCustomSpecialEdit::TCustomSpecialEdit(QWidget* parent) : TFastEdit(parent) {}

// ---- Calendar --------------------------------------------------------------------------------

TDatetimeDropDownBtn::TDatetimeDropDownBtn(TDatetimeEdit* edit) : QToolButton(edit) {
    setObjectName(edit->objectName() + QStringLiteral("_btn"));
    // Clicking the button leaves the focus in the edit, so opening the calendar does not count as
    // leaving the field.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    connect(this, &QToolButton::clicked, edit, &TDatetimeEdit::OpenCalendar);
}

void TDatetimeDropDownBtn::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    // The "| 1" makes the width odd so that the tip falls on a middle column. A button 16 wide
    // gives w = 8 | 1 = 9 and h = 5, with the tip 4 pixels in from either end.
    const int w = std::max(5, width() / 2) | 1;
    const int h = (w + 1) / 2;
    const QPoint top((width() - w) / 2, (height() - h) / 2);
    const QPolygon triangle({top, top + QPoint(w - 1, 0), top + QPoint(w / 2, h - 1)});
    p.setPen(isEnabled() ? Qt::black : Qt::gray);
    p.setBrush(isEnabled() ? Qt::black : Qt::gray);
    p.drawPolygon(triangle);
}

TCalendarDropDown::TCalendarDropDown(TDatetimeEdit* edit)
    : QWidget(edit, Qt::Popup), calendar_(new QCalendarWidget(this)) {
    setObjectName(edit->objectName() + QStringLiteral("_calendar"));
    // Each opening builds a new popup. Its deletion after closing clears the edit's QPointer,
    // which lets OpenCalendar run again.
    setAttribute(Qt::WA_DeleteOnClose);
    QFont small = font();
    small.setPointSize(7);
    calendar_->setFont(small);
    calendar_->setGridVisible(true);
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar_->setFirstDayOfWeek(Qt::Monday);
    calendar_->setLocale(QLocale(QLocale::NorwegianBokmal, QLocale::Norway));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(calendar_);
    calendar_->installEventFilter(this);
    connect(calendar_, &QCalendarWidget::clicked, this, [this](QDate d) {
        emit Chosen(d);
        close();
    });
    connect(calendar_, &QCalendarWidget::activated, this, [this](QDate d) {
        emit Chosen(d);
        close();
    });
}

// Handles Esc ahead of Qt's own popup handling, which would close the window without emitting
// Cancelled and so leave the browsed date in the field.
bool TCalendarDropDown::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        emit Cancelled();
        close();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- TDatetimeEdit ---------------------------------------------------------------------------

TDatetimeEdit::TDatetimeEdit(QWidget* parent) : TCustomSpecialEdit(parent) {
    SetMalText("DD.MM.YYYY");
}

TDatetimeEdit::~TDatetimeEdit() {
    if (dropDown_) dropDown_->close();
}

void TDatetimeEdit::SetMalText(std::string_view mal) {
    // Split into a local first: if the mask is refused with an exception, both masks_ and the
    // filter keep their old values.
    TDatetimeMasks masks = SplitDatetimeMal(mal);
    masks_ = std::move(masks);
    SetMal(masks_.FilterMask());
}

QString TDatetimeEdit::MalProperty() const { return FromCp1252(Mal()); }
void TDatetimeEdit::SetMalProperty(const QString& mal) { SetMalText(ToCp1252(mal)); }

// Guessing is switched off while ExitCheck writes back its text, so code that asks for the date
// during that write gets it as written, without a guess.
TPackedDate TDatetimeEdit::AsPackedDate() const {
    if (masks_.dateMask.empty()) return 0;
    return ParseDateText(DatePartOf(masks_, GetFmtStr()), masks_.dateMask, dateWindow_,
                         !reformatting_ && autoGuess_);
}

bool TDatetimeEdit::ExitCheck() {
    TDatetimeEditState state;
    state.masks = masks_;
    state.shown = GetFmtStr();
    state.dateWindow = dateWindow_;
    state.autoGuess = autoGuess_;
    state.defaultCheck = DefaultCheck();
    TExitCheckResult result = DatetimeEditExitCheck(state);
    if (result.failed) return ApplyExitCheck(*this, result);
    if (result.rewrite) {
        reformatting_ = true;
        // Uses SetFmtStr because the check worked on the formatted text, literals included. The
        // flag around it must be reset afterwards, or AsPackedDate would go on ignoring
        // autoGuess_.
        SetFmtStr(*result.rewrite);
        reformatting_ = false;
    }
    return true;
}

void TDatetimeEdit::SetCalendarPopupEnabled(bool on) {
    calendarEnabled_ = on;
    if (on && !button_) {
        button_ = new TDatetimeDropDownBtn(this);
        // Must come before the margin calculation below, which reads the width that PlaceButton
        // gives the button.
        PlaceButton();
        button_->show();
    } else if (!on && button_) {
        delete button_;
        button_ = nullptr;
    }
    const int right = button_ ? button_->width() + 2 : 0;
    const QMargins m = textMargins();
    // The right margin is built from TextMargins() and not from m.right(), so that the room for
    // the button is not added to a margin that already includes it.
    setTextMargins(m.left(), m.top(), TextMargins().x() + right, m.bottom());
}

void TDatetimeEdit::PlaceButton() {
    if (!button_) return;
    const int w = fontMetrics().horizontalAdvance(QStringLiteral("ww"));
    button_->setGeometry(width() - w - 2, 2, w, std::max(height() - 4, 4));
}

// The button is in no layout, so it has to be moved to the right end again at each resize.
void TDatetimeEdit::resizeEvent(QResizeEvent* event) {
    TCustomSpecialEdit::resizeEvent(event);
    PlaceButton();
}

void TDatetimeEdit::keyPressEvent(QKeyEvent* event) {
    if (calendarEnabled_ && event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier &&
        !Readonly()) {
        OpenCalendar();
        event->accept();
        return;
    }
    TCustomSpecialEdit::keyPressEvent(event);
}

void TDatetimeEdit::OpenCalendar() {
    // A mask without a date part has nothing for the calendar to fill, and a popup that still
    // exists prevents a second one.
    if (Readonly() || masks_.dateMask.empty() || dropDown_) return;
    textBeforeCalendar_ = GetFmtStr();
    auto* dropDown = new TCalendarDropDown(this);
    dropDown_ = dropDown;
    const TPackedDate date = AsPackedDate();
    const TPackedDate start = date ? date : TodayPacked();
    // Selected before selectionChanged is connected; otherwise merely opening the calendar on an
    // empty field would write today's date into it.
    dropDown->Calendar()->setSelectedDate(QDate(YearOf(start), MonthOf(start), DayOf(start)));
    connect(dropDown->Calendar(), &QCalendarWidget::selectionChanged, this,
            [this] { CalendarChosen(dropDown_->Calendar()->selectedDate()); });
    connect(dropDown, &TCalendarDropDown::Chosen, this, &TDatetimeEdit::CalendarChosen);
    connect(dropDown, &TCalendarDropDown::Cancelled, this, &TDatetimeEdit::CalendarCancelled);
    const int width = std::max(this->width(), dropDown->sizeHint().width());
    dropDown->resize(width, dropDown->sizeHint().height());
    // A popup is a window of its own, so its position needs global coordinates: here the field's
    // lower left corner.
    dropDown->move(mapToGlobal(QPoint(0, height())));
    dropDown->show();
    dropDown->Calendar()->setFocus(Qt::PopupFocusReason);
}

// Runs on every selection change and again on the final choice, which just writes the same date
// once more. Only the date part is replaced: choosing 15 February in "01.02.2024 08:30" gives
// "15.02.2024 08:30".
void TDatetimeEdit::CalendarChosen(QDate date) {
    if (!date.isValid()) return;
    const TPackedDate packed = MakePackedDate(date.day(), date.month(), date.year());
    SetFmtStr(WithDatePart(masks_, GetFmtStr(), FormatPackedDate(packed, masks_.dateMask)));
}

void TDatetimeEdit::CalendarCancelled() { SetFmtStr(textBeforeCalendar_); }

// ---- TCdvEdit --------------------------------------------------------------------------------

TCdvEdit::TCdvEdit(QWidget* parent) : TCustomSpecialEdit(parent) { SetCDVKind(TCDVKind::cdv10); }

void TCdvEdit::SetCDVKind(TCDVKind kind) {
    kind_ = kind;
    SetMal(CdvPreset(kind));
}

QString TCdvEdit::MalProperty() const { return FromCp1252(Mal()); }
// Replaces only the mask; kind_ stays and still decides which check digit rule ExitCheck applies.
void TCdvEdit::SetMalProperty(const QString& mal) { SetMal(ToCp1252(mal)); }

bool TCdvEdit::ExitCheck() {
    // With DefaultCheck off, the number is accepted without calling the rule at all.
    if (!DefaultCheck()) return true;
    return ApplyExitCheck(*this, CdvEditExitCheck(kind_, GetStr(), acceptDate_));
}

}  // namespace korvant::controls
