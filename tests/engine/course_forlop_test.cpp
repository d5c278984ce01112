// Events, year buckets, sums and the entries computed after the run.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/course/forlop.h"
#include "engine/course/rules.h"

namespace korvant::engine {
namespace {

// Sets only the kind, date, amount and VAT mode. Principal, interest, fees and Value keep the
// defaults of THendelse, so a test that needs them fills them in on the returned event.
THendelse Event(THendelseKind kind, TPackedDate date, std::int32_t amount,
                TVatMode vat = TVatMode::None) {
    THendelse e;
    e.Kind = kind;
    e.Date = date;
    e.Amount = amount;
    e.VatMode = vat;
    return e;
}

// Walks the years in order and the events within each year, so the result reads as one kind's
// entries along the calendar. An expected list such as {1120, 896, 3584} therefore also checks
// which year comes first.
std::vector<std::int32_t> EntryValues(const TForlop& course, THendelseKind kind) {
    std::vector<std::int32_t> values;
    for (const TAar& y : course.Years())
        for (const THendelse& e : y.Events())
            if (e.Kind == kind) values.push_back(e.Value);
    return values;
}

TEST(CourseEvent, VatConversionsRoundHalfToEven) {
    struct Case {
        std::int32_t amount;
        TVatMode mode;
        // Wider than the amount because VAT can push it past 32 bits: 2147483647 * 1.25 =
        // 2684354558.75, which rounds to 2684354559.
        std::int64_t incl, excl;
    };
    const Case cases[] = {
        {1000, TVatMode::ExclVat, 1250, 1000},
        {2, TVatMode::ExclVat, 2, 2},  // 2.5 -> 2
        {6, TVatMode::ExclVat, 8, 6},  // 7.5 -> 8
        {1250, TVatMode::InclVat, 1250, 1000},
        {-1250, TVatMode::InclVat, -1250, -1000},
        {5, TVatMode::InclVat, 5, 4},  // 4.0
        {3, TVatMode::InclVat, 3, 2},  // 2.4 -> 2
        {777, TVatMode::None, 777, 777},
        {2147483647, TVatMode::ExclVat, 2684354559, 2147483647},
    };
    for (const Case& c : cases) {
        const THendelse e = Event(THendelseKind::Termin, MakeDate(1, 1, 2024), c.amount, c.mode);
        // An amount without VAT is multiplied by 1.25 here and one with VAT is divided by 1.25
        // below. The direction that needs no conversion must return the amount unchanged, and mode
        // None must do so both ways.
        EXPECT_EQ(e.AmountInclVat(), c.incl) << c.amount;
        EXPECT_EQ(e.AmountExclVat(), c.excl) << c.amount;
    }
}

TEST(CourseEvent, CodesOfEveryKind) {
    // Indexed by kind number less one, so the test pins the numeric values of the enumeration as
    // well as the codes. Renumbering the kinds breaks it.
    const char* codes[] = {"U", "F", "G", "T", "VL", "KJ", "IM", "IA", "SA"};
    for (int k = 1; k <= 9; ++k) {
        EXPECT_EQ(HendelseCode(static_cast<THendelseKind>(k)), codes[k - 1]);
        EXPECT_TRUE(Event(static_cast<THendelseKind>(k), 0, 0).IsPayment());
    }
    // The kinds from 10 up are the computed ones: an empty code and no payment. The course text
    // test relies on this when it expects every event line to carry a code.
    for (int k = 10; k <= 14; ++k) {
        EXPECT_EQ(HendelseCode(static_cast<THendelseKind>(k)), "");
        EXPECT_FALSE(Event(static_cast<THendelseKind>(k), 0, 0).IsPayment());
    }
}

TEST(CourseList, BaseIndexAndBounds) {
    // The constructor argument is the index of the first element, so with base 3 and three
    // elements the valid indexes are 3, 4 and 5.
    TListExt<int> list(3);
    list.Add(std::make_unique<int>(10));
    list.Add(std::make_unique<int>(30));
    // Index 4 is held by 30 at this point; the insert moves it up to 5 and puts 20 between the
    // two.
    list.Insert(4, std::make_unique<int>(20));
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list[3], 10);
    EXPECT_EQ(list[4], 20);
    EXPECT_EQ(list[5], 30);
    EXPECT_THROW(list[2], std::out_of_range);
    EXPECT_THROW(list[6], std::out_of_range);
    // The last element is at 5, so 7 would leave a gap at 6. The list must refuse it rather than
    // append.
    EXPECT_THROW(list.Insert(7, std::make_unique<int>(0)), std::out_of_range);
    EXPECT_THROW(list.Add(nullptr), std::invalid_argument);
}

TEST(CourseBuckets, YearsInOrderEqualDatesKeepArrival) {
    TForlop course;
    // The amounts are only labels here, telling the events apart when the order is read back. They
    // are added out of date order on purpose.
    course.Add(Event(THendelseKind::Termin, MakeDate(15, 3, 2026), 3));
    course.Add(Event(THendelseKind::Utbetaling, MakeDate(15, 1, 2024), 1));
    course.Add(Event(THendelseKind::Kjop, MakeDate(15, 1, 2024), 2));
    course.Add(Event(THendelseKind::Etablering, MakeDate(15, 1, 2024), 4));
    course.Add(Event(THendelseKind::Termin, MakeDate(1, 1, 2024), 5));
    // 2025 has no events and so no bucket.
    ASSERT_EQ(course.YearCount(), 2);
    // Year(i) counts the buckets from 0, while FindYear takes the calendar year and gives null
    // when there is no bucket for it.
    EXPECT_EQ(course.Year(0).Year(), 2024);
    EXPECT_EQ(course.Year(1).Year(), 2026);
    EXPECT_EQ(course.FindYear(2025), nullptr);
    std::vector<std::int32_t> order;
    for (const THendelse& e : course.Year(0).Events()) order.push_back(e.Amount);
    // Event 5 was added last but has the earliest date, so it moves to the front. Events 1, 2 and
    // 4 share 15 January and keep the order in which they were added, whatever their kind.
    EXPECT_EQ(order, (std::vector<std::int32_t>{5, 1, 2, 4}));
    // The earliest date in the course, not that of the event added first, which was in 2026.
    EXPECT_EQ(course.FirstDate(), MakeDate(1, 1, 2024));
}

TEST(CourseSumsTest, NetAndSumKeys) {
    TForlop course;
    THendelse t = Event(THendelseKind::Termin, MakeDate(1, 6, 2024), 1000, TVatMode::ExclVat);
    t.Principal = 800;
    t.Interest = 150;
    t.Fees = 50;
    course.Add(t);
    // The five computed entries get different values, so a sum that picks up the wrong kind shows
    // in the result.
    AddEntry(course, THendelseKind::MvaOppgjor, YearEndDate(2024), 250);
    AddEntry(course, THendelseKind::SkattForskudd, YearEndDate(2024), 11);
    AddEntry(course, THendelseKind::SkattKostnad, YearEndDate(2024), 12);
    AddEntry(course, THendelseKind::SkattAvskrivning, YearEndDate(2024), 13);
    AddEntry(course, THendelseKind::SkattSalg, YearEndDate(2024), 14);
    const TCourseSums s = course.Totals();
    EXPECT_EQ(s.SumIncl, 1250);
    EXPECT_EQ(s.SumExcl, 1000);
    EXPECT_EQ(s.TermCount, 1);
    // All five computed entries: 250 + 11 + 12 + 13 + 14 = 300.
    EXPECT_EQ(s.ValueAll(), 300);
    // Paid including VAT less the computed values: 1250 - 300 = 950.
    EXPECT_EQ(s.Net, 950);
    EXPECT_EQ(s.NPV, 950);  // no discount rate
    EXPECT_EQ(course.Sum(TCourseSum::Tot), 1250);
    EXPECT_EQ(course.Sum(TCourseSum::TotExMva), 1000);
    EXPECT_EQ(course.Sum(TCourseSum::SkattEff), 12 + 11 + 13);  // kind 14 not included
    EXPECT_EQ(course.Sum(TCourseSum::Mva), 250);
    EXPECT_EQ(course.Sum(TCourseSum::Netto), 950);
    EXPECT_EQ(course.Sum(TCourseSum::NettoNv), 950);
    // Keys match without regard to case but only as a whole; one letter short or one letter extra
    // gives no value.
    EXPECT_EQ(CourseSumFromKey("sumNettoNV"), TCourseSum::NettoNv);
    EXPECT_EQ(CourseSumFromKey("SUMTOT"), TCourseSum::Tot);
    EXPECT_EQ(CourseSumFromKey("SUMTO"), std::nullopt);
    EXPECT_EQ(CourseSumFromKey("SUMTOTX"), std::nullopt);
}

TEST(CourseSumsTest, PresentValueDiscountsFromTheFirstEvent) {
    TForlop course;
    course.SetCalendar(TCalendar::Actual);
    // In percent a year, so the yearly factor is 1.1.
    course.SetDiscountRate(10.0);
    course.Add(Event(THendelseKind::Termin, MakeDate(1, 1, 2024), 11000));
    course.Add(Event(THendelseKind::Termin, MakeDate(1, 7, 2025), 11000));
    // 2024 runs 366 days from the first event, 2025 ends 731 days after it.
    const double t0 = 366 / 365.25, t1 = 731 / 365.25;
    EXPECT_EQ(course.YearSums(0).NPV, RoundKr64(11000 / std::pow(1.1, t0)));
    // The July payment is discounted over all 731 days, not from its own date: a year's net is
    // discounted as one amount at the end of that year. 11000 / 1.1^2.0014 is about 9090.
    EXPECT_EQ(course.YearSums(1).NPV, RoundKr64(11000 / std::pow(1.1, t1)));
    // The total adds the rounded years, 9998 + 9090 = 19088, so the year lines always add up to
    // the sum line.
    EXPECT_EQ(course.Totals().NPV, course.YearSums(0).NPV + course.YearSums(1).NPV);
}

TEST(CourseRules, DepreciationWritesOffTheRestBelowTheLimit) {
    TForlop course;
    const std::int64_t rest =
        AddDepreciation(course, 20000, 20.0, 28.0, MakeDate(15, 1, 2024), MakeDate(1, 1, 2100));
    // The return value is the part not yet written off, which the sale later uses as the tax
    // value.
    EXPECT_EQ(rest, 0);
    // 4 000, 3 200, then the remaining 12 800 at once; 28 % tax effect of each.
    EXPECT_EQ(EntryValues(course, THendelseKind::SkattAvskrivning),
              (std::vector<std::int32_t>{1120, 896, 3584}));
    ASSERT_EQ(course.YearCount(), 3);
    // Entries are dated on the last day of their year, even when the depreciation starts in the
    // middle of January.
    EXPECT_EQ(course.Year(2).Events().First().Date, MakeDate(31, 12, 2026));
}

TEST(CourseRules, DepreciationStopsBeforeTheEndAndWithoutARate) {
    TForlop course;
    // Sale in June 2026: 2024 and 2025 are depreciated, 2026 is not.
    EXPECT_EQ(
        AddDepreciation(course, 100000, 20.0, 28.0, MakeDate(1, 3, 2024), MakeDate(1, 6, 2026)),
        64000);
    // 100 000 falls to 80 000 and then 64 000, one entry for each of the two years.
    EXPECT_EQ(course.YearCount(), 2);
    // A zero rate writes nothing off, so it adds no year of empty entries.
    TForlop none;
    EXPECT_EQ(AddDepreciation(none, 100000, 0.0, 28.0, MakeDate(1, 3, 2024), MakeDate(1, 1, 2100)),
              100000);
    EXPECT_EQ(none.YearCount(), 0);
    // With nothing to write off the rest is 0 and, as with the zero rate, the same empty course
    // stays without years.
    EXPECT_EQ(AddDepreciation(none, 0, 20.0, 28.0, MakeDate(1, 3, 2024), MakeDate(1, 1, 2100)), 0);
    EXPECT_EQ(none.YearCount(), 0);
}

TEST(CourseRules, SaleGainIsSpreadOverFourYearsLossTakenAtOnce) {
    TForlop gain;
    // The price is 50 000 against a tax value of 40 000. The gain of 10 000 at 28 % is 2 800, or
    // 700 a year. It is negative because values lower the net cost, and tax on a gain raises it.
    AddSale(gain, 50000, MakeDate(30, 6, 2027), 40000, 28.0);
    EXPECT_EQ(EntryValues(gain, THendelseKind::SkattSalg),
              (std::vector<std::int32_t>{-700, -700, -700, -700}));
    ASSERT_EQ(gain.YearCount(), 4);
    EXPECT_EQ(gain.Year(3).Year(), 2030);
    const THendelse& sale = gain.Year(0).Events().First();
    EXPECT_EQ(sale.Kind, THendelseKind::Salg);
    // Amounts are seen from the payer, so money received from the sale is negative.
    EXPECT_EQ(sale.Amount, -50000);
    EXPECT_EQ(sale.Date, MakeDate(30, 6, 2027));

    TForlop loss;
    AddSale(loss, 30000, MakeDate(30, 6, 2027), 40000, 28.0);
    // The loss of 10 000 gives 2 800 as a single positive entry in the sale year.
    EXPECT_EQ(EntryValues(loss, THendelseKind::SkattSalg), (std::vector<std::int32_t>{2800}));

    TForlop even;
    AddSale(even, 40000, MakeDate(30, 6, 2027), 40000, 28.0);
    EXPECT_TRUE(EntryValues(even, THendelseKind::SkattSalg).empty());
    // Price equal to tax value leaves no tax entry, but the sale itself must still be in the
    // course.
    EXPECT_EQ(even.Totals().SumIncl, -40000);
}

TEST(CourseRules, LoanYearEntries) {
    TForlop course;
    THendelse t = Event(THendelseKind::Termin, MakeDate(15, 2, 2024), 5000);
    t.Interest = 4000;
    t.Fees = 2690;
    course.Add(t);
    t.Date = MakeDate(15, 2, 2025);
    t.Fees = 0;
    course.Add(t);
    // The settlement is 25 000 - 7 000 = 18 000, entered once although the course covers two
    // years. The deduction is (4000 + 2690 - 1690) * 28 % = 1 400 for 2024 and 4000 * 28 % = 1 120
    // for 2025.
    AddLoanYearEntries(course, {true, true, 25000, 7000, 1690, 28.0});
    EXPECT_EQ(EntryValues(course, THendelseKind::MvaOppgjor), (std::vector<std::int32_t>{18000}));
    // The registration fee is not deductible in the first year.
    EXPECT_EQ(EntryValues(course, THendelseKind::SkattKostnad),
              (std::vector<std::int32_t>{1400, 1120}));
    // The entries come after the year's events.
    EXPECT_EQ(course.Year(0).Events().Last().Date, MakeDate(31, 12, 2024));
}

TEST(CourseRules, LeasingYearEntries) {
    TForlop course;
    THendelse t = Event(THendelseKind::Termin, MakeDate(1, 10, 2024), 1000, TVatMode::ExclVat);
    t.Principal = 700;
    t.Interest = 250;
    t.Fees = 50;
    // Three terms fall in 2024 and one in 2025, so every yearly figure below splits three to one.
    for (int m = 10; m <= 12; ++m) {
        t.Date = MakeDate(1, m, 2024);
        course.Add(t);
    }
    t.Date = MakeDate(1, 1, 2025);
    course.Add(t);
    AddLeasingYearEntries(course, {true, 10000, 28.0});
    // Each term carries 250 in VAT on 1 000.
    EXPECT_EQ(EntryValues(course, THendelseKind::MvaOppgjor),
              (std::vector<std::int32_t>{750, 250}));
    // The whole term without VAT is deducted, principal included: 3 * 1000 * 28 % = 840.
    EXPECT_EQ(EntryValues(course, THendelseKind::SkattKostnad),
              (std::vector<std::int32_t>{840, 280}));
    // The advance is spread by the terms of each year: 7 500 and 2 500.
    EXPECT_EQ(EntryValues(course, THendelseKind::SkattForskudd),
              (std::vector<std::int32_t>{2100, 700}));

    TForlop unregistered;
    t.Date = MakeDate(1, 1, 2025);
    unregistered.Add(t);
    // Without VAT registration the VAT is a cost like the rest, so both the term and the advance
    // count as 1 250, and 28 % of that is 350.
    AddLeasingYearEntries(unregistered, {false, 1000, 28.0});
    EXPECT_TRUE(EntryValues(unregistered, THendelseKind::MvaOppgjor).empty());
    EXPECT_EQ(EntryValues(unregistered, THendelseKind::SkattKostnad),
              (std::vector<std::int32_t>{350}));
    EXPECT_EQ(EntryValues(unregistered, THendelseKind::SkattForskudd),
              (std::vector<std::int32_t>{350}));

    // Without any term the advance has no tax effect.
    TForlop noTerms;
    // The yearly share is the year's terms over all terms, which has no value when there are none.
    // An advance alone must give no entry instead of a division by zero.
    noTerms.Add(Event(THendelseKind::Forskudd, MakeDate(1, 1, 2025), 1000, TVatMode::ExclVat));
    AddLeasingYearEntries(noTerms, {true, 1000, 28.0});
    EXPECT_TRUE(EntryValues(noTerms, THendelseKind::SkattForskudd).empty());
}

}  // namespace
}  // namespace korvant::engine
