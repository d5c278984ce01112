/*
 * Turns one calculation file into printed figures: it parses the arguments, opens a private copy
 * of the file in a calculation model, gathers everything into plain structs, and prints those as
 * text, CSV or JSON. The readers fill one TAlternative for leasing and one for the loan, plus a
 * TComparison, before any figure is printed, so the three printers never touch the model. Course
 * rows stay as numbered string fields, looked up through FieldOf by both readers' field lists and
 * all printers. Where the build has chart support, the comparison can also be drawn after
 * printing. The exit code is 0 only when both alternatives are without errors, the comparison is
 * possible and any requested chart was written.
 */
#include "cli/calc_command.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/calc/course_rows.h"
#include "app/ui/calc_file_model.h"
#include "cli/commands.h"
#include "cli/private_copy.h"
#include "controls/filters.h"
#include "platform/cp1252.h"
#include "platform/safe_file.h"
#include "support/folders.h"
#include "text/numbers.h"
#ifdef KORVANT_CHART
#include <QFile>
#include <QSize>
#include <QString>

#include "app/ui/calc_grids.h"
#include "app/ui/compare_chart.h"
#include "cli/offscreen_app.h"
#endif

namespace korvant::cli {

// The header declares this extern, which gives the constant external linkage; a namespace-level
// const pointer would otherwise be local to this source. The lines on --chart follow the same
// build switch as the argument parsing in CalcCommand, so the help and the accepted options must
// be changed together.
const char* const kCalcHelp =
    "Bruk: korvant-cli calc FIL.ls [--format text|csv|json] [--chart DIAGRAM.png|.svg]\n"
    "\n"
    "Leser en beregningsfil med de samme feltene og reglene som programmet (uten vindu) og\n"
    "skriver nøkkeltallene for leasing og lån, årssummene, hele forløpet og sammenligningen.\n"
    "  --format text   tabeller for lesing (standard)\n"
    "  --format csv    én post per linje, felt skilt med «;» (se README)\n"
    "  --format json   ett JSON-objekt med faste nøkler (se README)\n"
#ifdef KORVANT_CHART
    "  --chart FIL     skriv også sammenligningen som diagram, som på siden «Beregninger»:\n"
    "                  SVG når filnavnet slutter på .svg, ellers PNG (900 x 560 punkter)\n"
#else
    "  --chart FIL     ikke tilgjengelig: denne korvant-cli er bygd uten Qt-grafikk\n"
#endif
    "Avslutter med 1 når filen ikke kan leses, et alternativ har feil eller\n"
    "sammenligningen ikke kan utføres (da skrives heller ikke noe diagram).\n";

namespace {

namespace fs = std::filesystem;
using ui::TPageCtl;
using enum ui::TPageCtl;

// Converts from Windows-1252 once. Error texts are converted when they are read, while the raw and
// shown values of a TNamed stay in Windows-1252 until a printer writes them. Converting a text
// twice would garble its Norwegian letters.
std::string Utf8(std::string_view cp) { return platform::cp1252ToUtf8(std::string(cp)); }

// ---- what is printed -------------------------------------------------------------------------

struct TNamed {
    std::string key;    // JSON and CSV
    std::string label;  // text, UTF-8
    std::string raw;    // the value as the program keeps it (Windows-1252); empty for none
    std::string shown;  // the value as the page shows it
    // Decides how Input builds the shown text and how JsonValue writes the raw one: a number, a
    // quoted string, true/false or null.
    enum class TType { Integer, Decimal, Text, Bool, Date } type = TType::Integer;
};

// The full course of payments of one alternative. Entry i of the keys and of the titles both
// describe row field i + 3, since fields 1 and 2 hold the code and the date. The two lists must
// therefore have the same length and order.
struct TCourse {
    std::vector<std::string> fieldKeys;    // JSON names of the amount fields (3 ...)
    std::vector<std::string> fieldTitles;  // text titles
    std::vector<calc::TCourseRow> rows;
};

// Everything the printers need about one alternative, detached from the model it was read from.
struct TAlternative {
    std::string key;    // "leasing", "laan"
    std::string title;  // "Leasing", "Lån"
    // The calculation's error code, 0 for none. When it is not 0, the text and CSV printers stop
    // after the inputs and the error, while JSON still writes every section.
    int status = 0;
    std::string error;  // UTF-8
    std::vector<TNamed> inputs;
    std::vector<TNamed> results;
    std::vector<calc::TCourseRow> summary;
    TCourse course;
    std::vector<std::string> summaryKeys;  // fields of the summary's Brutto, Netto, Nåverdi
    // Row field numbers for gross, net and present value, in that order and counted from 1 as
    // FieldOf does. PrintJson reads entries 0, 1 and 2 directly, so there must be three.
    std::vector<int> summaryFields;
};

// Either comparable with rows and no message, or not comparable with a message and no rows;
// ReadComparison keeps the two apart.
struct TComparison {
    bool comparable = false;
    std::string message;  // UTF-8
    std::vector<calc::TCourseRow> rows;
};

using TType = TNamed::TType;

// Builds an input from its raw text. The label is simply the key, so the text output lists inputs
// under the same names as JSON and CSV. The raw text is kept beside the formatted one because CSV
// and JSON print the raw form.
TNamed Input(std::string key, std::string raw, TType type) {
    TNamed n;
    n.key = key;
    n.label = key;
    n.raw = raw;
    n.type = type;
    switch (type) {
        case TType::Integer: n.shown = controls::FormatByMask(raw, "T0"); break;
        case TType::Decimal: n.shown = controls::FormatByMask(raw, "N3"); break;
        // Relies on the exact spelling that Bool produces; JsonValue makes the same comparison.
        case TType::Bool: n.shown = raw == "TRUE" ? "Ja" : "Nei"; break;
        default: n.shown = raw;
    }
    return n;
}

std::string Int(int v) { return std::to_string(v); }
// The result uses a decimal comma, the form that JsonNumber later parses and turns into a decimal
// point.
std::string Dec(double v) { return text::FloatToCommaStr(v, 4); }
std::string Bool(bool v) { return v ? "TRUE" : "FALSE"; }
std::string Date(controls::TPackedDate d) {
    // An unset (zero) date becomes an empty text, which JsonValue writes as null and the text
    // output leaves blank.
    return d ? controls::FormatPackedDate(d, "DD.MM.YYYY") : std::string();
}

// The inputs shared by leasing and loan are split over three helpers so that each reader can
// insert its own fields between them. The order of the calls is the order in which the inputs are
// printed.
void CommonInputs(const calc::TCalc& c, std::vector<TNamed>& in) {
    in.push_back(Input("PrisInklMva", Int(c.PrisInklMva()), TType::Integer));
    in.push_back(Input("PrisExMva", Int(c.PrisExMva()), TType::Integer));
    in.push_back(Input("ImportAvgift", Int(c.ImportAvgift()), TType::Integer));
    in.push_back(Input("MvaBelagt", Bool(c.MvaBelagt()), TType::Bool));
    in.push_back(Input("MvaPliktig", Bool(c.MvaPliktig()), TType::Bool));
    in.push_back(Input("AvskrSats", Dec(c.AvskrSats()), TType::Decimal));
}

void TailInputs(const calc::TCalc& c, std::vector<TNamed>& in) {
    in.push_back(Input("StartAvtale", Date(c.StartAvtale()), TType::Date));
    in.push_back(Input("VarighetY", Int(c.VarighetY()), TType::Integer));
    in.push_back(Input("VarighetM", Int(c.VarighetM()), TType::Integer));
    in.push_back(Input("Termin", Int(c.Termin()), TType::Integer));
    in.push_back(Input("EtablGb", Int(c.EtablGb()), TType::Integer));
    in.push_back(Input("TermGb", Int(c.TermGb()), TType::Integer));
    in.push_back(Input("Rente", Dec(c.Rente()), TType::Decimal));
}

void EndInputs(const calc::TCalc& c, std::vector<TNamed>& in) {
    in.push_back(Input("Salgsdato", Date(c.Salgsdato()), TType::Date));
    in.push_back(Input("Salgspris", Int(c.Salgspris()), TType::Integer));
    in.push_back(Input("Inflasjon", Dec(c.Inflasjon()), TType::Decimal));
}

// Ties an output key and a label to the page control that holds the figure. The labels are already
// UTF-8 and are printed without conversion.
struct TResultField {
    const char* key;
    const char* label;
    TPageCtl ctl;
};

// Takes each figure from the headless page rather than from the calculation object, so both the
// stored value and its displayed form follow the page. The order of the list is the output order.
void ReadResults(const ui::THeadlessPage& page, std::initializer_list<TResultField> fields,
                 std::vector<TNamed>& out) {
    for (const TResultField& f : fields) {
        TNamed n;
        n.key = f.key;
        n.label = f.label;
        n.raw = page.Field(f.ctl).GetStr();
        n.shown = page.ResultText(f.ctl);
        // The control's own mask tells decimals from whole amounts, so a new result field needs no
        // type in the list.
        n.type = std::string_view(ui::Spec(f.ctl).Mask) == "N3" ? TType::Decimal : TType::Integer;
        out.push_back(std::move(n));
    }
}

// Reads the leasing side in print order: status, inputs, page results, yearly sums, then the full
// course. The error text is taken along even though the remaining sections are filled regardless
// of the status.
TAlternative ReadLeasing(ui::TCalcFileModel& model) {
    calc::TLeasingCalc& c = model.Manager().Leasing;
    TAlternative a;
    a.key = "leasing";
    a.title = "Leasing";
    a.status = c.ErrorCode();
    a.error = Utf8(c.ErrorText());
    CommonInputs(c, a.inputs);
    a.inputs.push_back(Input("Forskudd", Int(c.Forskudd()), TType::Integer));
    TailInputs(c, a.inputs);
    a.inputs.push_back(Input("Sluttsaldo", Int(c.Sluttsaldo()), TType::Integer));
    a.inputs.push_back(Input("VidereleieY", Int(c.VidereleieY()), TType::Integer));
    a.inputs.push_back(Input("VidereleieM", Int(c.VidereleieM()), TType::Integer));
    a.inputs.push_back(Input("KjopsPris", Int(c.KjopsPris()), TType::Integer));
    EndInputs(c, a.inputs);
    ReadResults(model.LeasingPage(),
                {{"Leasingbelop", "Leasingbeløp", calcLeasingBelop},
                 {"EffRente", "Eff. rente inkl. etabl.gb", calcEffRente},
                 {"EffRenteExGb", "Eff. rente eks. etabl.gb", calcEffRenteExGb},
                 {"TerminbelopExMva", "Terminbeløp eks. mva", calcTerminbelopExMva},
                 {"Terminbelop", "Terminbeløp inkl. mva", calcTerminbelop},
                 {"SumTotExMva", "Totalt eks. mva", calcTotalExMva},
                 {"SumTot", "Totalt inkl. mva", calcTotal},
                 {"SumSkatteEff", "Sum skatteeffekt", calcSkattefradrag},
                 {"SumMva", "Sum mva-oppgjør", calcMva},
                 {"SumNetto", "Netto", calcNetto},
                 {"SumNettoNV", "Nåverdi netto", calcNettoNV}},
                a.results);
    a.summary = calc::SplitCourseRows(c.CourseText(0));
    // These match the course keys below, counted from field 3: betaltInklMva is 3, netto is 9 and
    // nettoNaaverdi is 10. Inserting a column in the course text moves them.
    a.summaryFields = {3, 9, 10};
    a.course.fieldKeys = {"betaltInklMva",  "betaltEksMva",    "skatteRenterGebyr",
                          "skatteForskudd", "skatteAvskrSalg", "mvaOppgjor",
                          "netto",          "nettoNaaverdi"};
    a.course.fieldTitles = {"Betalt inkl.mva", "Betalt eks.mva",   "Skatt renter/gebyr",
                            "Skatt forskudd",  "Skatt avskr/salg", "Mva-oppgjør",
                            "Netto",           "Netto nåverdi"};
    // The same call with 0 above gave the yearly rows; with 99 it gives the rows that are printed
    // as the course.
    a.course.rows = calc::SplitCourseRows(c.CourseText(99));
    return a;
}

// The loan counterpart of ReadLeasing. It has its own inputs and one course column fewer, so its
// field numbers differ and cannot be shared.
TAlternative ReadLaan(ui::TCalcFileModel& model) {
    calc::TLaanCalc& c = model.Manager().Laan;
    TAlternative a;
    a.key = "laan";
    a.title = "Lån";
    a.status = c.ErrorCode();
    a.error = Utf8(c.ErrorText());
    CommonInputs(c, a.inputs);
    a.inputs.push_back(Input("Belop", Int(c.Belop()), TType::Integer));
    a.inputs.push_back(Input("EgenKap", Int(c.EgenKap()), TType::Integer));
    TailInputs(c, a.inputs);
    a.inputs.push_back(Input("Sluttsaldo", Int(c.Sluttsaldo()), TType::Integer));
    a.inputs.push_back(Input("LaaneType", c.LaaneType(), TType::Text));
    EndInputs(c, a.inputs);
    ReadResults(model.LaanPage(),
                {{"EffRente", "Eff. rente inkl. etabl.gb", calcEffRente},
                 {"EffRenteExGb", "Eff. rente eks. etabl.gb", calcEffRenteExGb},
                 {"Terminbelop", "Terminbeløp", calcTerminbelop},
                 {"SumTotExMva", "Totalt eks. mva", calcTotalExMva},
                 {"SumTot", "Totalt inkl. mva", calcTotal},
                 {"SumSkatteEff", "Sum skattefradrag", calcSkattefradrag},
                 {"SumMva", "Sum mva-oppgjør", calcMva},
                 {"SumNetto", "Netto", calcNetto},
                 {"SumNettoNV", "Nåverdi netto", calcNettoNV}},
                a.results);
    a.summary = calc::SplitCourseRows(c.CourseText(0));
    // The loan rows have seven amounts in fields 3 to 9, so netto is field 8 and nettoNaaverdi
    // field 9, one lower than for leasing.
    a.summaryFields = {3, 8, 9};
    a.course.fieldKeys = {"betalt",     "renterGebyr", "skatteRenterGebyr", "skatteAvskrSalg",
                          "mvaOppgjor", "netto",       "nettoNaaverdi"};
    a.course.fieldTitles = {"Betalt",      "Renter/gebyr", "Skatt renter/gebyr", "Skatt avskr/salg",
                            "Mva-oppgjør", "Netto",        "Netto nåverdi"};
    a.course.rows = calc::SplitCourseRows(c.CourseText(99));
    return a;
}

// Asks the manager whether the alternatives can be compared and fetches the rows only if they can.
TComparison ReadComparison(calc::TCalcManager& m) {
    TComparison c;
    const bool fault = m.Leasing.ErrorCode() != 0 || m.Laan.ErrorCode() != 0;
    c.comparable = m.CanCompare();
    if (!c.comparable) {
        // A calculation error gets its own wording, since the general refusal text would not tell
        // the user that an alternative failed. The literal is already UTF-8, whereas the refusal
        // text is converted from Windows-1252.
        c.message = fault ? "Sammenligning kan ikke utføres: et av alternativene har feil."
                          : Utf8(calc::TCalcManager::kRefusal);
        return c;
    }
    c.rows = calc::SplitCourseRows(m.CompareText());
    return c;
}

// Row fields are counted from 1, so field 3 is row[2]. A number below 1 or past the end gives an
// empty text, which lets printers handle short rows without checks. The result refers into the
// row, or to a static string, so the row must outlive it.
const std::string& FieldOf(const calc::TCourseRow& row, int number) {
    static const std::string empty;
    return number >= 1 && static_cast<size_t>(number) <= row.size() ? row[number - 1] : empty;
}

// Six pairs of amounts, where pair p has leasing in field 3 + 2p and the loan in field 4 + 2p. For
// netto, p is 4, giving fields 11 and 12. The titles below must keep the same order.
const char* const kCompareKeys[] = {"betaltInklMva", "betaltEksMva", "skatteeffekt",
                                    "mvaOppgjor",    "netto",        "nettoNaaverdi"};
const char* const kCompareTitles[] = {"Betalt inkl. mva", "Betalt eks. mva", "Skatteeffekt",
                                      "Mva-oppgjør",      "Netto",           "Nåverdi av netto"};

// Leasing minus loan for one pair, so a negative figure means leasing is lower: 90000 against
// 100000 gives -10000. The operands are widened to long long so that the subtraction cannot
// overflow an int.
std::string Difference(const calc::TCourseRow& row, int pair) {
    const long long leasing = text::StrToIntDef(FieldOf(row, 3 + 2 * pair), 0);
    const long long laan = text::StrToIntDef(FieldOf(row, 4 + 2 * pair), 0);
    return std::to_string(leasing - laan);
}

// ---- text ------------------------------------------------------------------------------------

// Width in characters of a UTF-8 text.
size_t Width(std::string_view s) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so "Lån" takes four bytes
    // but counts as three. Padding by byte length would shift every column after a Norwegian
    // letter.
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Pads by characters, not bytes. A text that is already wide enough is returned whole, never cut;
// the comparison also keeps w - n from wrapping around, as both are unsigned.
std::string PadLeft(std::string_view s, size_t w) {
    const size_t n = Width(s);
    return (n < w ? std::string(w - n, ' ') : std::string()) + std::string(s);
}

std::string PadRight(std::string_view s, size_t w) {
    const size_t n = Width(s);
    return std::string(s) + (n < w ? std::string(w - n, ' ') : std::string());
}

std::string T0(const std::string& raw) {
    // A missing amount is shown as dashes, so it can be told from a real zero.
    return raw.empty() ? "--" : controls::FormatByMask(raw, "T0");
}

// A table with its first columns left-aligned and the others right-aligned.
void PrintTable(std::ostream& out, const std::vector<std::vector<std::string>>& rows,
                size_t leftColumns) {
    // The first pass finds the widest cell of each column, headings included, and the second
    // writes the lines. Widths grow as longer rows appear, so rows may differ in length.
    std::vector<size_t> widths;
    for (const auto& r : rows)
        for (size_t i = 0; i < r.size(); ++i) {
            if (widths.size() <= i) widths.push_back(0);
            widths[i] = std::max(widths[i], Width(r[i]));
        }
    for (const auto& r : rows) {
        std::string line = "  ";
        for (size_t i = 0; i < r.size(); ++i) {
            if (i) line += "  ";
            line += i < leftColumns ? PadRight(r[i], widths[i]) : PadLeft(r[i], widths[i]);
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out << line << "\n";
    }
}

// Prints each alternative as a series of tables and then the comparison. Cells are converted to
// UTF-8 before they reach PrintTable, because its width count expects that encoding.
void PrintText(std::ostream& out, const fs::path& file, const std::vector<TAlternative>& alts,
               const TComparison& cmp) {
    out << "Beregningsfil: " << file.string() << "\n";
    for (const TAlternative& a : alts) {
        out << "\n" << a.title << "\n";
        std::vector<std::vector<std::string>> inputs;
        for (const TNamed& n : a.inputs) inputs.push_back({n.label, Utf8(n.shown)});
        out << " Forutsetninger\n";
        PrintTable(out, inputs, 1);
        if (a.status != 0) {
            out << " Feil: " << a.error << "\n";
            // Only this alternative is cut short; the other one and the comparison section are
            // still printed.
            continue;
        }
        std::vector<std::vector<std::string>> results;
        for (const TNamed& n : a.results) results.push_back({n.label, Utf8(n.shown)});
        out << " Nøkkeltall\n";
        PrintTable(out, results, 1);

        std::vector<std::vector<std::string>> summary{{"År", "Brutto", "Netto", "Nåverdi"}};
        for (const calc::TCourseRow& r : a.summary) {
            const std::string& code = FieldOf(r, 1);
            // Code A marks a year, whose number is in field 2, and S marks the sum. Rows with
            // another code keep their amounts but get no heading.
            std::vector<std::string> row{code == "A" ? FieldOf(r, 2) : code == "S" ? "Sum" : ""};
            for (int f : a.summaryFields) row.push_back(T0(FieldOf(r, f)));
            summary.push_back(std::move(row));
        }
        out << " Årssummer\n";
        PrintTable(out, summary, 1);

        // Label and date are the two left-aligned columns; the amounts follow from field 3. The
        // heading row gets its cells from the titles and the rows below from the number of keys,
        // which is why the two lists must match.
        std::vector<std::vector<std::string>> course{{"Beskrivelse", "Dato"}};
        for (const std::string& t : a.course.fieldTitles) course[0].push_back(t);
        for (const calc::TCourseRow& r : a.course.rows) {
            std::vector<std::string> row{Utf8(calc::CourseLabel(FieldOf(r, 1))), FieldOf(r, 2)};
            for (size_t i = 0; i < a.course.fieldKeys.size(); ++i)
                row.push_back(T0(FieldOf(r, static_cast<int>(i) + 3)));
            course.push_back(std::move(row));
        }
        out << " Forløp\n";
        PrintTable(out, course, 2);
    }
    out << "\nSammenligning leasing mot lån\n";
    if (!cmp.comparable) {
        std::string message = cmp.message;
        // The message may hold Windows line breaks, which are replaced by spaces to keep it on one
        // line. Every pass removes one break, so the loop ends.
        for (size_t p; (p = message.find("\r\n")) != std::string::npos;) message.replace(p, 2, " ");
        out << " " << message << "\n";
        return;
    }
    std::vector<std::vector<std::string>> table{{"År", "Finansiering"}};
    for (const char* t : kCompareTitles) table[0].push_back(t);
    for (const calc::TCourseRow& r : cmp.rows) {
        const std::string year = FieldOf(r, 1) == "A" ? FieldOf(r, 2) : "Total";
        // Each comparison row becomes two or three printed lines. Only the first carries the year,
        // so the group reads as one block.
        std::vector<std::string> leasing{year, "Leasing"}, laan{"", "Lån"}, diff{"", "Differanse"};
        for (int p = 0; p < 6; ++p) {
            leasing.push_back(T0(FieldOf(r, 3 + 2 * p)));
            laan.push_back(T0(FieldOf(r, 4 + 2 * p)));
            diff.push_back(T0(Difference(r, p)));
        }
        table.push_back(std::move(leasing));
        table.push_back(std::move(laan));
        // The difference is shown for the sum row only, not for single years; PrintJson follows
        // the same rule.
        if (FieldOf(r, 1) == "S") table.push_back(std::move(diff));
    }
    PrintTable(out, table, 2);
}

// ---- CSV -------------------------------------------------------------------------------------

std::string CsvField(const std::string& s) {
    // Fields are quoted only when they hold the separator, a quote or a line break. Quotes inside
    // are doubled, so a;b"c becomes "a;b""c". A message with line breaks can therefore stay
    // unchanged in CSV.
    if (s.find_first_of(";\"\r\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

void CsvLine(std::ostream& out, const std::vector<std::string>& fields) {
    for (size_t i = 0; i < fields.size(); ++i) out << (i ? ";" : "") << CsvField(fields[i]);
    out << "\n";
}

// The first field of every line names the record type, so one stream can carry records of
// different lengths. Values are the raw ones, without the formatting used in the text tables.
void PrintCsv(std::ostream& out, const std::vector<TAlternative>& alts, const TComparison& cmp) {
    for (const TAlternative& a : alts) {
        for (const TNamed& n : a.inputs) CsvLine(out, {"inndata", a.key, n.key, Utf8(n.raw)});
        if (a.status != 0) {
            // A failed alternative ends with this record in place of its results, sums and course.
            CsvLine(out, {"feil", a.key, std::to_string(a.status), a.error});
            continue;
        }
        for (const TNamed& n : a.results) CsvLine(out, {"nokkeltall", a.key, n.key, Utf8(n.raw)});
        for (const calc::TCourseRow& r : a.summary) {
            const std::string& code = FieldOf(r, 1);
            std::vector<std::string> line{"arssum", a.key,
                                          code == "A"   ? FieldOf(r, 2)
                                          : code == "S" ? "Sum"
                                                        : ""};
            for (int f : a.summaryFields) line.push_back(FieldOf(r, f));
            CsvLine(out, line);
        }
        for (const calc::TCourseRow& r : a.course.rows) {
            std::vector<std::string> line{"forlop", a.key, FieldOf(r, 1),
                                          Utf8(calc::CourseLabel(FieldOf(r, 1))), FieldOf(r, 2)};
            for (size_t i = 0; i < a.course.fieldKeys.size(); ++i)
                line.push_back(FieldOf(r, static_cast<int>(i) + 3));
            CsvLine(out, line);
        }
    }
    if (!cmp.comparable) {
        CsvLine(out, {"sammenligning", "feil", cmp.message});
        return;
    }
    for (const calc::TCourseRow& r : cmp.rows) {
        std::vector<std::string> line{"sammenligning", FieldOf(r, 1), FieldOf(r, 2)};
        // Fields 3 to 14 are the six leasing and loan pairs in their stored order. No difference
        // is written to CSV.
        for (int f = 3; f <= 14; ++f) line.push_back(FieldOf(r, f));
        CsvLine(out, line);
    }
}

// ---- JSON ------------------------------------------------------------------------------------

std::string JsonString(std::string_view s) {
    std::string q = "\"";
    // The byte must be unsigned: as a signed char, the bytes of a UTF-8 letter could be negative
    // and be taken for control characters below. As it is, they pass through unchanged.
    for (unsigned char c : s) {
        switch (c) {
            case '"': q += "\\\""; break;
            case '\\': q += "\\\\"; break;
            case '\n': q += "\\n"; break;
            case '\r': q += "\\r"; break;
            case '\t': q += "\\t"; break;
            default:
                if (c < 0x20) {
                    static const char* hex = "0123456789abcdef";
                    q += "\\u00";
                    q += hex[c >> 4];
                    q += hex[c & 15];
                } else {
                    q += static_cast<char>(c);
                }
        }
    }
    return q + "\"";
}

// A whole number of the engine or a page ("-1234"), a decimal with a comma ("6,697"), or null.
std::string JsonNumber(const std::string& raw) {
    // An empty or unparsable value becomes null, since JSON has no other way to show a missing
    // number in an unquoted place.
    if (raw.empty()) return "null";
    const auto v = text::TryCommaStrToFloat(raw);
    if (!v) return "null";
    if (raw.find(',') == std::string::npos) {
        const int whole = text::StrToIntDef(raw, 0);
        // The integer is used only if it prints back as the same text, with "-0" as the exception
        // that becomes 0. A whole number too large for int fails this test and keeps its own
        // digits below.
        if (std::to_string(whole) == raw || (raw == "-0")) return std::to_string(whole);
    }
    // The digits are kept as text and only the comma is changed, so 6,697 becomes 6.697 with no
    // rounding through a double.
    std::string s = raw;
    for (char& c : s)
        if (c == ',') c = '.';
    return s;
}

// Only an empty date becomes null here; an empty text stays an empty string, and numbers leave the
// empty case to JsonNumber.
std::string JsonValue(const TNamed& n) {
    switch (n.type) {
        case TType::Integer:
        case TType::Decimal: return JsonNumber(n.raw);
        case TType::Bool: return n.raw == "TRUE" ? "true" : "false";
        case TType::Date: return n.raw.empty() ? "null" : JsonString(n.raw);
        case TType::Text: return JsonString(Utf8(n.raw));
    }
    return "null";
}

// Writes the JSON by hand, with fixed keys. The file name comes first, so each later member can
// begin with its comma. Unlike the other formats, a failed alternative keeps all its sections, and
// a reader must look at status before using the figures.
void PrintJson(std::ostream& out, const fs::path& file, const std::vector<TAlternative>& alts,
               const TComparison& cmp) {
    out << "{\n  \"fil\": " << JsonString(file.string());
    for (const TAlternative& a : alts) {
        out << ",\n  " << JsonString(a.key) << ": {\n";
        out << "    \"status\": " << a.status << ",\n";
        out << "    \"feil\": " << (a.status ? JsonString(a.error) : "null") << ",\n";
        out << "    \"inndata\": {";
        for (size_t i = 0; i < a.inputs.size(); ++i)
            out << (i ? ", " : "") << JsonString(a.inputs[i].key) << ": " << JsonValue(a.inputs[i]);
        out << "},\n    \"nokkeltall\": {";
        for (size_t i = 0; i < a.results.size(); ++i)
            out << (i ? ", " : "") << JsonString(a.results[i].key) << ": "
                << JsonValue(a.results[i]);
        out << "},\n    \"arssummer\": [";
        for (size_t i = 0; i < a.summary.size(); ++i) {
            const calc::TCourseRow& r = a.summary[i];
            const std::string& code = FieldOf(r, 1);
            out << (i ? "," : "") << "\n      {\"aar\": "
                << JsonString(code == "A"   ? FieldOf(r, 2)
                              : code == "S" ? "Sum"
                                            : "")
                << ", \"brutto\": " << JsonNumber(FieldOf(r, a.summaryFields[0]))
                << ", \"netto\": " << JsonNumber(FieldOf(r, a.summaryFields[1]))
                << ", \"naaverdi\": " << JsonNumber(FieldOf(r, a.summaryFields[2])) << "}";
        }
        // An empty list closes on the same line as [], while a filled one puts the bracket on a
        // line of its own.
        out << (a.summary.empty() ? "" : "\n    ") << "],\n    \"forlop\": [";
        for (size_t i = 0; i < a.course.rows.size(); ++i) {
            const calc::TCourseRow& r = a.course.rows[i];
            out << (i ? "," : "") << "\n      {\"kode\": " << JsonString(FieldOf(r, 1))
                << ", \"beskrivelse\": " << JsonString(Utf8(calc::CourseLabel(FieldOf(r, 1))))
                << ", \"dato\": " << JsonString(FieldOf(r, 2));
            for (size_t f = 0; f < a.course.fieldKeys.size(); ++f)
                out << ", " << JsonString(a.course.fieldKeys[f]) << ": "
                    << JsonNumber(FieldOf(r, static_cast<int>(f) + 3));
            out << "}";
        }
        out << (a.course.rows.empty() ? "" : "\n    ") << "]\n  }";
    }
    out << ",\n  \"sammenligning\": {\n    \"kanSammenlignes\": "
        << (cmp.comparable ? "true" : "false")
        << ",\n    \"melding\": " << (cmp.comparable ? "null" : JsonString(cmp.message))
        << ",\n    \"rader\": [";
    for (size_t i = 0; i < cmp.rows.size(); ++i) {
        const calc::TCourseRow& r = cmp.rows[i];
        out << (i ? "," : "") << "\n      {\"kode\": " << JsonString(FieldOf(r, 1))
            << ", \"aar\": " << JsonString(FieldOf(r, 2));
        // The differanse object exists only in the sum row, so readers of the yearly rows must not
        // expect it.
        const bool sum = FieldOf(r, 1) == "S";
        for (const char* side : {"leasing", "laan", "differanse"}) {
            if (std::string_view(side) == "differanse" && !sum) continue;
            out << ", " << JsonString(side) << ": {";
            for (int p = 0; p < 6; ++p) {
                const std::string value = std::string_view(side) == "leasing"
                                              ? FieldOf(r, 3 + 2 * p)
                                          : std::string_view(side) == "laan" ? FieldOf(r, 4 + 2 * p)
                                                                             : Difference(r, p);
                out << (p ? ", " : "") << JsonString(kCompareKeys[p]) << ": " << JsonNumber(value);
            }
            out << "}";
        }
        out << "}";
    }
    out << (cmp.rows.empty() ? "" : "\n    ") << "]\n  }\n}\n";
}

// ---- the command -----------------------------------------------------------------------------

int Usage(std::ostream& err, const std::string& message) {
    return UsageError(err, message, "calc");
}

#ifdef KORVANT_CHART
// The comparison as the calculations page draws it; nothing is written when the two
// alternatives cannot be compared.
bool WriteChart(const fs::path& chart, const TComparison& cmp, std::ostream& err) {
    if (!cmp.comparable) {
        // The reason goes into a one-line error message, so line breaks are replaced by spaces as
        // in PrintText.
        std::string reason = cmp.message;
        for (size_t p; (p = reason.find("\r\n")) != std::string::npos;) reason.replace(p, 2, " ");
        err << "korvant-cli: diagrammet er ikke skrevet: " << reason << "\n";
        return false;
    }
    QString error;
    // The path is decoded with Qt's rule for file names, because Qt takes a QString while the path
    // holds the system's bytes. A failure is reported with Qt's own error text and returned as
    // false, without an exception.
    if (!ui::WriteCompareChart(ui::CompareChartData(cmp.rows),
                               QFile::decodeName(chart.string().c_str()), QSize(900, 560),
                               &error)) {
        err << "korvant-cli: kan ikke skrive diagrammet «" << chart.string()
            << "»: " << error.toStdString() << "\n";
        return false;
    }
    return true;
}
#endif

}  // namespace

// Checks all arguments before any file is opened, then reads, prints and optionally draws. Figures
// go to out and complaints to err, so redirected output stays free of error messages.
int CalcCommand(const std::vector<std::string>& a, std::ostream& out, std::ostream& err) {
    std::string format = "text";
    std::optional<fs::path> file, chart;
    // Element 0 is skipped. Arguments are handled from left to right, so --help wins over anything
    // after it, but a faulty argument before it is reported first.
    for (size_t i = 1; i < a.size(); ++i) {
        if (a[i] == "--help" || a[i] == "-h") {
            out << kCalcHelp;
            return 0;
        }
        if (a[i] == "--format") {
            // The option takes the next argument whatever it looks like, so "--format --help" is
            // refused as an unknown format. If the option is repeated, the last value counts.
            if (++i >= a.size()) return Usage(err, "--format mangler text, csv eller json");
            format = a[i];
            if (format != "text" && format != "csv" && format != "json")
                return Usage(err, "--format tar text, csv eller json");
        } else if (a[i] == "--chart") {
#ifdef KORVANT_CHART
            if (++i >= a.size() || a[i].empty()) return Usage(err, "--chart mangler filnavn");
            chart = fs::path(a[i]);
#else
            // The option is recognised in this build too, so the user learns why it cannot be used
            // instead of being told that it is unknown.
            err << "korvant-cli: --chart er ikke tilgjengelig: denne korvant-cli er bygd uten "
                   "Qt-grafikk\n";
            return 2;
#endif
        } else if (!a[i].empty() && a[i][0] == '-') {
            // Anything starting with a dash is taken as an option, so a file with such a name must
            // be given with a folder, such as ./-a.ls.
            return Usage(err, "ukjent valg «" + a[i] + "»");
        } else if (file) {
            return Usage(err, "calc leser én beregningsfil");
        } else {
            file = fs::path(a[i]);
        }
    }
    if (!file) return Usage(err, "calc mangler beregningsfil");
#ifdef KORVANT_CHART
    // The calculation file is only read: a chart named like it would replace it.
    std::error_code same;
    // Compares the files themselves, so another spelling of the path or a link is also caught. The
    // chart often does not exist yet; the overload with an error code then returns false instead
    // of throwing.
    if (chart && fs::equivalent(*chart, *file, same))
        return Usage(err, "--chart kan ikke skrive over beregningsfilen");
    // Made before the calculation objects, so that they live under the application object.
    if (chart) EnsureWidgetApplication();
#endif

    // Declared outside the try block and before the model, so the copy lasts as long as the model
    // that was opened from it and is destroyed after it.
    std::unique_ptr<TPrivateCopy> copy;
    try {
        copy = std::make_unique<TPrivateCopy>(*file);
    } catch (const platform::EFileError& e) {
        err << "korvant-cli: kan ikke lese beregningsfilen «" << file->string()
            << "»: " << e.Reason() << "\n";
        return 1;
    }
    ui::TCalcFileModel model;
    try {
        // The model gets the path of the copy, while the error message names the file that the
        // user gave.
        model.Open(copy->Path());
    } catch (const std::exception& e) {
        err << "korvant-cli: kan ikke åpne beregningsfilen «" << file->string() << "»: " << e.what()
            << "\n";
        return 1;
    }
    // The order matters: it is the order of printing, and alts[0] and alts[1] are checked below.
    const std::vector<TAlternative> alts = {ReadLeasing(model), ReadLaan(model)};
    const TComparison cmp = ReadComparison(model.Manager());
    if (format == "json")
        PrintJson(out, *file, alts, cmp);
    else if (format == "csv")
        PrintCsv(out, alts, cmp);
    else
        PrintText(out, *file, alts, cmp);
    // An error in the calculation does not stop the output; it only makes the exit code 1, so
    // scripts can notice it while the inputs and messages are still printed.
    bool ok = alts[0].status == 0 && alts[1].status == 0 && cmp.comparable;
#ifdef KORVANT_CHART
    // Runs after the figures are printed, so a chart that fails changes the exit code but loses no
    // output.
    if (chart && !WriteChart(*chart, cmp, err)) ok = false;
#endif
    return ok ? 0 : 1;
}

}  // namespace korvant::cli
