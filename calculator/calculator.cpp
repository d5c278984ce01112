/*
 * Opens the calculator modally and carries its result to the caller. Both RunCalculator and
 * ShowCalculator go through runForm, which fills the form, waits for the dialog and passes on a
 * value only when it was accepted. RunCalculator serves the hook set by InstallCalculator and ties
 * the form to the focused number field through FieldRefusal; ShowCalculator runs without such a
 * check. CalculatorButtonClick chooses between a key press sent to the field and ShowCalculator by
 * what has the focus.
 */
#include "calculator/calculator.h"

#include <QApplication>
#include <QKeyEvent>
#include <cmath>
#include <limits>

#include "controls/filters.h"
#include "controls/widgets/dialogs.h"
#include "controls/widgets/fast_edit.h"
#include "text/numbers.h"

namespace korvant::calculator {

namespace {

controls::TFastEdit* focusedNumberField() {
    auto* edit = qobject_cast<controls::TFastEdit*>(QApplication::focusWidget());
    if (!edit || !edit->Filter().IsNumberKind() || !edit->Filter().Editable()) return nullptr;
    return edit;
}

std::optional<double> runForm(QWidget* parent, std::string_view start, TFieldCheck check) {
    auto form = controls::CreateFittedForm<TFormKalkulator>(parent);
    form->SetFieldCheck(std::move(check));
    form->SetExpression(start);
    if (controls::ExecModal(*form) != QDialog::Accepted) return std::nullopt;
    return form->ReturnedValue();
}

}  // namespace

std::optional<std::string> FieldRefusal(const controls::TFastEdit& field, double value) {
    const controls::TEditFilter& filter = field.Filter();
    if (!filter.IsNumberKind()) return std::nullopt;
    // A zero factor counts as 1, which avoids dividing by zero. With a factor of 1000, a value of
    // 5000 is tested as 5.
    const double factor = filter.Factor() == 0 ? 1.0 : filter.Factor();
    const std::string raw = text::FloatToCommaStr(value / factor, filter.GetDecimals());
    if (raw.empty()) return std::string(kMsgTooLargeForField);
    // Sign and range are judged on the figure after formatting to the field's decimals, so a tiny
    // negative amount that rounds to 0 is not refused for its sign.
    const double rounded = text::CommaStrToFloat(raw);
    if (rounded < 0 && filter.SignMode() == 0) return std::string(kMsgNoNegative);
    if (rounded > 0 && filter.SignMode() == 2) return std::string(kMsgNoPositive);
    // Whole-number fields are read as 32-bit numbers.
    if (filter.GetDecimals() == 0 && filter.Kind() != controls::FilterKind::fkScaled &&
        (rounded > std::numeric_limits<int>::max() || rounded < std::numeric_limits<int>::min()))
        return std::string(kMsgTooLargeForField);
    const int maxLen = filter.MaxLen();
    if (maxLen > 0 && filter.FormatText(raw).size() > static_cast<size_t>(maxLen))
        return std::string(kMsgTooLargeForField);
    return std::nullopt;
}

bool RunCalculator(double& value, std::string_view op) {
    controls::TFastEdit* field = focusedNumberField();
    std::string start;
    // A value of 0 starts the form empty and drops the operator; 12.5 with "*" starts it as "12,5"
    // followed by kMultiplySign.
    if (value != 0) {
        start = ExpressionNumber(value);
        for (char c : op) start.push_back(c == '*' ? kMultiplySign : c);
    }
    // Left empty without a field; the form tests it before calling.
    TFieldCheck check;
    if (field) {
        QPointer<controls::TFastEdit> target(field);
        check = [target](double v) -> std::optional<std::string> {
            if (!target) return std::nullopt;
            return FieldRefusal(*target, v);
        };
    }
    QWidget* parent = field ? field->window() : QApplication::activeWindow();
    std::optional<double> result = runForm(parent, start, std::move(check));
    if (field) field->setFocus(Qt::OtherFocusReason);
    if (!result) return false;
    value = *result;
    return true;
}

std::optional<double> ShowCalculator(QWidget* parent) {
    return runForm(parent ? parent : QApplication::activeWindow(), {}, {});
}

void CalculatorButtonClick(QWidget* focused) {
    auto* edit = qobject_cast<controls::TFastEdit*>(focused);
    if (edit && edit->Filter().IsNumberKind() && edit->Filter().Editable()) {
        // sendEvent delivers before it returns and takes no ownership, so the event can live on
        // the stack.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier,
                        QStringLiteral("+"));
        QCoreApplication::sendEvent(edit, &press);
        return;
    }
    ShowCalculator(focused ? focused->window() : nullptr);
}

void InstallCalculator() { controls::CalculatorHook = RunCalculator; }

}  // namespace korvant::calculator
