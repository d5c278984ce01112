// The engine's course and comparison texts: rows end at CR (any CR/LF run after a row is
// skipped), fields are separated by ";", and the text ends at its NUL.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvant::calc {

using TCourseRow = std::vector<std::string>;

std::vector<TCourseRow> SplitCourseRows(std::string_view text);

// The description of a row code ("T" is "Termin"); unknown codes are returned unchanged.
// Windows-1252, like the codes.
std::string CourseLabel(std::string_view code);

}  // namespace korvant::calc
