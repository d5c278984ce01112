// The small languages of parameter values: arithmetic expressions, durations and dates.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "engine/dates.h"

namespace korvant::engine {

// Resolves a name that is not a keyword of the expression language; nullopt when unknown.
// The name is passed as written; compare it with SameName.
using NameLookup = std::function<std::optional<double>(std::string_view name)>;

// Resolves a date name of the date language other than SYSTEMDATO/IDAG (the payout date
// names); nullopt when unknown.
using DateLookup = std::function<std::optional<TPackedDate>(std::string_view name)>;

// comparison := sum [("=" | "<=" | ">=" | "<>" | ">" | "<") sum]
// sum := term {("+" | "-") term};  term := factor {("*" | "/") factor | name}
// factor := number | "(" comparison ")" | "-" factor | "+" factor | PI | EXP(..) | RUND(..)
//           | JA | SANN | NEI | USANN | name
// Fails on an unknown name, a syntax error outside brackets, text left over, a division by
// zero or a value that is not finite. Inside brackets a syntax error ends the bracket with
// the value read so far.
std::optional<double> Evaluate(std::string_view text, const NameLookup& lookup = {});

struct TDuration {
    int Months = 0;
    int Days = 0;
    // Months x 30 + days, saturating in int32.
    int TotalDays() const;
};

// Up to three parts "expression [unit]": AAR/ÅR years, MDR/MND months, DG days, ":" months
// (turning an earlier month count into years); no unit means days. Fails when nothing
// could be read or text is left over.
std::optional<TDuration> ParseDuration(std::string_view text, const NameLookup& lookup = {});

// [$]date literal | NYTTÅR(date) | DAG1(date) | SYSTEMDATO | IDAG | payout-date names,
// optionally followed by "+" and a duration (months by AddMonths, days by AddDays).
// nullopt when the text does not read; an invalid literal does not read either.
std::optional<TPackedDate> ParseDateExpression(std::string_view text, const DateLookup& lookup = {},
                                               const NameLookup& names = {});

}  // namespace korvant::engine
