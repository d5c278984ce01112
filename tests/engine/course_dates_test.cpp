// Course dates and the events at the start of a loan or lease.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/course/course_dates.h"

namespace korvant::engine {
namespace {

std::vector<std::string> Codes(const TForlop& course) {
    std::vector<std::string> codes;
    for (const TAar& y : course.Years())
        for (const THendelse& e : y.Events()) codes.emplace_back(HendelseCode(e.Kind));
    return codes;
}

TEST(CourseDatesTest, LoanEndsOneMonthLaterAndDepreciatesFromTheStart) {
    TCourseDateTerms t;
    t.PayoutDate = MakeDate(15, 1, 2024);
    t.LastTermDate = MakeDate(15, 1, 2027);
    t.TermDays = 30;
    t.UsePeriod = 48;
    TCourseDates d = ComputeCourseDates(t);
    EXPECT_EQ(d.Start, MakeDate(15, 1, 2024));
    EXPECT_EQ(d.AgreementEnd, MakeDate(15, 3, 2027));
    EXPECT_EQ(d.UseEnd, MakeDate(15, 1, 2028));
    EXPECT_EQ(d.DepreciationStart, d.Start);
    EXPECT_EQ(d.DepreciationEnd, kOpenEndDate);
    EXPECT_EQ(d.SaleDate, 0u);

    // A sale without a date happens at the end of use; a given date wins over the period.
    t.SalePrice = 100000;
    d = ComputeCourseDates(t);
    EXPECT_EQ(d.SaleDate, MakeDate(15, 1, 2028));
    EXPECT_EQ(d.DepreciationEnd, MakeDate(15, 1, 2028));
    t.SaleDate = MakeDate(1, 7, 2026);
    d = ComputeCourseDates(t);
    EXPECT_EQ(d.UseEnd, MakeDate(1, 7, 2026));
    EXPECT_EQ(d.SaleDate, MakeDate(1, 7, 2026));
    EXPECT_EQ(d.DepreciationEnd, MakeDate(1, 7, 2026));
}

TEST(CourseDatesTest, LeasingWithContinuedRentAndPurchase) {
    TCourseDateTerms t;
    t.Leasing = true;
    t.PayoutDate = MakeDate(15, 1, 2024);
    t.LastTermDate = MakeDate(15, 12, 2026);
    t.TermDays = 30;
    t.UsePeriod = 24;
    TCourseDates d = ComputeCourseDates(t);
    EXPECT_EQ(d.AgreementEnd, MakeDate(15, 1, 2027));
    EXPECT_EQ(d.ContinuedRentEnd, 0u);
    EXPECT_EQ(d.PurchaseDate, 0u);
    EXPECT_EQ(d.DepreciationEnd, 0u);  // nothing bought, nothing depreciated
    EXPECT_EQ(d.UseEnd, MakeDate(15, 1, 2026));

    t.ContinuedRentMonths = 24;
    t.PurchasePrice = 50000;
    t.SalePrice = 60000;
    d = ComputeCourseDates(t);
    EXPECT_EQ(d.ContinuedRentEnd, MakeDate(15, 1, 2029));
    EXPECT_EQ(d.PurchaseDate, MakeDate(15, 1, 2029));
    EXPECT_EQ(d.DepreciationStart, MakeDate(15, 1, 2029));
    // The sale date was fixed from the period of use before the rent and purchase moved it.
    EXPECT_EQ(d.SaleDate, MakeDate(15, 1, 2026));
    EXPECT_EQ(d.DepreciationEnd, MakeDate(15, 1, 2026));
    EXPECT_EQ(d.UseEnd, MakeDate(15, 1, 2029));
}

TEST(CourseStartEvents, LoanOrderAndValues) {
    TLoanStartTerms t;
    t.Date = MakeDate(15, 1, 2024);
    t.LoanAmount = 200000;
    t.ObjectPrice = 250000;
    t.VatCharged = true;
    t.VatRegistered = true;
    t.DepreciationRate = 20;
    t.RegistrationFee = 1690;
    t.FeesPaid = 2500;
    TForlop course;
    TLoanStartValues v = AddLoanStartEvents(course, t);
    EXPECT_EQ(Codes(course), (std::vector<std::string>{"U", "KJ", "G"}));
    EXPECT_EQ(v.DepreciationBasis, 200000 + 1690);
    EXPECT_EQ(v.VatInPrice, 50000);
    EXPECT_EQ(v.InvestmentTaxInPrice, 0);
    const TListExt<THendelse>& ev = course.Year(0).Events();
    EXPECT_EQ(ev[0].Amount, -200000);
    EXPECT_EQ(ev[1].AmountExclVat(), 200000);
    EXPECT_EQ(ev[2].Amount, 2500);
    EXPECT_EQ(ev[2].Fees, 2500);
    EXPECT_EQ(ev[2].VatMode, TVatMode::None);

    // Import duty: "IM" and "IA" instead of "KJ"; investment tax enters the basis.
    t.ImportDuty = 10000;
    t.InvestmentTax = true;
    TForlop imported;
    v = AddLoanStartEvents(imported, t);
    EXPECT_EQ(Codes(imported), (std::vector<std::string>{"U", "IM", "IA", "G"}));
    EXPECT_EQ(v.DepreciationBasis, 214000 + 1690 + 10000);
    EXPECT_EQ(v.InvestmentTaxInPrice, 14000);
    EXPECT_EQ(imported.Year(0).Events()[2].VatMode, TVatMode::None);

    // Without a loan amount, VAT deduction or rate: no "U", no VAT values, no basis.
    t = TLoanStartTerms{};
    t.Date = MakeDate(15, 1, 2024);
    t.ObjectPrice = 250000;
    t.VatCharged = true;
    TForlop plain;
    v = AddLoanStartEvents(plain, t);
    EXPECT_EQ(Codes(plain), (std::vector<std::string>{"KJ", "G"}));
    EXPECT_EQ(v.DepreciationBasis, 0);
    EXPECT_EQ(v.VatInPrice, 0);
}

TEST(CourseStartEvents, LeasingAddsAdvanceAndFeeEvenWhenZero) {
    TForlop course;
    AddLeasingStartEvents(course, MakeDate(1, 3, 2024), 0, 0);
    EXPECT_EQ(Codes(course), (std::vector<std::string>{"F", "G"}));
    for (const THendelse& e : course.Year(0).Events()) EXPECT_EQ(e.VatMode, TVatMode::ExclVat);
}

TEST(CourseStartEvents, ContinuedRentEveryTwelveMonths) {
    TForlop course;
    AddContinuedRent(course, MakeDate(29, 2, 2028), MakeDate(28, 2, 2031), 12000, 100);
    ASSERT_EQ(course.YearCount(), 3);
    const THendelse& first = course.Year(0).Events().First();
    EXPECT_EQ(first.Kind, THendelseKind::VidereLeie);
    EXPECT_EQ(first.Date, MakeDate(29, 2, 2028));
    EXPECT_EQ(first.Principal, 11900);
    EXPECT_EQ(first.Fees, 100);
    EXPECT_EQ(first.AmountInclVat(), 15000);
    EXPECT_EQ(course.Year(2).Events().First().Date, MakeDate(28, 2, 2030));
    TForlop none;
    AddContinuedRent(none, MakeDate(1, 1, 2028), MakeDate(1, 1, 2028), 12000, 0);
    AddContinuedRent(none, MakeDate(1, 1, 2028), MakeDate(1, 1, 2030), 0, 0);
    EXPECT_EQ(none.YearCount(), 0);
}

}  // namespace
}  // namespace korvant::engine
