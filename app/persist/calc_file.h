// The calculation file (".ls"): which control of which page is bound to which key of which
// section, with its default, as one table in binding order.
#pragma once

#include <span>
#include <string>
#include <string_view>

class QObject;

namespace korvant::persist {

class TIniFileDb;

enum class TCalcPage { Kunde, Leasing, Laan, Print };

// How a control is bound (the database decides the control's kind by its class; this says
// which bind operation and which kind of default the field has).
enum class TBindKind { Edit, Choice, Check, Memo, Radio, Select };

enum class TDefaultKind {
    None,
    Text,       // `Default`
    Checked,    // a check box checked ("Ja")
    StartDate,  // the date of program start, DDMMYYYY
};

struct TFieldBinding {
    const char* Section;
    const char* Key;
    TCalcPage Page;
    const char* Control;  // the control's object name on its page
    TBindKind Kind;
    TDefaultKind DefaultKind;
    const char* Default;  // the text of a Text default
};

// Every binding of the calculation file, in the order the file manager binds them: the
// customer page, the leasing page, the loan page, the printout page, each in table order.
std::span<const TFieldBinding> CalcFileBindings();

// Binds the control of one row to its key in `db` with the row's bind operation and default
// (`startDate`, DDMMYYYY, for the start dates). The section is made on first use.
void BindCalcFileRow(TIniFileDb& db, const TFieldBinding& row, QObject* control,
                     std::string_view startDate);

// The file type of calculation files.
inline constexpr const char* kCalcFileExtension = "ls";
inline constexpr const char* kCalcFileFilter = "Leasing fil (*.ls)";

}  // namespace korvant::persist
