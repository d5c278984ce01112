// The calculator's entry points: the hook that the number fields call with Ctrl and an
// arithmetic key (or Ctrl+F12), the tool bar's calculator button and the calculator without a
// field.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "calculator/form_kalkulator.h"

class QWidget;

namespace korvant::controls {
class TFastEdit;
}

namespace korvant::calculator {

// Sets controls::CalculatorHook to RunCalculator (once, at program start).
void InstallCalculator();

// The hook: opens the calculator modally with the value (when not 0) and the operator already
// typed; on "Returner" the value becomes the result and the answer is true. The result is
// checked against the focused field, so a value it cannot hold is never returned.
bool RunCalculator(double& value, std::string_view op);

// Opens the calculator without a field (it starts empty); the result when confirmed.
std::optional<double> ShowCalculator(QWidget* parent = nullptr);

// The tool bar's button: an editable number field with the focus gets Ctrl + keypad "+" (and
// so opens the calculator with its value); without one the calculator opens empty.
void CalculatorButtonClick(QWidget* focused);

// Why a value cannot go into the field: longer than the field takes, outside the whole
// numbers of a field without decimals, or a sign the field does not allow. Nothing for a
// field that is not a number field.
std::optional<std::string> FieldRefusal(const controls::TFastEdit& field, double value);

}  // namespace korvant::calculator
