// The condition language of the template command IF: groups of comparisons and single
// operands combined strictly from left to right with AND, OR and XOR.
#pragma once

#include <string>
#include <string_view>

#include "report/merge_text.h"

namespace korvant::report {

// Evaluates the parameter text of an IF command (field values already merged in, their
// "=", "(" and ")" marked). Raises ERtfIfCmd on a bad operator or parentheses.
bool EvaluateIfCondition(TMergeTextView condition);

// Replaces every "search(needle; haystack)" (any case) by "(1=1)" or "(1=0)".
TMergeText ReplaceSearchCalls(TMergeTextView condition);

}  // namespace korvant::report
