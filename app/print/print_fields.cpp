/*
 * Answers the merge engine's questions while a template is filled in. Attach connects the engine
 * to GetField for single values and to MergeStream for whole tables. GetField asks the calculation
 * manager first, then handles today's date, then splits the name at its first dot and reads the
 * section that the prefix selects, with CalcKey and CustomerKey adding derived values. Nothing is
 * cached, so an answer reflects the sections and the manager at the time of the call.
 */
#include "app/print/print_fields.h"

#include "app/calc/course_rows.h"
#include "app/persist/ini_db.h"
#include "controls/dates.h"
#include "platform/cp1252.h"
#include "text/cp1252_case.h"
#include "text/numbers.h"

namespace korvant::print {

namespace {

bool Same(std::string_view a, std::string_view b) { return text::SameTextCp1252(a, b); }

// Field numbers start at 1, so field 4 is row[3]; 0 must not be passed. A row too short for the
// field, or text that is not a number, counts as 0.
std::int64_t Amount(const calc::TCourseRow& row, std::size_t field) {
    if (row.size() < field) return 0;
    return text::StrToIntDef(row[field - 1], 0);
}

// Sums one amount field of the full course over the rows with these codes.
std::int64_t SumRows(calc::TCalc& c, std::initializer_list<std::string_view> codes,
                     std::size_t field) {
    std::int64_t sum = 0;
    for (const calc::TCourseRow& row : calc::SplitCourseRows(c.CourseText(99))) {
        // The code is read from row[0], which an empty row does not have.
        if (row.empty()) continue;
        for (std::string_view code : codes)
            if (Same(row[0], code)) sum += Amount(row, field);
    }
    return sum;
}

// With a credit of 100000 and 112000 paid, the cost is 12000. It turns negative when less is paid
// than was lent.
TCreditCost Cost(std::int64_t credit, std::int64_t paid) { return {credit, paid - credit, paid}; }

}  // namespace

TCreditCost LeasingCreditCost(calc::TCalcManager& manager) {
    calc::TLeasingCalc& ls = manager.Leasing;
    const std::int64_t belop = ls.Leasingbelop();
    // After a calculation error all three figures are zero.
    if (ls.ErrorCode() != 0) return {};
    // Leasing rows: field 4 is paid excl. VAT, the measure of the leasing amount.
    const std::int64_t paid = SumRows(ls, {"T", "G"}, 4) + ls.Sluttsaldo();
    // Leasing amount 200000, advance 20000, rows 190000 and closing balance 10000 give a credit of
    // 180000, 200000 paid and a cost of 20000.
    return Cost(belop - ls.Forskudd(), paid);
}

TCreditCost LaanCreditCost(calc::TCalcManager& manager) {
    calc::TLaanCalc& ln = manager.Laan;
    // Loan rows: field 3 is what is paid; a loan carries no VAT.
    const std::int64_t paid = SumRows(ln, {"T", "G", "IN"}, 3);
    // The error code is read after the course has been produced, so a sum from a failed
    // calculation is thrown away.
    if (ln.ErrorCode() != 0) return {};
    return Cost(ln.Belop(), paid);
}

// The parts are not normalised: 0 years and 14 months gives "14 mnd". Whole years keep their
// trailing space, and two zeros give an empty string.
std::string DurationText(std::int32_t years, std::int32_t months) {
    std::string s;
    if (years > 0) s += std::to_string(years) + " år "_cp1252;
    if (months > 0) s += std::to_string(months) + " mnd";
    return s;
}

std::string TermName(std::int32_t months) {
    switch (months) {
        case 1: return "Måned"_cp1252;
        case 2: return "Annenhv";
        // Three months are a quarter, four a third of the year.
        case 3: return "Kvartal";
        case 4: return "Tertial";
        case 6: return "Halvår"_cp1252;
        case 12: return "År"_cp1252;
        default: return {};
    }
}

persist::TIniSectionDb* TPrintFields::Section(std::string_view name) {
    // An unset callback gives null, which the callers treat as a section without values.
    return sources_.SectionOf ? sources_.SectionOf(name) : nullptr;
}

std::optional<report::TMergeValue> TPrintFields::GetField(std::string_view name) {
    if (sources_.Manager) {
        if (auto v = sources_.Manager->ReportValue(name)) {
            // The manager's 32-bit integers are widened to the integer type of the merge value;
            // anything else is expected to be a double.
            if (const auto* i = std::get_if<std::int32_t>(&*v)) return std::int64_t{*i};
            return std::get<double>(*v);
        }
    }
    // Has to come before the dot test, which rejects names without a prefix.
    if (Same(name, "Idag")) return calc::EngineDate(controls::TodayPacked());
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    // Only the first dot splits, so "o.a.b" asks the section for key "a.b".
    const std::string_view prefix = name.substr(0, dot);
    const std::string_view key = name.substr(dot + 1);
    // A missing section gives an empty string, so the field prints blank. That differs from
    // nullopt, which says the name is unknown.
    const auto read = [](persist::TIniSectionDb* s, std::string_view k) {
        return s ? s->ReadValue(k) : std::string();
    };
    if (Same(prefix, "ls")) return CalcKey("Leasing", key, true);
    if (Same(prefix, "ln")) return CalcKey("Laan", key, false);
    if (Same(prefix, "k")) return CustomerKey(key);
    if (Same(prefix, "k2")) return read(Section("Kunde2"), key);
    if (Same(prefix, "se")) return read(Section("Selger"), key);
    if (Same(prefix, "o")) return read(Section("Objekt"), key);
    if (Same(prefix, "sb"))
        return read(sources_.CaseHandler ? sources_.CaseHandler() : nullptr, key);
    return std::nullopt;
}

// Derived keys are tested first and hide a stored key of the same name; any other key is read from
// the section unchanged.
std::optional<report::TMergeValue> TPrintFields::CalcKey(std::string_view sectionName,
                                                         std::string_view key, bool leasing) {
    persist::TIniSectionDb* s = Section(sectionName);
    const auto value = [s](std::string_view k) { return s ? s->ReadValue(k) : std::string(); };
    const auto boolean = [s](std::string_view k) { return s && s->ReadBool(k); };
    const auto integer = [s](std::string_view k) { return s ? s->ReadInt(k) : 0; };
    if (Same(key, "InklMva")) return std::string(boolean("MvaBelagt") ? "inkl mva" : "");
    if (Same(key, "ExMva")) return std::string(boolean("MvaBelagt") ? "eks mva" : "");
    if (Same(key, "inklimpavg"))
        return std::string(integer("ImportAvgift") != 0 ? "inkl importavgift" : "");
    // "1" needs both an amount and its flag: EtablGb 5000 with LaanEtablGb off gives "0".
    if (Same(key, "erInklEtablGb"))
        return std::string(integer("EtablGb") != 0 && boolean("LaanEtablGb") ? "1" : "0");
    if (Same(key, "erInklImpAvg"))
        return std::string(integer("ImportAvgift") != 0 && boolean("LaanImpAvg") ? "1" : "0");
    if (Same(key, "Varighet")) return DurationText(integer("VarighetY"), integer("VarighetM"));
    if (Same(key, "Videreleie"))
        return DurationText(integer("VidereleieY"), integer("VidereleieM"));
    if (Same(key, "Termin")) return TermName(integer("Termin"));
    // Without a manager these two keys fall through to the stored value. With one, the course is
    // summed again for each request.
    if (sources_.Manager && (Same(key, "Kredittkostnad") || Same(key, "TotaltBelop"))) {
        const TCreditCost c =
            leasing ? LeasingCreditCost(*sources_.Manager) : LaanCreditCost(*sources_.Manager);
        return Same(key, "Kredittkostnad") ? c.CreditCost : c.TotalAmount;
    }
    return value(key);
}

std::string TPrintFields::CustomerKey(std::string_view key) {
    persist::TIniSectionDb* s = Section("Kunde");
    if (!s) return {};
    // Any other customer type, an empty one included, is treated as a company.
    const bool privat = Same(s->ReadValue("Kundetype"), "Privatkunde");
    // A company gets two lines, its name and the contact's, split by a CR that stays even when one
    // of them is empty.
    if (Same(key, "Navn"))
        return privat ? s->ReadValue("Navn")
                      : s->ReadValue("FirmaNavn") + "\r" + s->ReadValue("Navn");
    if (Same(key, "ID")) return s->ReadValue(privat ? "Fodselsnr" : "Orgnr");
    return s->ReadValue(key);
}

void TPrintFields::MergeStream(std::string_view name, report::TStream& stream) {
    if (!sources_.Manager) return;
    std::string rtf;
    if (Same(name, "LeasingRapport"))
        sources_.Manager->Leasing.WriteCourseReport(rtf);
    else if (Same(name, "LaanRapport"))
        sources_.Manager->Laan.WriteCourseReport(rtf);
    else if (Same(name, "vsRapport"))
        sources_.Manager->WriteCompareReport(rtf);
    // An unknown name leaves the text empty, and then nothing is written to the stream.
    if (!rtf.empty()) stream.WriteText(rtf);
}

void TPrintFields::Attach(report::TRtfExtended& engine) {
    engine.StrictFields = true;
    // Both handlers capture this object's address, so moving or copying the object does not
    // redirect the engine to the new one.
    engine.OnGetField = [this](std::string_view name) { return GetField(name); };
    engine.OnMergeRtfStream = [this](std::string_view name, report::TStream& stream) {
        MergeStream(name, stream);
    };
}

}  // namespace korvant::print
