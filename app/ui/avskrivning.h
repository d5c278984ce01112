// The depreciation-rate picker's rules, without a screen: the list of standard rates by kind
// of object, which item the current rate preselects, and the rate an item stands for.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace korvant::ui {

// The picker's items, in order (some begin with blanks so that the rates line up).
const QStringList& DepreciationRateItems();

// Whether the current rate preselects an item: the item without its leading and trailing
// blanks begins with the rate as a whole number followed by " %" (without regard to case), so
// 2 preselects "  2 % - Bygg ..." and not "25 % - Kontormaskin mv".
bool PreselectsItem(const QString& item, int rate);

// The rate of an item: its text up to the first "%", blanks removed, read as a whole number.
// Nothing for a text that does not read so.
std::optional<int> RateOfItem(const QString& item);

}  // namespace korvant::ui
