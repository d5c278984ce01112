// Loan and leasing simulations with their course of events, run through the simulation core.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/course/rules.h"
#include "engine/course/simlaan.h"
#include "engine/finansiering.h"
#include "leasing.h"

namespace korvant::engine {
namespace {

using TInputList = std::vector<std::pair<std::string, std::string>>;

// The inputs of a monthly calculation: start, length, the rate as typed (decimal comma), fees;
// `extra` adds or replaces inputs.
TInputs MonthlyInputs(TPackedDate start, int months, std::string_view rate, std::int32_t termFee,
                      std::int32_t establishmentFee, const TInputList& extra) {
    // The length is split into whole years and remaining months, so 42 months become 3 and 6.
    TInputs in;
    std::string typedRate(rate);
    // Only the rate argument is converted, so callers may write "5.25". Values passed in `extra`
    // go through untouched and must already use a decimal comma.
    std::replace(typedRate.begin(), typedRate.end(), '.', ',');
    const TInputList base = {
        {"RNTSATS", typedRate},
        {"TERMLEN", "30"},
        {"DATO", FormatDate(start, "DD.MM.YYYY")},
        {"LOPETIDY", std::to_string(months / 12)},
        {"LOPETIDM", std::to_string(months % 12)},
        {"PROVISJON", std::to_string(termFee)},
        {"ETBLGBYR", std::to_string(establishmentFee)},
    };
    // The base list has to come first: a later Update of the same name replaces the earlier value,
    // which is how `extra` wins. The loop runs over pointers to avoid copying the two lists.
    for (const TInputList* list : {&base, &extra})
        for (const auto& [name, value] : *list) in.Update(name, value);
    return in;
}

// A monthly annuity loan, set up by the loan calculation's own recipe.
void SetUpLoan(TSimLaan& sim, TPackedDate start, int months, std::int32_t amount,
               std::string_view rate, std::int32_t termFee = 0, std::int32_t establishmentFee = 0,
               TInputList extra = {}) {
    // Put in front of the caller's inputs, so a caller that gives the same name still has the last
    // word. `extra` is taken by value, so the caller's list is not changed.
    extra.insert(extra.begin(), {{"LNTYPE", "Annuitet"}, {"LBELOP", std::to_string(amount)}});
    SetUpLoanSimulation(sim, MonthlyInputs(start, months, rate, termFee, establishmentFee, extra));
}

// A monthly lease paid in advance, set up by the leasing calculation's own recipe; `amount` is
// the leasing amount (the price, without VAT charged).
void SetUpLease(TSimLeasing& sim, TPackedDate start, int months, std::int32_t amount,
                std::int32_t advance, std::string_view rate, std::int32_t termFee = 0,
                std::int32_t establishmentFee = 0, TInputList extra = {}) {
    // In front for the same reason as in SetUpLoan: the caller's own inputs are applied after
    // these and replace them.
    extra.insert(extra.begin(),
                 {{"INVESTERING", std::to_string(amount)}, {"FORSKUDD", std::to_string(advance)}});
    SetUpLeasingSimulation(sim,
                           MonthlyInputs(start, months, rate, termFee, establishmentFee, extra));
}

// One event taken out of its year bucket, with its code looked up, so a test can address the
// course by plain position.
struct Flat {
    // Empty for the computed kinds, which have no code; use `kind` to find those.
    std::string code;
    THendelseKind kind;
    TPackedDate date;
    // Points into the course and does not own the event. It is good only as long as the simulation
    // lives and its course is not rebuilt.
    const THendelse* event;
};

// Flattens the buckets in year order, keeping the order inside each year. Position 0 is thus the
// first event of the whole course.
std::vector<Flat> Events(const TForlop& course) {
    std::vector<Flat> all;
    for (const TAar& y : course.Years())
        for (const THendelse& e : y.Events())
            all.push_back({std::string(HendelseCode(e.Kind)), e.Kind, e.Date, &e});
    return all;
}

// The computed values of one kind, one after the other along the years; front() is the entry of
// the earliest year that has one.
std::vector<std::int32_t> Values(const TForlop& course, THendelseKind kind) {
    std::vector<std::int32_t> values;
    for (const Flat& f : Events(course))
        if (f.kind == kind) values.push_back(f.event->Value);
    return values;
}

// ASSERT_EQ needs a function returning void. When it fails it marks the test as failed but returns
// only from this helper, so the calling test goes on.
void RunSim(TSimulering& sim) {
    sim.EnsureRun();
    ASSERT_EQ(sim.Status, 0);
}

TEST(CourseSim, LoanStartEventsThenOneTermPerMonth) {
    TSimLaan sim;
    const TPackedDate start = MakeDate(15, 1, 2024);
    // The investment is above the loan on purpose: the payout must follow the loan amount and the
    // purchase the investment.
    SetUpLoan(sim, start, 12, 100000, "12", 50, 2500, {{"INVESTERING", "125000"}});
    RunSim(sim);
    const auto events = Events(sim.Course());
    // Three start events and twelve terms; the computed entries come on top, hence a lower bound.
    ASSERT_GE(events.size(), 15u);
    EXPECT_EQ(events[0].code, "U");
    EXPECT_EQ(events[1].code, "KJ");
    EXPECT_EQ(events[2].code, "G");
    // All three share the start date, so their order is purely the order in which the simulation
    // adds them.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(events[static_cast<std::size_t>(i)].date, start);
    // Seen from the borrower: the loan paid out is money received and negative, while the purchase
    // and the fee are money paid and positive.
    EXPECT_EQ(events[0].event->Amount, -100000);
    EXPECT_EQ(events[1].event->Amount, 125000);
    EXPECT_EQ(events[2].event->Amount, 2500);
    EXPECT_EQ(sim.StartDate, start);

    std::int64_t principal = 0;
    int terms = 0;
    for (const Flat& f : events) {
        if (f.kind != THendelseKind::Termin) continue;
        ++terms;
        // A loan is paid in arrears: the first term is one month after the start, 15 February
        // 2024, and the twelfth is 15 January 2025. A lease has its first term on the start date
        // itself.
        EXPECT_EQ(f.date, AddMonths(start, terms));
        const THendelse& t = *f.event;
        // The parts are whole numbers that must add up exactly to the term, so any rounding has to
        // be absorbed within the term.
        EXPECT_EQ(t.Amount, t.Principal + t.Interest + t.Fees);
        EXPECT_EQ(t.Fees, 50);
        EXPECT_EQ(t.VatMode, TVatMode::None);
        EXPECT_GT(t.Interest, 0);
        principal += t.Principal;
    }
    EXPECT_EQ(terms, 12);
    // Each term's principal is a whole number, so the twelve may miss the loan amount slightly; 2
    // is the slack allowed.
    EXPECT_LE(std::llabs(principal - 100000), 2);
    // The loan's interest and fees are deducted yearly, the registration fee excepted.
    const TCourseSums first = sim.Course().YearSums(0);
    // The first entry is that of 2024. The 1 690 comes off interest and fees before 28 % is taken,
    // and the result is rounded once, at the end.
    EXPECT_EQ(Values(sim.Course(), THendelseKind::SkattKostnad).front(),
              RoundKr64(28.0 * static_cast<double>(first.Interest + first.Fees - 1690) / 100.0));
}

TEST(CourseSim, LoanWithImportDuty) {
    TSimLaan sim;
    SetUpLoan(sim, MakeDate(1, 3, 2024), 24, 100000, "6", 0, 0,
              {{"INVESTERING", "150000"}, {"IMPORTAVGIFT", "20000"}, {"MVABELAGT", "TRUE"}});
    RunSim(sim);
    const auto events = Events(sim.Course());
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events[0].code, "U");
    // With import duty the purchase appears as IM instead of KJ, and the duty gets an event of its
    // own right after it.
    EXPECT_EQ(events[1].code, "IM");
    EXPECT_EQ(events[1].event->VatMode, TVatMode::InclVat);
    EXPECT_EQ(events[2].code, "IA");
    EXPECT_EQ(events[2].event->Amount, 20000);
    EXPECT_EQ(events[3].code, "G");
    // The establishment fee event is there even when the fee is 0, so positions after it do not
    // shift.
    EXPECT_EQ(events[3].event->Amount, 0);
    // Not registered for VAT: no settlement.
    EXPECT_TRUE(Values(sim.Course(), THendelseKind::MvaOppgjor).empty());
}

TEST(CourseSim, LoanDepreciationAndGainOnSale) {
    TSimLaan sim;
    SetUpLoan(sim, MakeDate(15, 1, 2024), 12, 50000, "5", 0, 0,
              {{"INVESTERING", "100000"},
               {"AVSKRSATS", "20"},
               {"SALGSPRIS", "90000"},
               {"SALGSDATO", "15.06.2025"}});
    RunSim(sim);
    // Only 2024 ends before the sale: 20 000 written off, 80 000 left.
    EXPECT_EQ(sim.DepreciationBasis, 100000);
    // 100 000 less 20 % is 80 000. The sale is measured against this, so the depreciation must be
    // done before the gain is worked out.
    EXPECT_EQ(sim.RemainingTaxValue, 80000);
    EXPECT_EQ(Values(sim.Course(), THendelseKind::SkattAvskrivning),
              (std::vector<std::int32_t>{5600}));
    // A gain of 10 000 at 28 % in four parts from the sale year on.
    EXPECT_EQ(Values(sim.Course(), THendelseKind::SkattSalg),
              (std::vector<std::int32_t>{-700, -700, -700, -700}));
    const auto& years = sim.Course().Years();
    // The last term falls in January 2025, but the gain spread from the sale year adds buckets up
    // to 2028.
    ASSERT_EQ(years.Count(), 5);
    EXPECT_EQ(years.Last().Year(), 2028);
    const THendelse* sale = nullptr;
    for (const Flat& f : Events(sim.Course()))
        if (f.kind == THendelseKind::Salg) sale = f.event;
    ASSERT_NE(sale, nullptr);
    EXPECT_EQ(sale->Date, MakeDate(15, 6, 2025));
    EXPECT_EQ(sale->Amount, -90000);
}

TEST(CourseSim, YearsWithoutEventsHaveNoLine) {
    TSimLaan sim;
    SetUpLoan(sim, MakeDate(1, 6, 2024), 6, 30000, "7", 0, 0,
              {{"INVESTERING", "30000"}, {"SALGSPRIS", "10000"}, {"SALGSDATO", "01.09.2027"}});
    RunSim(sim);
    // Nothing depreciated, so the whole sale price is a gain taxed over four years; 2025 and
    // 2026 have no events at all.
    std::vector<int> years;
    for (const TAar& y : sim.Course().Years()) years.push_back(y.Year());
    EXPECT_EQ(years, (std::vector<int>{2024, 2027, 2028, 2029, 2030}));
    std::vector<char> text(4096);
    // Count 0 leaves the event lines out, so only year lines and the sum line are searched.
    sim.WriteCourse(0, text.data(), text.size());
    // Built from the bare pointer, so it ends at the terminating zero that WriteCourse puts after
    // the text.
    const std::string course(text.data());
    EXPECT_EQ(course.find("A;2025;"), std::string::npos);
    EXPECT_NE(course.find("A;2027;"), std::string::npos);
    // The sum line carries the last year, here 2030. Requiring the carriage return before the S
    // makes sure it starts a line of its own.
    EXPECT_NE(course.find("\rS;2030;"), std::string::npos);
}

TEST(CourseSim, LeaseStartsWithAdvanceFeeAndFirstTerm) {
    TSimLeasing sim;
    const TPackedDate start = MakeDate(15, 1, 2024);
    // 36 months from January give exactly twelve terms in each of three years, which keeps the
    // yearly shares even.
    SetUpLease(sim, start, 36, 300000, 30000, "6", 75, 3000, {{"MVAPLIKTIG", "TRUE"}});
    RunSim(sim);
    const auto events = Events(sim.Course());
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0].code, "F");
    EXPECT_EQ(events[0].event->Amount, 30000);
    EXPECT_EQ(events[1].code, "G");
    EXPECT_EQ(events[1].event->Amount, 3000);
    EXPECT_EQ(events[2].code, "T");
    // Advance, fee and first term all fall on the start date, so their order is again the order of
    // adding.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(events[static_cast<std::size_t>(i)].date, start);
    int terms = 0;
    TPackedDate last = 0;
    for (const Flat& f : events) {
        if (f.kind != THendelseKind::Termin) continue;
        ++terms;
        last = f.date;
        EXPECT_EQ(f.event->VatMode, TVatMode::ExclVat);
        EXPECT_EQ(f.event->Fees, 75);
    }
    EXPECT_EQ(terms, 36);
    // With payment in advance the last term comes one month before the agreement ends: 35 months
    // after the start, where the end is 36 months after it.
    EXPECT_EQ(last, MakeDate(15, 12, 2026));
    EXPECT_EQ(sim.AgreementEnd, MakeDate(15, 1, 2027));
    // Registered for VAT: the yearly settlement is the VAT of the year's payments.
    const TCourseSums y0 = sim.Course().YearSums(0);
    // The settlement must equal the difference between the year's sums with and without VAT, so it
    // covers advance, fee and terms together.
    EXPECT_EQ(Values(sim.Course(), THendelseKind::MvaOppgjor).front(), y0.SumIncl - y0.SumExcl);
    EXPECT_GT(y0.SumIncl - y0.SumExcl, 0);
    // The advance is spread by the terms: 12 of 36 in 2024.
    EXPECT_EQ(Values(sim.Course(), THendelseKind::SkattForskudd),
              (std::vector<std::int32_t>{2800, 2800, 2800}));
}

TEST(CourseSim, LeaseContinuedRentPurchaseAndSale) {
    TSimLeasing sim;
    const TPackedDate start = MakeDate(1, 4, 2024);
    SetUpLease(sim, start, 24, 200000, 0, "5", 100, 0,
               {{"KJOPSPRIS", "40000"},
                {"AVSKRSATS", "20"},
                {"SALGSPRIS", "45000"},
                {"SALGSDATO", "01.10.2029"}});
    // The rent of the continued lease as a round figure of its own (the recipe would take the
    // plain payment).
    sim.ContinuedRentMonths = 24;
    // Both fields are set between SetUpLease, which fills the simulation, and RunSim, which uses
    // them; moving either past RunSim would leave the recipe's own values in the course.
    sim.ContinuedRentAmount = 9000;
    RunSim(sim);
    std::vector<TPackedDate> rent;
    const THendelse* purchase = nullptr;
    for (const Flat& f : Events(sim.Course())) {
        if (f.kind == THendelseKind::VidereLeie) rent.push_back(f.date);
        if (f.kind == THendelseKind::Kjop) purchase = f.event;
    }
    // The continued rent is paid once a year in advance, so 24 months give two payments, the first
    // on the day the 24-month lease ends.
    EXPECT_EQ(rent, (std::vector<TPackedDate>{MakeDate(1, 4, 2026), MakeDate(1, 4, 2027)}));
    ASSERT_NE(purchase, nullptr);
    // The purchase waits until the continued lease is over: 24 + 24 months after 1 April 2024.
    EXPECT_EQ(purchase->Date, MakeDate(1, 4, 2028));
    EXPECT_EQ(purchase->Amount, 40000);
    // 2028: 8 000 written off; the rest 32 000 is over the limit, 2029 ends after the sale date.
    EXPECT_EQ(Values(sim.Course(), THendelseKind::SkattAvskrivning),
              (std::vector<std::int32_t>{2240}));
    // What is left of the 40 000 purchase price after one year at 20 %. The sale price of 45 000
    // less this is the gain of 13 000.
    EXPECT_EQ(sim.RemainingTaxValue, 32000);
    // Gain 13 000 at 28 % = 3 640, in four parts.
    EXPECT_EQ(Values(sim.Course(), THendelseKind::SkattSalg),
              (std::vector<std::int32_t>{-910, -910, -910, -910}));
}

// The course text split into lines of fields; amounts read back as numbers (empty = 0).
struct TextLine {
    std::vector<std::string> fields;
    // Fields are numbered from 1, so Num(3) reads fields[2]. A field number beyond the line makes
    // at() throw, and text that does not start with a number makes stoll throw.
    std::int64_t Num(std::size_t field) const {
        const std::string& f = fields.at(field - 1);
        return f.empty() ? 0 : std::stoll(f);
    }
};

// Every line ends in a carriage return and its fields are separated by semicolons, with empty
// fields kept: "S;2030;;7" gives four fields, the third empty. Each line is checked to have the
// expected number of fields.
std::vector<TextLine> ParseCourse(const std::string& text, std::size_t fieldCount) {
    std::vector<TextLine> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t cr = text.find('\r', start);
        EXPECT_NE(cr, std::string::npos) << "unterminated line";
        // Without a line end there is no next start position, so parsing has to stop here. The
        // check above has already recorded the failure.
        if (cr == std::string::npos) break;
        TextLine line;
        std::size_t pos = start;
        while (true) {
            const std::size_t semi = text.find(';', pos);
            // The search runs to the end of the whole text, so a semicolon found past the line end
            // belongs to a later line. What remains up to the carriage return is then the last
            // field.
            if (semi == std::string::npos || semi > cr) {
                line.fields.push_back(text.substr(pos, cr - pos));
                break;
            }
            line.fields.push_back(text.substr(pos, semi - pos));
            pos = semi + 1;
        }
        EXPECT_EQ(line.fields.size(), fieldCount) << text.substr(start, cr - start);
        lines.push_back(std::move(line));
        start = cr + 1;
    }
    return lines;
}

// The six sums as the calculation reports them, and the sale's tax value (kind 14), which the
// text shows together with depreciation while SUMSKATTEFF leaves it out.
struct ReportedSums {
    // SumsOf and CheckThroughExports fill these by position. All seven have the same type, so a
    // changed order would compile and compare the wrong sums.
    std::int64_t tot, totExMva, skattEff, mva, netto, nettoNv, saleTax;
    int years;
};

// Reads the sums straight from the simulation. Leasing simulations pass through here too, by their
// TSimLaan base.
ReportedSums SumsOf(const TSimLaan& sim) {
    return {sim.CourseSum(TCourseSum::Tot),
            sim.CourseSum(TCourseSum::TotExMva),
            sim.CourseSum(TCourseSum::SkattEff),
            sim.CourseSum(TCourseSum::Mva),
            sim.CourseSum(TCourseSum::Netto),
            sim.CourseSum(TCourseSum::NettoNv),
            sim.Course().Totals().Value(THendelseKind::SkattSalg),
            sim.Course().YearCount()};
}

// Event lines add up to their year line, year lines to the sum line, and the sum line
// equals the sums the calculation reports.
void CheckConsistency(const std::string& text, bool leasing, const ReportedSums& sums) {
    // Leasing has one tax column more than a loan. From the right the layouts agree: present value
    // in field n, net in n - 1, VAT in n - 2; the tax columns run from 5 up to n - 3.
    const std::size_t n = leasing ? 10 : 9;
    const auto lines = ParseCourse(text, n);
    ASSERT_GE(lines.size(), 2u);
    // One element more than there are fields, so both can be indexed by the field numbers that Num
    // uses. `events` gathers the current year only, `years` the whole course.
    std::vector<std::int64_t> events(n + 1, 0), years(n + 1, 0);
    int yearLines = 0, eventLines = 0;
    std::string lastYear;
    for (const TextLine& line : lines) {
        const std::string& tag = line.fields[0];
        if (tag == "A") {
            ++yearLines;
            // Names the year in any failure reported while this year line is checked.
            SCOPED_TRACE("year " + line.fields[1]);
            // Events carry amounts in fields 3 and 4 only.
            EXPECT_EQ(events[3], line.Num(3));
            EXPECT_EQ(events[4], line.Num(4));
            // Net = paid including VAT less every VAT and tax value.
            std::int64_t values = 0;
            for (std::size_t f = 5; f <= n - 2; ++f) values += line.Num(f);
            EXPECT_EQ(line.Num(n - 1), line.Num(3) - values);
            for (std::size_t f = 3; f <= n; ++f) years[f] += line.Num(f);
            // Start again from zero, or the next year line would be compared with the events of
            // all years so far.
            std::fill(events.begin(), events.end(), 0);
            lastYear = line.fields[1];
        } else if (tag == "S") {
            // The sum line repeats the year of the last year line.
            EXPECT_EQ(line.fields[1], lastYear);
            // The present value column is included, so the total must be the sum of the rounded
            // yearly figures.
            for (std::size_t f = 3; f <= n; ++f) EXPECT_EQ(line.Num(f), years[f]) << "field " << f;
            EXPECT_EQ(sums.tot, line.Num(3));
            if (leasing) {
                EXPECT_EQ(sums.totExMva, line.Num(4));
                // For a lease the tax columns are 5, 6 and 7. The sale's tax is part of what they
                // show but not of the reported sum, so it is taken off first.
                EXPECT_EQ(sums.skattEff, line.Num(5) + line.Num(6) + line.Num(7) - sums.saleTax);
            } else {
                // A loan has no column for the advance, which leaves 5 and 6.
                EXPECT_EQ(sums.skattEff, line.Num(5) + line.Num(6) - sums.saleTax);
            }
            EXPECT_EQ(sums.mva, line.Num(n - 2));
            EXPECT_EQ(sums.netto, line.Num(n - 1));
            EXPECT_EQ(sums.nettoNv, line.Num(n));
        } else {
            ++eventLines;
            // The computed entries have no code. An empty tag would mean that one of them had been
            // written as an event line of its own.
            EXPECT_NE(tag, "");
            for (std::size_t f = 3; f <= 4; ++f) events[f] += line.Num(f);
            // Everything from field 5 on belongs to the year and sum lines, but event lines must
            // still carry the empty fields.
            for (std::size_t f = 5; f <= n; ++f) EXPECT_EQ(line.fields[f - 1], "");
        }
    }
    EXPECT_EQ(lines.back().fields[0], "S");
    // Catches a year that is missing from the text or written without having a bucket.
    EXPECT_EQ(yearLines, sums.years);
    EXPECT_GT(eventLines, 0);
    // Present values are discounted, so they differ from the net amounts.
    EXPECT_NE(sums.nettoNv, sums.netto);
}

// Writes the text with the event lines and checks it against the same simulation's sums. The
// layout decides whether 10 or 9 fields are expected.
void CheckConsistency(const TSimLaan& sim) {
    std::vector<char> buffer(32768);
    sim.WriteCourse(99, buffer.data(), buffer.size());
    CheckConsistency(buffer.data(), sim.Layout() == TCourseLayout::Leasing, SumsOf(sim));
}

TEST(CourseSim, ThirtyYearLoanFillsTheLoanBufferOrEndsOnAWholeLine) {
    TSimLaan sim;
    SetUpLoan(sim, MakeDate(15, 1, 2024), 360, 2000000, "5.25", 50, 2500,
              {{"INVESTERING", "2500000"}});
    RunSim(sim);
    std::vector<char> big(32768);
    const std::size_t n = sim.WriteCourse(99, big.data(), big.size());
    const std::string full(big.data(), n);
    const auto lines = ParseCourse(full, 9);
    int terms = 0;
    // Adds 1 for each line tagged T, the comparison counting as 0 or 1.
    for (const TextLine& l : lines) terms += l.fields[0] == "T";
    EXPECT_EQ(terms, 360);
    EXPECT_EQ(lines.back().fields[0], "S");
    // The leasing-sized buffer takes only the first part, cut after a whole line.
    std::vector<char> small(8096, '#');
    // The buffer is larger than the 8 000 passed and filled with '#', so a write at or beyond the
    // given size would show.
    const std::size_t m = sim.WriteCourse(99, small.data(), 8000);
    // The next line would have started within the margin; the last one started before it.
    EXPECT_GE(m, 8000u - kCourseLineMargin);
    // The last character is a carriage return and is left out of the search. The one found is then
    // the end of the line before, and the position after it is where the last line starts.
    const std::size_t lastStart = std::string(small.data(), m - 1).rfind('\r') + 1;
    EXPECT_LT(lastStart, 8000u - kCourseLineMargin);
    // The returned length does not count the terminating zero, which sits right after it.
    EXPECT_EQ(small[m], '\0');
    EXPECT_EQ(small[8000], '#');
    // The shortened text must be an exact beginning of the full one: lines are dropped from the
    // end, never altered.
    EXPECT_EQ(full.compare(0, m, std::string(small.data(), m)), 0);
    EXPECT_EQ(small[m - 1], '\r');
    // Count 0 gives the 31 year lines and the sum line.
    const std::size_t y = sim.WriteCourse(0, big.data(), big.size());
    const auto summary = ParseCourse(std::string(big.data(), y), 9);
    EXPECT_EQ(summary.size(), static_cast<std::size_t>(sim.Course().YearCount()) + 1);
    // The first term is in February 2024 and the 360th in January 2054, which touches 31 calendar
    // years.
    EXPECT_EQ(sim.Course().YearCount(), 31);
}

TEST(CourseConsistency, LeaseWithEveryOption) {
    TSimLeasing sim;
    SetUpLease(sim, MakeDate(20, 8, 2024), 36, 400000, 40000, "6.5", 95, 4500,
               {{"SLUTTSLD", "60000"},
                {"MVAPLIKTIG", "TRUE"},
                {"INFLASJON", "3,5"},
                {"AVSKRSATS", "20"},
                {"BRUKSTIDY", "6"},
                {"SALGSPRIS", "90000"},
                {"FORTSLEIEY", "2"},
                {"KJOPSPRIS", "60000"},
                {"MVABELAGT", "TRUE"},
                {"INVAVGIFT", "TRUE"}});
    RunSim(sim);
    const TCourseSums t = sim.Course().Totals();
    // Each computed kind has to be present with a value; otherwise the column sums checked below
    // could agree simply by being zero.
    for (int k = 10; k <= 14; ++k) EXPECT_NE(t.Value(static_cast<THendelseKind>(k)), 0) << k;
    CheckConsistency(sim);
}

TEST(CourseConsistency, LeaseNotRegisteredForVat) {
    TSimLeasing sim;
    SetUpLease(sim, MakeDate(1, 2, 2024), 48, 250000, 25000, "7", 60, 2000,
               {{"INFLASJON", "4"},
                {"FORTSLEIEY", "1"},
                {"KJOPSPRIS", "30000"},
                {"AVSKRSATS", "30"},
                {"SALGSPRIS", "20000"}});
    RunSim(sim);
    // The VAT column stays zero for a lease that is not registered, yet the net and tax columns
    // must still add up.
    EXPECT_EQ(sim.Course().Totals().Value(THendelseKind::MvaOppgjor), 0);
    CheckConsistency(sim);
}

TEST(CourseConsistency, LoanWithEveryOption) {
    TSimLaan sim;
    SetUpLoan(sim, MakeDate(10, 5, 2024), 60, 300000, "5.75", 45, 3500,
              {{"SLUTTSLD", "50000"},
               {"INVESTERING", "375000"},
               {"IMPORTAVGIFT", "15000"},
               {"MVABELAGT", "TRUE"},
               {"MVAPLIKTIG", "TRUE"},
               {"INVAVGIFT", "TRUE"},
               {"INFLASJON", "2,5"},
               {"AVSKRSATS", "25"},
               {"BRUKSTIDY", "5"},
               {"SALGSPRIS", "120000"},
               {"SALGSDATO", "01.07.2029"}});
    RunSim(sim);
    const TCourseSums t = sim.Course().Totals();
    // Kind 11 is not asked for here, while the lease with every option must have it.
    for (int k : {10, 12, 13, 14}) EXPECT_NE(t.Value(static_cast<THendelseKind>(k)), 0) << k;
    CheckConsistency(sim);
}

// The same through the library's exports, with the sums as results.
std::int64_t Result(LeasHandle h, const char* key) {
    // The export is told one byte less than there is, and the array starts as zeros, so the text
    // is terminated whatever the call writes.
    char text[64] = {};
    EXPECT_EQ(LeasGetResult(h, key, 0, text, sizeof text - 1), 0) << key;
    // Throws if the call left the text empty, so a missing result cannot pass as 0.
    return std::stoll(text);
}

void CheckThroughExports(LeasHandle h, bool leasing) {
    std::vector<char> buffer(32768);
    // The size is an unsigned 16-bit number: 32768 fits, though it would not fit a signed one. The
    // lease gets the smaller size, and its course has to end with the sum line within it.
    const std::uint16_t capacity = leasing ? 8096 : 32768;
    ASSERT_EQ(LeasGetResult(h, "FORLOP", 99, buffer.data(), capacity), 0);
    // The handle is the address of the calculation object itself, for loans as well as leases. The
    // test uses this to reach the sale's tax and the number of years, which are read from the
    // course here.
    const auto* calc = reinterpret_cast<const TFinansiering*>(h);
    ASSERT_NE(calc->Course(), nullptr);
    // Six of the sums come back as text through the exports, so this also checks that each key
    // leads to the right sum. The order must follow ReportedSums.
    const ReportedSums sums{Result(h, "SUMTOT"),
                            Result(h, "SUMTOTEXMVA"),
                            Result(h, "SUMSKATTEFF"),
                            Result(h, "SUMMVA"),
                            Result(h, "SUMNETTO"),
                            Result(h, "SUMNETTONV"),
                            calc->Course()->Totals().Value(THendelseKind::SkattSalg),
                            calc->Course()->YearCount()};
    CheckConsistency(buffer.data(), leasing, sums);
    // Count 0: the same year and sum lines without the events.
    std::vector<char> summary(8096);
    ASSERT_EQ(LeasGetResult(h, "FORLOP", 0, summary.data(), 8096), 0);
    std::string years;
    for (const TextLine& line : ParseCourse(buffer.data(), leasing ? 10 : 9)) {
        // Event lines are skipped; what is left of the full text should be just what count 0
        // gives.
        if (line.fields[0] != "A" && line.fields[0] != "S") continue;
        // Puts the fields back together exactly as they were written, with semicolons between them
        // and a carriage return at the end, so the two texts can be compared character by
        // character.
        for (std::size_t i = 0; i < line.fields.size(); ++i)
            years += line.fields[i] + (i + 1 < line.fields.size() ? ";" : "\r");
    }
    EXPECT_EQ(std::string(summary.data()), years);
}

TEST(CourseConsistency, ExportsLeaseWithEveryOption) {
    const LeasHandle h = LeasInitialize();
    const char* inputs[][2] = {
        {"INVESTERING", "500000"}, {"MVABELAGT", "TRUE"},    {"MVAPLIKTIG", "TRUE"},
        {"INVAVGIFT", "TRUE"},     {"IMPORTAVGIFT", "5000"}, {"RNTSATS", "6,2500"},
        {"TERMLEN", "30"},         {"DATO", "20.08.2024"},   {"LOPETIDY", "3"},
        {"LOPETIDM", "6"},         {"PROVISJON", "75"},      {"ETBLGBYR", "3500"},
        {"FORSKUDD", "40000"},     {"SLUTTSLD", "70000"},    {"INFLASJON", "3,5000"},
        {"AVSKRSATS", "20,0000"},  {"KJOPSPRIS", "70000"},   {"FORTSLEIEY", "1"},
        {"FORTSLEIEM", "6"},       {"SALGSPRIS", "110000"},  {"SALGSDATO", "01.07.2031"},
        {"BRUKSTIDY", "7"},        {"BRUKSTIDM", "0"},
    };
    // Every input goes in as text, one name and value at a time, with numbers and dates written as
    // a user would type them.
    for (const auto& input : inputs) LeasInput(h, input[0], input[1]);
    CheckThroughExports(h, true);
    // A failed ASSERT in CheckThroughExports returns only from that function, so the handle is
    // still released.
    LeasTerminate(h);
}

TEST(CourseConsistency, ExportsLoanWithEveryOption) {
    const LeasHandle h = LaanInitialize();
    const char* inputs[][2] = {
        {"INVESTERING", "450000"}, {"MVABELAGT", "TRUE"},     {"MVAPLIKTIG", "TRUE"},
        {"INVAVGIFT", "TRUE"},     {"IMPORTAVGIFT", "12000"}, {"LBELOP", "350000"},
        {"RNTSATS", "5,7500"},     {"TERMLEN", "30"},         {"DATO", "10.05.2024"},
        {"LOPETIDY", "5"},         {"LOPETIDM", "0"},         {"LNTYPE", "Annuitet"},
        {"PROVISJON", "45"},       {"ETBLGBYR", "3500"},      {"SLUTTSLD", "50000"},
        {"INFLASJON", "2,5000"},   {"AVSKRSATS", "25,0000"},  {"SALGSPRIS", "120000"},
        {"BRUKSTIDY", "6"},
    };
    // Inputs go through the loan's own export, while CheckThroughExports reads the results with
    // LeasGetResult for both kinds of handle.
    for (const auto& input : inputs) LaanInput(h, input[0], input[1]);
    CheckThroughExports(h, false);
    LaanTerminate(h);
}

TEST(CourseConsistency, ExportsSerialLoan) {
    const LeasHandle h = LaanInitialize();
    // Terms of 90 days on a serial loan, with neither sale price nor VAT registration: the sums
    // must also agree when the payments are not monthly and several options are left out.
    const char* inputs[][2] = {
        {"INVESTERING", "200000"}, {"LBELOP", "150000"},   {"RNTSATS", "4,5000"},
        {"TERMLEN", "90"},         {"DATO", "01.03.2024"}, {"LOPETIDY", "4"},
        {"LNTYPE", "Serie"},       {"ETBLGBYR", "1000"},   {"INFLASJON", "5,0000"},
        {"AVSKRSATS", "20,0000"},
    };
    for (const auto& input : inputs) LaanInput(h, input[0], input[1]);
    CheckThroughExports(h, false);
    LaanTerminate(h);
}

}  // namespace
}  // namespace korvant::engine
