/*
 * Runs the calculator dialog around one expression field, whose text decides the sum shown. Keys
 * and buttons edit that text, and a change leads to edUttrykkChange, which merges a doubled
 * operator, evaluates through EvaluateCalc and shows the outcome. changing_ keeps that handler
 * from re-entering itself, and percentPending_ folds several requests to refresh the percent
 * button into one. btnReturnerClick evaluates afresh, applies the caller's field check and stores
 * the value before accepting, so the check has to be set before the dialog runs.
 */
#include "calculator/form_kalkulator.h"

#include <QApplication>
#include <QIcon>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QTimer>

#include "controls/widgets/colors.h"
#include "platform/qt/qt_text.h"
#include "support/version.h"
#include "ui_form_kalkulator.h"

namespace korvant::calculator {

using platform::FromCp1252;
using platform::ToCp1252;

namespace {

// The picture buttons' fallbacks when the icon theme has none.
QIcon powerIcon() {
    // Draws a small x with a raised y on a transparent pixmap, in the button text colour the
    // palette has at that moment; a later palette change does not recolour it.
    QPixmap pm(24, 18);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = QApplication::font();
    f.setPointSizeF(f.pointSizeF() + 1);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QApplication::palette().color(QPalette::ButtonText));
    p.drawText(QRect(2, 4, 12, 14), Qt::AlignCenter, QStringLiteral("x"));
    f.setPointSizeF(f.pointSizeF() * 0.75);
    p.setFont(f);
    p.drawText(QRect(12, 0, 10, 10), Qt::AlignCenter, QStringLiteral("y"));
    return QIcon(pm);
}

QIcon deleteLastIcon() {
    QPixmap pm(24, 18);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = QApplication::palette().color(QPalette::ButtonText);
    p.setPen(QPen(ink, 1.4));
    QPainterPath shape;
    shape.moveTo(2, 9);
    shape.lineTo(8, 3);
    shape.lineTo(21, 3);
    shape.lineTo(21, 15);
    shape.lineTo(8, 15);
    shape.closeSubpath();
    p.drawPath(shape);
    p.drawLine(11, 6, 17, 12);
    p.drawLine(17, 6, 11, 12);
    return QIcon(pm);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

TFormKalkulator::TFormKalkulator(QWidget* parent)
    : TBrixForm(parent), ui_(std::make_unique<Ui::TFormKalkulator>()) {
    ui_->setupUi(this);
    setWindowTitle(Caption());
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    controls::SetTintedBackground(this, -20);
    ui_->btnPtns->setIcon(QIcon::fromTheme(QStringLiteral("korvant-power"), powerIcon()));
    ui_->btnSlett->setIcon(QIcon::fromTheme(QStringLiteral("edit-clear"), deleteLastIcon()));
    ui_->btnPtns->setToolTip(QStringLiteral("Opphøyd i (^)"));
    ui_->btnSlett->setToolTip(QStringLiteral("Slett siste tegn"));
    ui_->btnBlankUt->setToolTip(QStringLiteral("Tøm regnestykket"));
    ui_->btnPrsnt->setToolTip(QStringLiteral("Prosent av det som står foran"));
    ui_->btnErLik->setToolTip(QStringLiteral("Svaret blir nytt regnestykke"));

    connect(ui_->edUttrykk, &controls::TFastEdit::OnChange, this,
            &TFormKalkulator::edUttrykkChange);
    // Moving the caret changes no text but can change whether percent is allowed, so it needs its
    // own signal.
    connect(ui_->edUttrykk, &QLineEdit::cursorPositionChanged, this,
            &TFormKalkulator::PostPercentUpdate);
    ui_->edUttrykk->OnKeyDown = [this](controls::TFastEdit&, int& key, Qt::KeyboardModifiers mods) {
        edUttrykkKeyDown(key, mods);
    };
    ui_->edUttrykk->OnKeyPress = [this](controls::TFastEdit&, QChar& ch) { edUttrykkKeyPress(ch); };
    connect(ui_->edUttrykk, &controls::TFastEdit::OnEnter, this, &TFormKalkulator::edUttrykkEnter);
    connect(ui_->edSum, &controls::TFastEdit::OnEnter, this, &TFormKalkulator::edSumEnter);

    const std::pair<QPushButton*, char> digits[] = {
        {ui_->btn0, '0'}, {ui_->btn1, '1'}, {ui_->btn2, '2'}, {ui_->btn3, '3'}, {ui_->btn4, '4'},
        {ui_->btn5, '5'}, {ui_->btn6, '6'}, {ui_->btn7, '7'}, {ui_->btn8, '8'}, {ui_->btn9, '9'},
    };
    for (auto [button, digit] : digits)
        connect(button, &QPushButton::clicked, this, [this, d = digit] { btnDigitClick(d); });
    const std::pair<QPushButton*, const char*> inserts[] = {
        {ui_->btnAdd, "+"},        {ui_->btnSub, "-"},  {ui_->btnMult, "\x95"},
        {ui_->btnDiv, "/"},        {ui_->btnPtns, "^"}, {ui_->btnPrntsStart, "("},
        {ui_->btnPrntsStopp, ")"},
    };
    for (auto [button, text] : inserts)
        connect(button, &QPushButton::clicked, this, [this, t = text] { btnInsertClick(t); });
    connect(ui_->btnPkt, &QPushButton::clicked, this, &TFormKalkulator::btnPktClick);
    connect(ui_->btnPrsnt, &QPushButton::clicked, this, &TFormKalkulator::btnPrsntClick);
    connect(ui_->btnErLik, &QPushButton::clicked, this, &TFormKalkulator::btnErLikClick);
    connect(ui_->btnSlett, &QPushButton::clicked, this, &TFormKalkulator::btnSlettClick);
    connect(ui_->btnBlankUt, &QPushButton::clicked, this, &TFormKalkulator::btnBlankUtClick);
    connect(ui_->btnReturner, &QPushButton::clicked, this, &TFormKalkulator::btnReturnerClick);
    connect(ui_->btnAvbryt, &QPushButton::clicked, this, &QDialog::reject);

    ui_->edUttrykk->setFocus(Qt::OtherFocusReason);
    UpdatePercentButton();
}

// std::unique_ptr can delete ui_ only where Ui::TFormKalkulator is a complete type, which
// ui_form_kalkulator.h makes it here.
TFormKalkulator::~TFormKalkulator() = default;

QString TFormKalkulator::Caption() {
    QString product = FromCp1252(support::TVersionInfo().ProductName).trimmed();
    if (product.isEmpty()) product = QApplication::applicationName().trimmed();
    return product + QStringLiteral("  -  Kalkulator");
}

std::string TFormKalkulator::Expression() const { return ui_->edUttrykk->GetFmtStr(); }

void TFormKalkulator::SetExpression(std::string_view expression) {
    ReplaceExpression(std::string(expression));
}

QString TFormKalkulator::ResultText() const { return ui_->edSum->RawText(); }

// The caret counts characters and the text counts bytes; the two agree because Windows-1252 uses
// one byte for each character. At the start, or beyond the text, the answer is 0, which
// TypeCharacter treats as no digit.
char TFormKalkulator::CharBeforeCaret() const {
    const std::string text = Expression();
    const int caret = ui_->edUttrykk->cursorPosition();
    if (caret <= 0 || caret > static_cast<int>(text.size())) return 0;
    return text[static_cast<size_t>(caret - 1)];
}

bool TFormKalkulator::CaretAtEnd() const {
    return ui_->edUttrykk->cursorPosition() >= ui_->edUttrykk->text().size();
}

// The shared way to swap the whole text. The caret goes to the end before the last evaluation,
// because ReplacedOperator and PercentAllowed depend on it.
void TFormKalkulator::ReplaceExpression(const std::string& expression) {
    ui_->edUttrykk->SetFmtStr(expression);
    ui_->edUttrykk->setCursorPosition(ui_->edUttrykk->text().size());
    // Setting the same text raises no change; the result must still be current.
    edUttrykkChange();
}

void TFormKalkulator::ShowResult(const std::string& text, bool red) {
    red_ = red;
    QPalette p = ui_->edSum->palette();
    const QColor ink = red ? QColor(Qt::red) : QApplication::palette().color(QPalette::Text);
    // Set for all three groups, so the colour also holds when the window is inactive or the field
    // disabled.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(g, QPalette::Text, ink);
    ui_->edSum->setPalette(p);
    ui_->edSum->SetFmtStr(text);
}

void TFormKalkulator::edUttrykkChange() {
    // SetFmtStr below can raise the change signal again; the nested call must stop here, as the
    // outer one goes on to evaluate the new text.
    if (changing_) return;
    changing_ = true;
    std::string expression = Expression();
    if (auto replaced = ReplacedOperator(expression, CaretAtEnd())) {
        expression = *replaced;
        ui_->edUttrykk->SetFmtStr(expression);
        ui_->edUttrykk->setCursorPosition(ui_->edUttrykk->text().size());
    }
    const TCalcResult result = EvaluateCalc(expression);
    ShowResult(result.text, result.red);
    changing_ = false;
    PostPercentUpdate();
}

// Turns Ctrl plus a digit or operator into a plain TypeKey call. Ctrl with Alt is left alone, as
// Windows reports AltGr that way and AltGr types ordinary characters on many keyboards.
void TFormKalkulator::edUttrykkKeyDown(int& key, Qt::KeyboardModifiers modifiers) {
    // The calculator is often opened with Ctrl still held: digits and operators typed with it
    // count as typed without it.
    if (!(modifiers & Qt::ControlModifier) || (modifiers & Qt::AltModifier)) return;
    char c = 0;
    // Qt's key codes for these keys equal their ASCII codes, so Key_7 gives '7' and Key_Plus casts
    // straight to '+'.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        c = static_cast<char>('0' + (key - Qt::Key_0));
    else if (key == Qt::Key_Plus || key == Qt::Key_Minus || key == Qt::Key_Slash ||
             key == Qt::Key_Asterisk || key == Qt::Key_Comma || key == Qt::Key_Period ||
             key == Qt::Key_ParenLeft || key == Qt::Key_ParenRight || key == Qt::Key_Percent ||
             key == Qt::Key_AsciiCircum)
        c = static_cast<char>(key);
    if (c == 0) return;
    TypeKey(c);
    // Clears the caller's key, which TypeKey has already dealt with; left as it was, it would
    // still go on to the field.
    key = 0;
}

void TFormKalkulator::edUttrykkKeyPress(QChar& ch) {
    // Must come before the cast to char, which keeps only the low byte: U+0130 would turn into
    // 0x30, the digit 0.
    if (ch.unicode() > 0x7F) {
        ch = QChar();
        return;
    }
    const char c = static_cast<char>(ch.unicode());
    const TTypedKey typed = TypeCharacter(c, CharBeforeCaret());
    // An accepted character stays in ch for the field to insert itself; the others are carried out
    // by TypeKey and then blanked, so that they do not go in as typed.
    if (typed.action != TKeyAction::Accept) {
        TypeKey(c);
        ch = QChar();
    }
}

bool TFormKalkulator::TypeKey(char c) {
    const TTypedKey typed = TypeCharacter(c, CharBeforeCaret());
    switch (typed.action) {
        case TKeyAction::Accept: ui_->edUttrykk->InsertText(std::string(1, c)); return true;
        case TKeyAction::Insert: ui_->edUttrykk->InsertText(typed.text); return true;
        case TKeyAction::Percent: Percent(); return true;
        case TKeyAction::Swallow: break;
    }
    return false;
}

void TFormKalkulator::edUttrykkEnter() {
    // The expression is continued, not replaced: no selection, the caret at the end.
    ui_->edUttrykk->setCursorPosition(ui_->edUttrykk->text().size());
}

void TFormKalkulator::edSumEnter() { ui_->edUttrykk->setFocus(Qt::OtherFocusReason); }

void TFormKalkulator::btnDigitClick(char digit) { btnInsertClick(std::string_view(&digit, 1)); }

// Buttons skip TypeCharacter, but a repeated operator is still merged by edUttrykkChange: "5+" and
// then the minus button ends as "5-".
void TFormKalkulator::btnInsertClick(std::string_view text) {
    ui_->edUttrykk->InsertText(text);
    ui_->edUttrykk->setFocus(Qt::OtherFocusReason);
}

void TFormKalkulator::btnPktClick() {
    // Read before the first insertion, which would itself put a digit in front of the caret. After
    // "5+" the field ends up as "5+0,".
    const char before = CharBeforeCaret();
    if (!isDigit(before)) ui_->edUttrykk->InsertText("0");
    ui_->edUttrykk->InsertText(",");
    ui_->edUttrykk->setFocus(Qt::OtherFocusReason);
}

void TFormKalkulator::Percent() {
    const std::string expression = Expression();
    std::optional<std::string> done;
    if (PercentAllowed(expression, CaretAtEnd())) done = ApplyPercent(expression);
    if (!done) {
        QApplication::beep();
        return;
    }
    ReplaceExpression(*done);
}

void TFormKalkulator::btnPrsntClick() {
    Percent();
    ui_->edUttrykk->setCursorPosition(ui_->edUttrykk->text().size());
}

void TFormKalkulator::btnErLikClick() {
    // Works from the shown text, so the new expression carries the displayed rounding and loses
    // the grouping blanks: "12 345,5" becomes "12345,5".
    const std::optional<double> value = ResultValue(ToCp1252(ResultText()));
    if (!value) {
        // A message is no number to go on with.
        if (!Expression().empty()) QApplication::beep();
        ui_->edUttrykk->setCursorPosition(ui_->edUttrykk->text().size());
        return;
    }
    ReplaceExpression(ExpressionNumber(*value));
}

void TFormKalkulator::btnSlettClick() {
    std::string expression = Expression();
    // Takes the last character wherever the caret stands; one byte is one character here.
    if (!expression.empty()) expression.pop_back();
    ReplaceExpression(expression);
}

void TFormKalkulator::btnBlankUtClick() { ReplaceExpression({}); }

void TFormKalkulator::btnReturnerClick() {
    const std::string expression = Expression();
    // Evaluated anew, since the result field may still hold a refusal from an earlier click.
    const TCalcResult result = EvaluateCalc(expression);
    std::optional<std::string> refusal;
    if (auto r = ReturnRefusal(result)) refusal = std::string(*r);
    // An empty expression has neither a fault nor a value, so it counts as 0, which still has to
    // pass the field check.
    const double value = result.value.value_or(0);
    if (!refusal && fieldCheck_) refusal = fieldCheck_(value);
    if (refusal) {
        // Nothing goes back; the expression stays for the user to mend.
        ShowResult(*refusal, true);
        QApplication::beep();
        ui_->edUttrykk->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Stored before accept, because the caller reads it once the dialog has ended as accepted.
    returned_ = value;
    accept();
}

void TFormKalkulator::PostPercentUpdate() {
    if (percentPending_) return;
    percentPending_ = true;
    // A zero timer fires once control is back in the event loop, when text and caret have settled.
    // With this as its context, it does not fire on a destroyed form.
    QTimer::singleShot(0, this, &TFormKalkulator::UpdatePercentButton);
}

void TFormKalkulator::UpdatePercentButton() {
    // Cleared so that the next caret or text change can post again.
    percentPending_ = false;
    ui_->btnPrsnt->setEnabled(PercentAllowed(Expression(), CaretAtEnd()));
}

}  // namespace korvant::calculator
