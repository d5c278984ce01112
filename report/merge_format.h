// Formats of the template's merge fields: "{name[format]}". Values are Windows-1252 text.
#pragma once

#include <string>
#include <string_view>

#include "controls/dates.h"

namespace korvant::report {

struct TFormattedValue {
    std::string Text;
    bool NonBreaking = false;  // spaces are written as non-breaking spaces
};

// Applies a field format to a value. `today` gives the century window of two-digit years.
// Raises ERtfField "Field merge syntax Error" for an unknown date format.
TFormattedValue FormatMergeValue(std::string_view value, std::string_view format,
                                 controls::TPackedDate today);

// Name case: "OLSEN OG HANSEN AS" becomes "Olsen og Hansen AS"; a value with any lower-case
// letter is returned unchanged.
std::string NameCase(std::string_view value);

// Reads a date value of a D format: DDMMYY, YYYYMMDD or DD.MM.YYYY (dots removed from
// DD.MM.YY and YYYY.MM.DD first); 0 when it is no valid date.
controls::TPackedDate ReadMergeDate(std::string_view value, controls::TPackedDate today);

}  // namespace korvant::report
