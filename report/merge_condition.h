// The condition language of the template command IF: groups of comparisons and single
// operands combined strictly from left to right with AND, OR and XOR.
#pragma once

#include <string>
#include <string_view>

namespace korvant::report {

// Evaluates the parameter text of an IF command (field values already merged in, their
// "=", "(" and ")" still escaped). Raises ERtfIfCmd on a bad operator or parentheses.
bool EvaluateIfCondition(std::string_view condition);

// Replaces every "search(needle; haystack)" (any case) by "(1=1)" or "(1=0)".
std::string ReplaceSearchCalls(std::string_view condition);

}  // namespace korvant::report
