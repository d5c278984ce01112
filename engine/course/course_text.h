// The course text ("FORLOP"): event lines, one line per year and a sum line, in the leasing
// layout (10 fields) or the loan layout (9 fields).
#ifndef KORVANT_ENGINE_COURSE_COURSE_TEXT_H
#define KORVANT_ENGINE_COURSE_COURSE_TEXT_H

#include <cstddef>

#include "engine/course/forlop.h"

namespace korvant::engine {

enum class TCourseLayout { Leasing, Loan };

inline constexpr int kLeasingCourseFields = 10;
inline constexpr int kLoanCourseFields = 9;
inline constexpr std::size_t kCourseFieldWidth = 30;   // a field with its ";"
inline constexpr std::size_t kCourseLineMargin = 250;  // no line starts this close to the end

// Writes the course into buffer: event lines of the first `count` years, a line per year and
// the sum line, each ending with a carriage return, then a NUL. A line that would start within
// the margin, or not fit with the NUL, ends the text; lines are never cut. Nothing at all is
// written when capacity is 0. Returns the length of the text before the NUL.
std::size_t WriteCourseText(const TForlop& course, TCourseLayout layout, int count, char* buffer,
                            std::size_t capacity);

}  // namespace korvant::engine

#endif
