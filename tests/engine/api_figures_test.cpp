// Figures of whole calculations against independent models: the effective rate as the rate X
// at which the payout equals every payment of the course discounted at (1 + X)^-t (t in years
// of 30-day months), the course's sums against its lines, and a lease's balance term by term.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "leasing.h"

namespace {

using Inputs = std::vector<std::pair<std::string, std::string>>;

// All zeros stands for a text that could not be read as a date.
struct TDate {
    int day = 0, month = 0, year = 0;
};

TDate ParseDate(const std::string& text) {
    TDate d;
    if (std::sscanf(text.c_str(), "%d.%d.%d", &d.day, &d.month, &d.year) != 3) return {};
    return d;
}

// This agrees with the real calendar from 1901 to 2099, which covers the dates used here.
bool IsLeap(int year) { return year % 4 == 0; }

// The month must be 1 to 12, since it indexes the table directly.
int MonthDays(int month, int year) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : days[month - 1];
}

// Months added with the day cut to the end of a shorter month.
TDate AddMonths(TDate d, int months) {
    // Months are counted from year 0 with January as 0. For 31.01.2024 plus one month the count is
    // 24289, which gives month 2 of 2024, and the day is then cut from 31 to 29.
    const int count = d.year * 12 + d.month - 1 + months;
    TDate r{d.day, count % 12 + 1, count / 12};
    if (r.day > MonthDays(r.month, r.year)) r.day = MonthDays(r.month, r.year);
    return r;
}

// Days in the 30/360 measure of the engine's rate (every month 30 days, day 31 counted as is).
long Days360(const TDate& d) { return (long{d.year} * 12 + d.month) * 30 + d.day; }

// Actual days since a fixed origin (every fourth year a leap year).
long DaysActual(const TDate& d) {
    long n = 0;
    // Counting 1900 as a leap year moves every later date by the same one day, so differences
    // between dates are not affected.
    for (int y = 1900; y < d.year; ++y) n += IsLeap(y) ? 366 : 365;
    for (int m = 1; m < d.month; ++m) n += MonthDays(m, d.year);
    return n + d.day;
}

bool Before(const TDate& a, const TDate& b) {
    return Days360(a) < Days360(b) || (Days360(a) == Days360(b) && a.day < b.day);
}

struct TFlow {
    TDate date;
    double amount;  // paid by the customer positive, received negative
};

// The yearly rate X in percent with sum(a * (1 + X)^-t) = 0, by bisection.
double ModelRate(const std::vector<TFlow>& flows) {
    // The first flow sets time zero, so the list must not be empty and the payout has to come
    // first.
    const TDate start = flows.front().date;
    auto value = [&](double x) {
        double f = 0.0;
        for (const TFlow& flow : flows) {
            // Only the distance from the start matters; one month is 30 / 360, a twelfth of a
            // year.
            const double t = static_cast<double>(Days360(flow.date) - Days360(start)) / 360.0;
            f += flow.amount * std::pow(1.0 + x, -t);
        }
        return f;
    };
    // The search runs from -90 % to 5000 %. The lower end must stay above -1, or the power would
    // be taken of zero or a negative base.
    double lo = -0.9, hi = 50.0;
    // The direction is read from the two ends, so the sign of the flows does not matter. With a
    // payout first and payments later the value falls as the rate rises, and a negative value then
    // means that the rate tried is too high.
    const bool rising = value(lo) < value(hi);
    // The interval of 50.9 is halved until doubles can no longer tell its ends apart, so no
    // stopping test is needed.
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2.0;
        if ((value(mid) < 0.0) == rising)
            lo = mid;
        else
            hi = mid;
    }
    return (lo + hi) / 2.0 * 100.0;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    // getline gives no part after a final separator. Without this, "T;5;" would split into two
    // fields instead of three, and the field count checked for the course lines would be wrong.
    if (!text.empty() && text.back() == separator) parts.emplace_back();
    return parts;
}

// A line that is too short and a field left blank both count as 0, so the sums can go over columns
// that are not filled.
long long Field(const std::vector<std::string>& fields, std::size_t i) {
    return i < fields.size() && !fields[i].empty() ? std::atoll(fields[i].c_str()) : 0;
}

// The engine writes a decimal comma, while atof reads a point in the default locale; the text is
// taken by value, so the caller's copy keeps its comma.
double CommaNumber(std::string text) {
    for (char& c : text)
        if (c == ',') c = '.';
    return std::atof(text.c_str());
}

// Input returns the first entry of a name, while Calculate enters them all in order. A name should
// therefore stand only once, or the model and the engine could work from different values.
struct TCalc {
    bool leasing = false;
    Inputs inputs;

    std::string Input(const std::string& name) const {
        for (const auto& [n, v] : inputs)
            if (n == name) return v;
        return {};
    }
    // An input that was not given reads as 0, which the models take as no advance or no residual.
    long long Int(const std::string& name) const { return std::atoll(Input(name).c_str()); }
    std::string Describe() const {
        std::string text = leasing ? "leasing" : "laan";
        for (const auto& [n, v] : inputs) text += " " + n + "=" + v;
        return text;
    }
};

// One calculation through the exports: its status, rate, course text and leasing amount.
struct TOutcome {
    // The starting value is neither success nor the -1 of a failed calculation, so a status that
    // was never set cannot pass for either.
    int16_t status = -2;
    double rate = 0.0;
    std::string course;
    long long leasingAmount = 0;
};

// Only the creating call differs between the two kinds; a loan's handle goes through the Leas
// functions for everything after that. The course and the leasing amount are asked for only once
// the rate has come back with status 0, so a failed outcome keeps an empty course.
TOutcome Calculate(const TCalc& calc) {
    TOutcome out;
    const LeasHandle h = calc.leasing ? LeasInitialize() : LaanInitialize();
    for (const auto& [name, value] : calc.inputs) LeasInput(h, name.c_str(), value.c_str());
    // The buffer is larger than the 32000 passed as capacity, which leaves room for the
    // terminator.
    std::vector<char> buffer(32768, '\0');
    out.status = LeasGetResult(h, "EFFRNT", 0, buffer.data(), 32000);
    if (out.status == 0) {
        out.rate = CommaNumber(buffer.data());
        LeasGetResult(h, "FORLOP", 99, buffer.data(), 32000);
        out.course = buffer.data();
        if (calc.leasing) {
            LeasGetResult(h, "LEASINGBELOP", 0, buffer.data(), 100);
            out.leasingAmount = std::atoll(buffer.data());
        }
    }
    LeasTerminate(h);
    return out;
}

// The money of the credit as the course shows it: a loan's payout, fees and terms; for a lease
// the financed amount, fees and terms (without VAT) and the residual when the agreement ends.
std::vector<TFlow> CourseFlows(const TCalc& calc, const TOutcome& outcome) {
    // The order matters, because ModelRate counts time from the first flow. A lease gets its
    // opening flow computed here, the leasing amount less the advance, while a loan takes its own
    // from the course lines.
    std::vector<TFlow> flows;
    const TDate start = ParseDate(calc.Input("DATO"));
    if (calc.leasing)
        flows.push_back({start, -double(outcome.leasingAmount - calc.Int("FORSKUDD"))});
    for (const std::string& line : Split(outcome.course, '\r')) {
        const auto f = Split(line, ';');
        if (f.size() < 4) continue;
        // The "U" line counts for a loan only, since the opening flow of a lease has already been
        // entered above.
        const bool credit = f[0] == "T" || f[0] == "G" || (f[0] == "U" && !calc.leasing);
        if (!credit) continue;
        // The amount without VAT stands one column further on in a lease's lines.
        const long long amount = calc.leasing ? Field(f, 3) : Field(f, 2);
        if (amount != 0) flows.push_back({ParseDate(f[1]), double(amount)});
    }
    // The residual of a lease is added by hand at the start date plus the whole running time. A
    // loan's final balance is not added, because its payments are all taken from the course.
    if (calc.leasing && calc.Int("SLUTTSLD") != 0) {
        const int months = int(calc.Int("LOPETIDY") * 12 + calc.Int("LOPETIDM"));
        flows.push_back({AddMonths(start, months), double(calc.Int("SLUTTSLD"))});
    }
    return flows;
}

// Year lines hold the sums of their event lines, the sum line the sums of the year lines.
void ExpectSumsOfLines(const TCalc& calc, const std::string& course) {
    const std::size_t fields = calc.leasing ? 10 : 9;
    // Two levels of running sums: events collects the lines since the last year line, years
    // collects the year lines themselves.
    std::vector<long long> events(fields, 0), years(fields, 0);
    bool sawSum = false;
    for (const std::string& line : Split(course, '\r')) {
        const auto f = Split(line, ';');
        if (f.empty() || f[0].empty()) continue;
        // A failed assertion leaves only this function, so the calling test goes on with its next
        // case.
        ASSERT_EQ(f.size(), fields) << line;
        // Only columns 2 and 3 are compared with the event lines. The remaining columns of a year
        // line are carried into the totals, and so are tested against the sum line alone. The
        // event sums then start again from zero for the next year.
        if (f[0] == "A") {
            EXPECT_EQ(Field(f, 2), events[2]) << calc.Describe() << "\n" << line;
            EXPECT_EQ(Field(f, 3), events[3]) << calc.Describe() << "\n" << line;
            for (std::size_t i = 2; i < fields; ++i) years[i] += Field(f, i);
            events.assign(fields, 0);
        } else if (f[0] == "S") {
            for (std::size_t i = 2; i < fields; ++i)
                EXPECT_EQ(Field(f, i), years[i]) << calc.Describe() << " field " << i;
            sawSum = true;
        } else {
            events[2] += Field(f, 2);
            events[3] += Field(f, 3);
        }
    }
    // Without a sum line nothing would have been compared with the yearly totals, and the test
    // would pass for no reason.
    EXPECT_TRUE(sawSum) << calc.Describe();
}

void ExpectRateOfTheCourse(const TCalc& calc) {
    const TOutcome outcome = Calculate(calc);
    // This has to stop a failed calculation here, since a loan without a course would give
    // ModelRate an empty list.
    ASSERT_EQ(outcome.status, 0) << calc.Describe();
    const double model = ModelRate(CourseFlows(calc, outcome));
    // The rates are in percent, so 6.16 accepts a model between 6.155 and 6.165.
    EXPECT_NEAR(outcome.rate, model, 0.005) << calc.Describe();
    ExpectSumsOfLines(calc, outcome.course);
}

// The extra inputs are appended and do not replace anything, so they must not repeat a name from
// the fixed list.
TCalc Loan(const char* type, Inputs extra) {
    TCalc calc{false,
               {{"INVESTERING", "100000"},
                {"LBELOP", "100000"},
                {"DATO", "01.01.2024"},
                {"LNTYPE", type}}};
    for (auto& e : extra) calc.inputs.push_back(e);
    return calc;
}

// The start date stands at index 1, and the test of the last payment overwrites it there.
TCalc Lease(Inputs extra) {
    TCalc calc{true, {{"INVESTERING", "100000"}, {"DATO", "01.01.2024"}}};
    for (auto& e : extra) calc.inputs.push_back(e);
    return calc;
}

TEST(EngineFigures, RateOfTheCourseInTheReportedCases) {
    struct Case {
        const char* name;
        TCalc calc;
        double near;  // the rate the course's own payments give, roughly; 0: the model only
        double within;
    };
    // At 6 % a year in monthly terms the yearly rate is about 1.005^12 - 1, or 6.17 %, which is
    // why the first two cases lie near 6.16.
    const Case cases[] = {
        {"annuity with a final balance",
         Loan("Annuitet",
              {{"RNTSATS", "6"}, {"TERMLEN", "30"}, {"LOPETIDY", "3"}, {"SLUTTSLD", "20000"}}),
         6.16, 0.01},
        {"serial loan with a final balance",
         Loan("Serie",
              {{"RNTSATS", "6"}, {"TERMLEN", "30"}, {"LOPETIDY", "3"}, {"SLUTTSLD", "20000"}}),
         6.16, 0.01},
        {"surplus of the last term given back",
         Loan("Annuitet", {{"RNTSATS", "12"},
                           {"TERMLEN", "30"},
                           {"LOPETIDY", "3"},
                           {"PROVISJON", "50"},
                           {"ETBLGBYR", "1000"}}),
         14.63, 0.001},
        {"13-month quarterly lease",
         Lease({{"RNTSATS", "6"}, {"TERMLEN", "90"}, {"LOPETIDM", "13"}}), 6.12, 0.01},
        {"monthly lease with a residual",
         Lease({{"RNTSATS", "12"}, {"TERMLEN", "30"}, {"LOPETIDY", "1"}, {"SLUTTSLD", "20000"}}), 0,
         0},
        {"one-term lease with a residual",
         Lease({{"RNTSATS", "12"}, {"TERMLEN", "30"}, {"LOPETIDM", "1"}, {"SLUTTSLD", "20000"}}), 0,
         0},
        {"odd quarterly lease with a residual and fees",
         Lease({{"RNTSATS", "6"},
                {"TERMLEN", "90"},
                {"LOPETIDM", "13"},
                {"SLUTTSLD", "20000"},
                {"PROVISJON", "75"},
                {"ETBLGBYR", "2000"},
                {"FORSKUDD", "10000"}}),
         0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRateOfTheCourse(c.calc);
        // The model reads the same course as the engine's rate, so a course that is wrong in
        // itself could satisfy both. The fixed figures do not come from the course and would show
        // that.
        if (c.near != 0) {
            EXPECT_NEAR(Calculate(c.calc).rate, c.near, c.within);
        }
    }
}

// A small fixed generator, so every run checks the same cases.
struct TRandom {
    // The state wraps at 64 bits, which the unsigned type makes well defined.
    std::uint64_t state;
    int Below(int n) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of such a generator repeat after short periods, so the upper 31 are used.
        // The bound must be above 0 because it is the divisor.
        return static_cast<int>((state >> 33) % static_cast<std::uint64_t>(n));
    }
    // Both ends are included: Between(1, 19) is 1 + Below(19), so 1 to 19.
    int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
};

// The decimals are padded to four digits, so 7 and 25 give "7,0025" and not "7,25".
std::string Rate(TRandom& random) {
    char text[16];
    std::snprintf(text, sizeof text, "%d,%04d", random.Between(1, 19), random.Below(10000));
    return text;
}

std::string Date(TRandom& random) {
    char text[16];
    // About one date in six falls on the 31st, to bring in the cutting of days at the end of
    // shorter months. The others stop at 28, which exists in every month.
    const int day = random.Below(6) == 0 ? 31 : random.Between(1, 28);
    // For day 31 the month is 1, 3, 5 or 7, all of which have 31 days.
    const int month = day == 31 ? 1 + 2 * random.Below(4) : random.Between(1, 12);
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", day, month, random.Between(2020, 2030));
    return text;
}

TEST(EngineFigures, RateOfTheCourseInGeneratedCases) {
    // Each case takes its numbers from the same sequence, so an added, removed or moved draw
    // changes all the cases after it.
    TRandom random{20240115};
    for (int n = 0; n < 150; ++n) {
        const int kind = random.Below(3);  // annuity, serial loan, lease
        // Amounts are whole thousands, so amount / 100 times a percentage comes out without
        // rounding: 5 % of 20000 is 200 * 5 = 1000.
        const int amount = random.Between(20, 2000) * 1000;
        const int termDays = random.Below(3) == 0 ? 90 : 30;
        int years = random.Between(0, 10);
        // Years and months can both come out too small. A quarterly term with 0 years and 2 months
        // covers 2 of 3 months, and is raised to 4 so that a second term begins.
        int months = random.Between(0, 11);
        // A lease of one term pays everything on its first day and has no rate.
        if (years * 12 + months <= termDays / 30) months = termDays / 30 + 1;
        TCalc calc{kind == 2,
                   {{"INVESTERING", std::to_string(amount)},
                    {"RNTSATS", Rate(random)},
                    {"TERMLEN", std::to_string(termDays)},
                    {"DATO", Date(random)},
                    {"LOPETIDY", std::to_string(years)},
                    {"LOPETIDM", std::to_string(months)}}};
        if (random.Below(2))
            calc.inputs.push_back({"PROVISJON", std::to_string(random.Between(25, 150))});
        if (random.Below(2))
            calc.inputs.push_back({"ETBLGBYR", std::to_string(random.Between(5, 30) * 100)});
        // At most 30 % residual and 20 % advance keep the residual below what is financed, so that
        // the engine does not turn the lease down.
        if (kind == 2) {
            if (random.Below(2))
                calc.inputs.push_back(
                    {"SLUTTSLD", std::to_string(amount / 100 * random.Between(5, 30))});
            if (random.Below(2))
                calc.inputs.push_back(
                    {"FORSKUDD", std::to_string(amount / 100 * random.Between(5, 20))});
        } else {
            calc.inputs.push_back({"LNTYPE", kind == 0 ? "Annuitet" : "Serie"});
            calc.inputs.push_back({"LBELOP", std::to_string(amount)});
            if (random.Below(2))
                calc.inputs.push_back(
                    {"SLUTTSLD", std::to_string(amount / 100 * random.Between(5, 30))});
        }
        ExpectRateOfTheCourse(calc);
    }
}

// The balance of a lease without fees, term by term: each payment at the start of its term, and
// interest of the actual days at the year's basis (366 in leap years, else 365) up to the next.
// What is left after the last regular payment, with its interest, comes on top of it.
double ModelLastPayment(double financed, double payment, double rate, TDate start, int terms,
                        int termMonths) {
    double debt = financed;
    for (int k = 0; k < terms; ++k) {
        // The payment falls on the first day of the term, so it lowers the debt before interest is
        // reckoned.
        debt -= payment;
        // Both dates are counted from the start and not from the term before, so a day cut in a
        // short month returns in the next long one.
        TDate from = AddMonths(start, k * termMonths);
        const TDate to = AddMonths(start, (k + 1) * termMonths);
        double share = 0.0;
        // A term that crosses New Year is split there, and each piece is divided by the length of
        // its own year. From 15.12.2024 to 15.01.2025 the share is 17 / 366 + 14 / 365.
        while (Before(from, to)) {
            const TDate newYear{1, 1, from.year + 1};
            const TDate until = Before(newYear, to) ? newYear : to;
            share += double(DaysActual(until) - DaysActual(from)) / (IsLeap(from.year) ? 366 : 365);
            from = until;
        }
        debt *= 1.0 + rate / 100.0 * share;
    }
    // The remaining debt may be negative, and the last payment is then smaller than the regular
    // one.
    return payment + debt;
}

TEST(EngineFigures, LastLeasePaymentDiffersOnlyByTheDayCount) {
    struct Case {
        const char* rate;
        int years, termDays;
        const char* start;
    };
    const Case cases[] = {
        {"20", 10, 30, "01.01.2024"}, {"12", 3, 30, "15.01.2024"}, {"6,5", 5, 30, "15.03.2025"},
        {"9", 4, 90, "01.07.2024"},   {"3", 1, 30, "28.02.2023"},  {"15", 7, 90, "10.11.2026"},
    };
    for (const Case& c : cases) {
        const TCalc calc = Lease({{"RNTSATS", c.rate},
                                  {"TERMLEN", std::to_string(c.termDays)},
                                  {"LOPETIDY", std::to_string(c.years)}});
        TCalc dated = calc;
        // The date is replaced in place, so that the name still stands only once in the list.
        dated.inputs[1].second = c.start;
        const TOutcome outcome = Calculate(dated);
        ASSERT_EQ(outcome.status, 0) << dated.Describe();
        std::vector<long long> payments;
        for (const std::string& line : Split(outcome.course, '\r')) {
            const auto f = Split(line, ';');
            if (!f.empty() && f[0] == "T") payments.push_back(Field(f, 3));
        }
        const int termMonths = c.termDays / 30;
        // One payment is expected for each term: four years of quarterly terms give 48 / 3 = 16.
        ASSERT_EQ(payments.size(), std::size_t(c.years * 12 / termMonths)) << dated.Describe();
        // The first payment serves as the regular one in the model. The allowance grows with the
        // number of roundings: 120 monthly terms give 2 + 12 = 14 kroner, 16 quarterly ones 3.6.
        const double model = ModelLastPayment(100000, double(payments.front()), CommaNumber(c.rate),
                                              ParseDate(c.start), int(payments.size()), termMonths);
        // Each term's interest is rounded to whole kroner.
        EXPECT_NEAR(double(payments.back()), model, 2.0 + payments.size() / 10.0)
            << dated.Describe();
        // The gap between the day counts builds up with interest over the years, so a last payment
        // within a tenth of the first is asked only of leases up to five years.
        if (c.years <= 5) {
            EXPECT_NEAR(double(payments.back()), double(payments.front()),
                        0.1 * double(payments.front()))
                << dated.Describe();
        }
    }
}

}  // namespace
