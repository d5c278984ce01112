#include "engine/sim/simulering.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "engine/numbers.h"
#include "engine/sim/expression.h"
#include "engine/sim/loantypes.h"
#include "engine/sim/names.h"
#include "engine/text.h"

namespace korvant::engine {

namespace {

// Accumulators beyond this (kroner) mean the run has left any sensible range.
constexpr double kAccumulatorLimit = 1e15;
constexpr int kMaxLoanTypeDepth = 16;
constexpr int kMaxSearchTrials = 60;
// End value of a trial that left the sensible range.
constexpr double kTrialFailed = 3'000'000'000.0;
// No run goes on for more than 100 years after its payout.
constexpr int kRunLimitMonths = 1200;
// More events than this cannot happen within the run limit.
constexpr long kMaxEvents = 200'000;
constexpr std::int32_t kMaxTermDays = 35640;
constexpr int kMaxDurationDays = 35640;
constexpr int kLastPayoutYear = 9999;

// Nearest integer, halves to even; NaN gives 0. Adding and taking away 2^52 rounds in the
// default rounding mode without a library call.
double R(double x) {
    if (!(std::fabs(x) < 0x1p52)) return x == x ? x : 0.0;  // already whole (or infinite)
    const double shift = std::copysign(0x1p52, x);
    return (x + shift) - shift;
}

bool InInt32(double x) {
    return std::isfinite(x) && x <= std::numeric_limits<std::int32_t>::max() &&
           x >= std::numeric_limits<std::int32_t>::min();
}

std::int32_t AddSat(std::int32_t a, double b) {
    return SaturateToInt32(static_cast<double>(a) + b);
}

std::string_view TrimView(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

void TShortText::Assign(std::string_view text) {
    length_ = static_cast<std::uint8_t>(std::min(text.size(), kMax));
    if (length_ > 0) std::memcpy(text_.data(), text.data(), length_);
}

// The run's arithmetic on a bare state, shared by the real run (owner set: cash flows and
// hooks) and the trial runs of the term-amount search (owner null).
struct TSimCore {
    // The run's own calendar: never the process's or the thread's.
    static TCalendar Cal(const TSimState& s) { return static_cast<TCalendar>(s.Calendar); }
    static double Days(const TSimState& s, TPackedDate from, TPackedDate to) {
        return static_cast<double>(DayNumber(to, Cal(s))) - DayNumber(from, Cal(s));
    }

    static TAccumulators Accumulators(const TSimState& s) {
        return {s.Balance,   s.AccruedInterest, s.AccruedFees,   s.SecondLine,     s.TotalPaidOut,
                s.TotalPaid, s.TotalFees,       s.TotalInterest, s.TotalSecondLine};
    }

    static bool Sane(const TSimState& s) {
        for (double v : {s.Balance, s.AccruedInterest, s.AccruedFees, s.SecondLine, s.TotalPaidOut,
                         s.TotalPaid, s.TotalFees, s.TotalInterest, s.TotalSecondLine})
            if (!std::isfinite(v) || std::fabs(v) > kAccumulatorLimit) return false;
        return !s.Fault;
    }

    static void ComputeDailyRates(TSimState& s) {
        const double basis = InterestDayBasis(s.Current ? s.Current : s.PayoutDate, Cal(s));
        for (auto& band : s.Bands) band.Daily = band.Rate / 100000.0 / basis;
        s.SecondDaily = s.SecondRate / 100000.0 / basis;
    }

    // Whether one term's simple interest at some rate reaches the whole debt, where the
    // formulas of interest in advance and compounding no longer hold.
    static bool RatesTooLarge(const TSimState& s) {
        if (s.RateOutOfRange) return true;
        const double days = std::max(s.TermDays, 1);
        for (const auto& band : s.Bands)
            if (std::fabs(band.Daily * days) >= 1.0) return true;
        return std::fabs(s.SecondDaily * days) >= 1.0;
    }

    // Interest (negative for a debt) on `balance` over `days` through the three bands.
    static double BandInterest(const TSimState& s, double balance, double days) {
        double debt = -balance;
        double perDay = 0.0;
        for (int k = 2; k >= 1; --k) {
            const auto& band = s.Bands[static_cast<std::size_t>(k)];
            if (band.Rate != 0 && debt > band.Limit) {
                perDay += band.Daily * (debt - band.Limit);
                debt = band.Limit;
            }
        }
        perDay += s.Bands[0].Daily * debt;
        return -perDay * days;
    }

    static void AccrueTo(TSimState& s, TPackedDate date) {
        const double days = Days(s, s.LastAccrual, date);
        if (days != 0.0) {
            // Interest taken in advance sits in the balance until the term it pays for is
            // over; it bears no interest itself, so a term grows the debt by one term's rate.
            const double base =
                s.LastAccrual < s.AdvanceUntil ? s.Balance - s.AdvanceInterest : s.Balance;
            const double interest = BandInterest(s, base, days);
            s.AccruedInterest += interest;
            s.TotalInterest -= interest;
            if (s.SecondRate != 0) {
                double base = R(s.Balance);
                if (s.SecondCeiling > 0 && s.SecondCeiling < std::fabs(base))
                    base = std::copysign(static_cast<double>(s.SecondCeiling), base);
                const double g = s.SecondDaily * base * days;
                s.SecondLine += g;
                s.TotalSecondLine -= g;
            }
        }
        s.LastAccrual = date;
        if (date >= s.AdvanceUntil) s.AdvanceInterest = 0.0;
    }

    static void ChargeFee(TSimState& s, double fee) {
        s.AccruedFees -= fee;
        s.TotalFees += fee;
    }

    static void CashFlow(TSimulering* owner, double amount) {
        if (owner) owner->AddCashFlow(amount);
    }

    static void Take(TSimState& s, TSimulering::TProgramRegisters& r, double& component) {
        const double v = component;
        const double rounded = R(v);
        switch (r.Mode) {
            case 'A': {
                const double take = r.A + rounded < 0.0 ? -r.A : rounded;
                component = v - take;
                r.A += take;
                break;
            }
            case 'K':
                component = v - rounded;
                r.K += rounded;
                break;
            case 'B':
                component = v - rounded;
                r.B += rounded;
                break;
            default:  // 'U': only the carry moves
                s.Carry = AddSat(s.Carry, -rounded);
                break;
        }
    }

    static void Compound(TSimState& s) {
        const double days = Days(s, s.LastCompound, s.Current);
        const double e = s.Bands[0].Daily * days;
        s.LastCompound = s.Current;
        if (e == 0.0) return;
        if (1.0 - e <= 1e-9) {
            s.Fault = true;
            return;
        }
        const double growth = (R(s.AccruedInterest) + R(s.SecondLine)) * e / (1.0 - e);
        s.AccruedInterest += growth;
        s.TotalInterest -= growth;
    }

    static void RunProgram(TSimState& s, std::string_view program, TSimulering* owner) {
        TSimulering::TProgramRegisters r;
        r.A = s.Carry;
        r.K = 0.0;
        r.B = -static_cast<double>(s.Carry);
        s.Carry = 0;
        r.Mode = 'A';
        char advanceMode = 0;
        for (char raw : program) {
            const char c = (raw >= 'a' && raw <= 'z') ? static_cast<char>(raw - 'a' + 'A') : raw;
            switch (c) {
                case 'A':
                case 'B':
                case 'K':
                case 'U': r.Mode = c; break;
                case 'R': Take(s, r, s.AccruedInterest); break;
                case 'S':
                    Compound(s);
                    Take(s, r, s.AccruedInterest);
                    break;
                case 'I':
                case 'T': Take(s, r, s.Balance); break;
                case 'O': Take(s, r, s.AccruedFees); break;
                case 'F': Take(s, r, s.SecondLine); break;
                case 'E': advanceMode = r.Mode; break;
                case 'X':
                    r.B += r.A;
                    s.Carry = RoundToInt32(r.A);
                    r.A = 0.0;
                    break;
                default: break;
            }
        }
        s.Balance += r.A + r.K;
        s.TotalPaid += r.B;
        s.LastProgramB = r.B;
        // Interest up to the next term taken in advance: into the balance (modes A and K),
        // where it bears none itself until that term, or paid at once. An overpaid balance,
        // which goes back to the customer, owes nothing in advance.
        const bool intoBalance = advanceMode == 'A' || advanceMode == 'K';
        if (advanceMode != 0 && (!intoBalance || R(s.Balance) < 0.0)) {
            const double days = Days(s, s.Current, s.NextTerm);
            // The interest the balance will accrue up to the next term (negative for a debt).
            const double c = R(BandInterest(s, s.Balance, days));
            if (intoBalance) {
                s.Balance += c;
                s.AdvanceInterest = c;
                s.AdvanceUntil = s.NextTerm;
            } else {
                s.TotalPaid += c;
                CashFlow(owner, c);
            }
            s.AccruedInterest -= c;
        }
        if (r.B != 0.0) CashFlow(owner, r.B);
    }

    // Steps 1-3 of a term: the counter, the fee, the carry and the program. False when the
    // term lies before the first due date (nothing paid).
    static bool TermSteps(TSimState& s, TSimulering* owner) {
        s.TermIndex = SaturateToInt32(static_cast<std::int64_t>(s.TermIndex) + s.TermDays / 30);
        s.NextTerm = AddMonths(s.FirstDue, s.TermIndex);
        if (s.Current < s.FirstDue) {
            s.NextTerm = s.FirstDue;
            s.TermIndex = 0;
            return false;
        }
        ChargeFee(s, s.TermFee);
        s.Carry = AddSat(s.Carry, s.TermAmount);
        std::string_view program;
        if (!s.FirstTermDone && !s.FirstTermProgram.Empty()) {
            program = s.FirstTermProgram.View();
        } else if (s.MonthSet & (1u << (MonthOf(s.Current) - 1))) {
            program = s.AltTermProgram.View();
        } else {
            program = s.TermProgram.View();
        }
        s.FirstTermDone = true;
        RunProgram(s, program, owner);
        if (s.TermAmount < 0) s.Status = simstatus::NegativeTermAmount;
        s.TermAmount = AddSat(s.TermAmount, -static_cast<double>(s.TermStep));
        return true;
    }

    // After a change of the first due date the next term is the first one not in the past.
    static void AlignNextTerm(TSimState& s) {
        const int months = std::max(s.TermDays / 30, 1);
        for (int guard = 0; s.NextTerm < s.Current && guard < kRunLimitMonths + 1; ++guard) {
            s.TermIndex += months;
            s.NextTerm = AddMonths(s.FirstDue, s.TermIndex);
        }
    }

    static void SetEndFromDuration(TSimState& s) {
        if (s.DurationDays == 0) return;
        const int d = s.DurationDays;
        int months = d / 30;
        int days = d % 30;
        if (days < 0) {
            days += 30;
            months -= 1;
        }
        const TPackedDate base = AddMonths(s.PayoutDate, months);
        // The days go onto the day field as they are, as the calendar of 30-day months does.
        s.EndDate = (base & ~TPackedDate{0xFF}) | ((base & 0xFF) + static_cast<TPackedDate>(days));
    }

    static double StandardInstalment(const TSimState& s) {
        std::int64_t n = 1;
        if (s.TermDays > 0 && s.EndDate != 0 && s.FirstDue != 0)
            n = (static_cast<std::int64_t>(DayNumber360(s.EndDate)) - DayNumber360(s.FirstDue)) /
                    s.TermDays +
                1;
        if (n < 1) n = 1;
        return R(0.5 - R(s.Balance) / static_cast<double>(n));
    }

    static NameLookup ValueLookup(const TSimState& s) {
        return [&s](std::string_view name) -> std::optional<double> {
            if (SameName(name, "RENTESATS") || SameName(name, "RNTSATS"))
                return s.Bands[0].Rate / 1000.0;
            if (SameName(name, "PROVISJON")) return s.TermFee;
            if (SameName(name, "TERMINLENGDE") || SameName(name, "TERMLEN"))
                return static_cast<double>(s.TermDays);
            return std::nullopt;
        };
    }

    // Parameter 9 of the list, for the payout-date names of the date language.
    static DateLookup PayoutLookup(const TSimState& s, const TSimulering* owner) {
        return [&s, owner](std::string_view name) -> std::optional<TPackedDate> {
            if (!SameName(name, "UTBETALINGSDATO") && !SameName(name, "DISKONTERINGSDATO") &&
                !SameName(name, "DSKDTO"))
                return std::nullopt;
            if (owner) {
                const auto& list = owner->Parameters();
                for (auto it = list.rbegin(); it != list.rend(); ++it) {
                    if (it->Number != param::PayoutDate) continue;
                    // The payout date itself may not refer to the payout date.
                    if (auto d = ParseDateExpression(ParameterValue(it->Number, it->Text), {},
                                                     ValueLookup(s)))
                        return d;
                    break;
                }
            }
            if (s.PayoutDate != 0) return s.PayoutDate;
            return std::nullopt;
        };
    }

    static bool ReadAmount(std::string_view value, const TSimState& s, double& out) {
        auto v = Evaluate(value, ValueLookup(s));
        if (!v) return false;
        const double r = R(*v);
        if (!InInt32(r)) return false;
        out = r;
        return true;
    }

    static bool ReadRate(std::string_view value, TSimState& s, std::int32_t& out) {
        auto v = Evaluate(value, ValueLookup(s));
        if (!v) return false;
        const double held = R(*v * 1000.0);
        if (!InInt32(held)) s.RateOutOfRange = true;
        out = SaturateToInt32(held);
        return true;
    }

    static bool ReadDays(std::string_view value, const TSimState& s, std::int32_t& out) {
        auto d = ParseDuration(value, ValueLookup(s));
        if (!d) return false;
        out = d->TotalDays();
        return true;
    }

    static bool ReadDate(std::string_view value, const TSimState& s, const TSimulering* owner,
                         TPackedDate& out) {
        auto d = ParseDateExpression(value, PayoutLookup(s, owner), ValueLookup(s));
        if (!d) return false;
        out = *d;
        return true;
    }

    // The loan types being applied (innermost last) and what is left of the budget of one
    // outermost application; one per application, so nothing of it is shared.
    struct TLoanTypeChain {
        std::array<const TLoanTypeSection*, kMaxLoanTypeDepth> Active{};
        int Nesting = 0;
        int Budget = 256;
    };

    static void ApplyLoanType(TSimState& s, const TSimulering* owner, std::string_view name,
                              TLoanTypeChain* chain);

    // Sets one parameter directly in the state; returns its numeric value (0 when it has
    // none or did not read).
    static double Apply(TSimState& s, const TSimulering* owner, ParamNo number,
                        std::string_view text, TLoanTypeChain* chain = nullptr) {
        const std::string_view v = ParameterValue(number, text);
        double x = 0.0;
        std::int32_t i = 0;
        TPackedDate d = 0;
        switch (number) {
            case param::LoanAmount:
                if (ReadAmount(v, s, x)) s.LoanAmount = x;
                return x;
            case param::Rate:
            case param::Rate2:
            case param::Rate3: {
                if (!ReadRate(v, s, i)) return 0.0;
                s.Bands[static_cast<std::size_t>(number - param::Rate)].Rate = i;
                return i;
            }
            case param::SecondRate:
                if (ReadRate(v, s, i)) s.SecondRate = i;
                return i;
            case param::Limit2:
            case param::Limit3:
                if (ReadAmount(v, s, x))
                    s.Bands[number == param::Limit2 ? 1 : 2].Limit = static_cast<std::int32_t>(x);
                return x;
            case param::SecondCeiling:
                if (ReadAmount(v, s, x)) s.SecondCeiling = static_cast<std::int32_t>(x);
                return x;
            case param::TermFee:
                if (ReadAmount(v, s, x)) s.TermFee = x;
                return x;
            case param::LoanType: ApplyLoanType(s, owner, v, chain); return 0.0;
            case param::PayoutDate:
                if (ReadDate(v, s, owner, d)) s.PayoutDate = d;
                return d;
            case param::FirstDue:
                if (ReadDate(v, s, owner, d)) {
                    s.FirstDue = d;
                    s.TermIndex = 0;
                    s.NextTerm = d;
                }
                return d;
            case param::TermLength:
                if (ReadDays(v, s, i)) s.TermDays = i;
                return i;
            case param::CapPeriod:
                if (ReadDays(v, s, i)) s.CapPeriodDays = i;
                return i;
            case param::MonthSet: s.MonthSet = ParseMonthSet(v); return s.MonthSet;
            case param::Duration:
                if (ReadDays(v, s, i))
                    s.DurationDays = std::clamp(i, -kMaxDurationDays * 10, kMaxDurationDays * 10);
                return i;
            case param::EndDate:
                if (ReadDate(v, s, owner, d)) s.EndDate = d;
                return d;
            case param::Calendar: {
                const int mode = ParseCalendarText(v);
                if (mode >= 0) s.Calendar = mode;
                return s.Calendar;
            }
            case param::YearEndAddition:
                if (ReadAmount(v, s, x)) s.YearEndAddition = static_cast<std::int32_t>(x);
                return x;
            case param::TermAmount: s.TermAmountProgram.Assign(v); return 0.0;
            case param::EstablishmentFee:
                if (ReadAmount(v, s, x)) s.EstablishmentFee = x;
                return x;
            case param::Extraordinary:
                if (ReadAmount(v, s, x)) s.ExtraordinaryPending += x;
                return x;
            case param::FallingStep:
                if (auto e = Evaluate(v, ValueLookup(s))) s.FallingStep = *e != 0.0;
                return s.FallingStep;
            case param::TermProgram: s.TermProgram.Assign(v); return 0.0;
            case param::FirstTermProgram: s.FirstTermProgram.Assign(v); return 0.0;
            case param::TermZeroProgram: s.TermZeroProgram.Assign(v); return 0.0;
            case param::EstablishmentProgram: s.EstablishmentProgram.Assign(v); return 0.0;
            case param::CapProgram: s.CapProgram.Assign(v); return 0.0;
            case param::InterestFromDayBefore:
            case param::InterestFromDayBefore2:
                if (auto e = Evaluate(v, ValueLookup(s))) s.InterestFromDayBefore = *e != 0.0;
                return s.InterestFromDayBefore;
            case param::FlagOdms:
                if (auto e = Evaluate(v, ValueLookup(s))) s.FlagOdms = *e != 0.0;
                return s.FlagOdms;
            case param::FlagRntGf:
                if (auto e = Evaluate(v, ValueLookup(s))) s.FlagRntGf = *e != 0.0;
                return s.FlagRntGf;
            case param::InterestMethod:
            case param::Inert33:
                // Read, without effect in this engine.
                if (auto e = Evaluate(v, ValueLookup(s))) return *e;
                return 0.0;
            default:
                // 11 and 56 belong to the list walk; the rest are accepted without effect.
                return 0.0;
        }
    }

    static void ApplyExtraordinary(TSimState& s, TSimulering* owner) {
        const double x = s.ExtraordinaryPending;
        s.ExtraordinaryPending = 0.0;
        if (x == 0.0) return;
        s.Balance += x;
        if (x > 0.0)
            s.TotalPaid -= x;
        else
            s.TotalPaidOut -= x;
        CashFlow(owner, -x);
    }
};

void TSimCore::ApplyLoanType(TSimState& s, const TSimulering* owner, std::string_view name,
                             TLoanTypeChain* chain) {
    // The table the run started with; outside a run the current one.
    std::shared_ptr<const TLoanTypes> current;
    const TLoanTypes* types = owner ? owner->loanTypes_.get() : nullptr;
    if (!types) {
        current = CurrentLoanTypes();
        types = current.get();
    }
    const TLoanTypeSection* section = types->Find(name);
    if (!section) return;
    TLoanTypeChain outermost;
    TLoanTypeChain& c = chain ? *chain : outermost;
    // A loan type naming itself (directly or through others) ends here, and so does a
    // chain of types that would fan out without end.
    if (c.Nesting >= kMaxLoanTypeDepth || c.Budget <= 0) return;
    for (int i = 0; i < c.Nesting; ++i)
        if (c.Active[static_cast<std::size_t>(i)] == section) return;
    --c.Budget;
    c.Active[static_cast<std::size_t>(c.Nesting++)] = section;
    struct TLeave {
        int& nesting;
        ~TLeave() { --nesting; }
    } leave{c.Nesting};
    const std::string_view text = section->Body;
    auto separator = [](char c) {
        return c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
    };
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && separator(text[pos])) ++pos;
        if (pos >= text.size()) break;
        std::size_t valueStart = 0;
        const ParamNo number = MatchParameter(text, pos, valueStart);
        if (number == 0) {
            while (pos < text.size() && !separator(text[pos])) ++pos;
            continue;
        }
        std::size_t end = valueStart;
        while (end < text.size() && !separator(text[end])) ++end;
        Apply(s, owner, number, text.substr(valueStart, end - valueStart), &c);
        pos = end;
    }
}

TSimulering::TSimulering() = default;
TSimulering::~TSimulering() = default;

// ---- virtual operations -------------------------------------------------------------------

void TSimulering::AddCashFlow(double amount) { AddCashFlowAt(LastAccrual, amount); }

void TSimulering::AddCashFlowAt(TPackedDate date, double amount) { cashFlows_.Add(date, amount); }

std::int16_t TSimulering::GetCapPeriod() {
    return static_cast<std::int16_t>(std::clamp(CapPeriodDays, -32768, 32767));
}

void TSimulering::OnCapitalisation() {
    if (!CapProgram.Empty()) RunProgram(CapProgram.View());
}

void TSimulering::OnTerm() {
    const TAccumulators before = TSimCore::Accumulators(*this);
    if (!TSimCore::TermSteps(*this, this)) return;
    const double programB = LastProgramB;
    if (R(Balance) > 0.0) {
        // Overpaid: the surplus goes back to the customer at this term, so the cash flows
        // hold what was really paid.
        TotalPaid += Balance;
        AddCashFlow(Balance);
        Balance = 0.0;
    }
    ++Result.TermCount;
    if (IsLastTerm()) FinishEnd();
    // What the customer paid at this term, counting fees and second-line amounts charged
    // since the previous term and left owing.
    const double payment = -(programB + (AccruedFees - MarkFees) + (SecondLine - MarkSecond));
    if (Result.TermCount == 1) {
        Result.FirstPayment = payment;
        Result.FirstPrincipal = (Balance - before.Balance) + (TotalPaidOut - before.TotalPaidOut);
    } else if (Result.TermCount == 2) {
        Result.SecondPayment = payment;
    }
    MarkFees = AccruedFees;
    MarkSecond = SecondLine;
}

void TSimulering::OnSnapshot(TPackedDate) {
    Result.Sums12 = TSimCore::Accumulators(*this);
    Result.SnapshotTaken = true;
}

void TSimulering::OnYearEnd() {
    if (R(Balance) < 0.0) YearTotal += YearEndAddition;
}

bool TSimulering::IsFinished(TPackedDate limit) {
    if (Current == limit) return true;
    if (Current != NextTerm) return false;
    return -(R(Balance) + R(AccruedInterest) + R(SecondLine)) < 1.0;
}

void TSimulering::OnChangeDate(TPackedDate date) {
    while (ChangeIndex < dated_.size() && dated_[ChangeIndex].Date <= date) {
        const auto& entry = dated_[ChangeIndex];
        const double value = TSimCore::Apply(*this, this, entry.Number, entry.Text);
        if (entry.Number == param::Duration) TSimCore::SetEndFromDuration(*this);
        OnParameterChange(entry.Number, date, value);
        ++ChangeIndex;
    }
    TSimCore::ComputeDailyRates(*this);
    if (TermDays < 30 || TermDays > kMaxTermDays) {
        Status = simstatus::BadTermLength;
        return;
    }
    if (EndDate != 0 && TSimCore::Days(*this, PayoutDate, EndDate) > 35640) {
        Status = simstatus::TooLong;
        return;
    }
    if (EndDate != 0 && EndDate < Current) {
        Status = simstatus::EndBeforeFirstDue;
        return;
    }
    if (TSimCore::RatesTooLarge(*this)) {
        Status = simstatus::RateTooLarge;
        return;
    }
    TSimCore::ApplyExtraordinary(*this, this);
    TSimCore::AlignNextTerm(*this);
    DecideTermAmount();
}

bool TSimulering::IsLastTerm() {
    if (LastTermDate != 0 && Current >= LastTermDate) return true;
    return R(Balance) + R(AccruedInterest) >= 0.0;
}

void TSimulering::AfterRun() {
    if (R(Balance) < 0.0) YearTotal += YearEndAddition;
}

void TSimulering::SaveState() { Saved = TSimCore::Accumulators(*this); }

void TSimulering::AtStart() {
    if (!EstablishmentProgram.Empty()) RunProgram(EstablishmentProgram.View());
}

void TSimulering::OnParameterChange(int, TPackedDate, double) {}

// ---- parameters -------------------------------------------------------------------------

void TSimulering::SetParameter(ParamNo number, std::string_view text) {
    parameters_.push_back({number, CutParameterText(text)});
    hasRun_ = false;
}

void TSimulering::SetParameters(std::string_view text) {
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find_first_of(";\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view item = text.substr(pos, end - pos);
        std::size_t valueStart = 0;
        if (const ParamNo number = MatchParameter(item, 0, valueStart))
            SetParameter(number, item.substr(valueStart));
        pos = end + 1;
    }
    hasRun_ = false;
}

void TSimulering::ApplyLoanType(std::string_view name) {
    loanTypes_ = CurrentLoanTypes();
    TSimCore::ApplyLoanType(*this, this, name, nullptr);
    hasRun_ = false;
}

// ---- the run --------------------------------------------------------------------------------

void TSimulering::Reset() {
    const double target = TargetBalance;
    const double residual = Residual;
    const TShortText endProgram = EndProgram;
    const TPackedDate lastTerm = LastTermDate;
    static_cast<TSimState&>(*this) = TSimState{};
    TargetBalance = target;
    Residual = residual;
    EndProgram = endProgram;
    LastTermDate = lastTerm;
    cashFlows_.Clear();
    dated_.clear();
    searchTrials_ = 0;
}

void TSimulering::ApplyList() {
    TPackedDate changeDate = 0;  // 0 = the start of the loan
    for (const auto& entry : parameters_) {
        if (entry.Number == param::ChangeDate) {
            TPackedDate d = 0;
            if (TSimCore::ReadDate(ParameterValue(entry.Number, entry.Text), *this, this, d))
                changeDate = d;
            continue;
        }
        if (entry.Number == param::ResetChangeDate) {
            changeDate = 0;
            continue;
        }
        if (changeDate == 0)
            TSimCore::Apply(*this, this, entry.Number, entry.Text);
        else
            dated_.push_back({changeDate, entry.Number, entry.Text});
    }
    std::stable_sort(
        dated_.begin(), dated_.end(),
        [](const TDatedParameter& a, const TDatedParameter& b) { return a.Date < b.Date; });
}

void TSimulering::Run() {
    hasRun_ = false;
    Reset();
    // One table for the whole run, whatever replaces it meanwhile.
    loanTypes_ = CurrentLoanTypes();
    if (loanTypes_->Find("STANDARD")) TSimCore::ApplyLoanType(*this, this, "STANDARD", nullptr);
    ApplyList();

    if (PayoutDate == 0 || !IsValidDate(PayoutDate)) {
        Status = simstatus::NoPayoutDate;
        return;
    }
    // Date arithmetic saturates at the last year it can hold; a loan must end well before.
    if (YearOf(PayoutDate) > kLastPayoutYear) {
        Status = simstatus::TooLong;
        return;
    }
    TSimCore::SetEndFromDuration(*this);
    if (FirstDue == 0)
        FirstDue = AddMonths(PayoutDate, std::clamp(TermDays / 30, 0, kRunLimitMonths));
    if (EndDate != 0) {
        if (TSimCore::Days(*this, PayoutDate, EndDate) > 35640) {
            Status = simstatus::TooLong;
            return;
        }
        if (EndDate < FirstDue) {
            Status = simstatus::EndBeforeFirstDue;
            return;
        }
    }
    if (FirstDue < PayoutDate || !IsValidDate(FirstDue)) {
        Status = simstatus::FirstDueBeforePayout;
        return;
    }
    if (TermDays < 30 || TermDays > kMaxTermDays) {
        Status = simstatus::BadTermLength;
        return;
    }
    Start();
    if (Status == 0) DecideTermAmount();
    if (Status == 0) {
        SnapshotDate = AddMonths(PayoutDate, 12);
        MainLoop();
    }
    if (Status == 0) {
        AfterRun();
        if (!TSimCore::Sane(*this)) Status = simstatus::RateTooLarge;
    }
    if (!Result.SnapshotTaken) Result.Sums12 = TSimCore::Accumulators(*this);
    if (Result.EndDate == 0) Result.EndDate = Current;
    hasRun_ = Status == 0;
}

void TSimulering::Start() {
    LastAccrual = Current = PayoutDate;
    LastCompound = PayoutDate;
    NextYearEnd = FirstOfYear(AddMonths(PayoutDate, 12));
    if (InterestFromDayBefore) LastAccrual = AddDays(PayoutDate, -1);
    const TPackedDate accrualStart = LastAccrual;
    TSimCore::ComputeDailyRates(*this);
    if (TSimCore::RatesTooLarge(*this)) {
        Status = simstatus::RateTooLarge;
        return;
    }

    Balance = -LoanAmount;
    TotalPaidOut += LoanAmount;
    AddCashFlow(LoanAmount);
    TSimCore::ApplyExtraordinary(*this, this);

    SaveState();
    MarkFees = AccruedFees;
    MarkSecond = SecondLine;
    TSimCore::ChargeFee(*this, EstablishmentFee);
    AtStart();

    // Fees of the terms skipped before the first due date.
    const std::int64_t skipped =
        (static_cast<std::int64_t>(TSimCore::Days(*this, PayoutDate, FirstDue)) - TermDays / 3) /
        TermDays;
    if (skipped > 0) TSimCore::ChargeFee(*this, static_cast<double>(skipped) * TermFee);

    NextTerm = FirstDue;
    TermIndex = 0;

    // One term before the first due date: the term-zero program sees the interest of the
    // broken period; then the accrual is taken back to where it started.
    const TPackedDate termZero = AddMonths(FirstDue, -(TermDays / 30));
    TSimCore::AccrueTo(*this, termZero);
    if (!TermZeroProgram.Empty()) {
        Current = termZero;
        RunProgram(TermZeroProgram.View());
    }
    Current = PayoutDate;
    TSimCore::AccrueTo(*this, accrualStart);

    const int capMonths = GetCapPeriod() / 30;
    NextCap = kNeverDate;
    if (capMonths > 0) {
        NextCap = FirstOfYear(PayoutDate);
        for (int guard = 0; NextCap <= PayoutDate && guard <= 12; ++guard)
            NextCap = AddMonths(NextCap, capMonths);
    }
    if (!TSimCore::Sane(*this)) Status = simstatus::RateTooLarge;
}

void TSimulering::DecideTermAmount() {
    const std::string_view program = TrimView(TermAmountProgram.View());
    if (program.empty()) {
        SearchTermAmount(0.0);
        return;
    }
    if (SameName(program, "NBLNSLUTTSALDO")) {
        SearchTermAmount(TargetBalance);
        return;
    }
    if (SameName(program, "LEASING")) {
        // Payment in advance of an annuity with a residual value.
        const double pv = -Balance;
        const double fv = TargetBalance;
        const double n = std::max(static_cast<double>(DurationDays) / TermDays, 1.0);
        const double i = Bands[0].Rate / 1000.0 / 100.0 * TermDays / 360.0;
        double amount = 0.0;
        if (i == 0.0) {
            amount = (pv - fv) / n;
        } else {
            const double growth = std::pow(1.0 + i, n);
            const double growth1 = std::pow(1.0 + i, n - 1.0);
            amount = (pv - fv / growth) / ((growth1 - 1.0) / (growth1 * i) + 1.0);
        }
        amount = R(amount);
        if (!InInt32(amount)) {
            Status = simstatus::RateTooLarge;
            return;
        }
        TermAmount = static_cast<std::int32_t>(amount);
        TermStep = 0;
        return;
    }
    const TSimState& s = *this;
    auto lookup = [&s](std::string_view name) -> std::optional<double> {
        if (SameName(name, "STDAVDRAG")) return TSimCore::StandardInstalment(s);
        return TSimCore::ValueLookup(s)(name);
    };
    if (auto v = Evaluate(program, lookup)) {
        TermAmount = RoundToInt32(*v);
        TermStep = 0;
    }
}

double TSimulering::StandardInstalment() const { return TSimCore::StandardInstalment(*this); }

double TSimulering::TrialEndValue(double amount, std::int32_t step, double target) {
    ++searchTrials_;
    TSimState s = *this;
    s.TermAmount = RoundToInt32(amount);
    s.TermStep = step;
    s.Status = 0;
    TPackedDate limit = AddDays(EndDate, 1);
    const TPackedDate runLimit = AddMonths(PayoutDate, kRunLimitMonths);
    for (long events = 0;; ++events) {
        if (s.Current == limit && s.Current != s.NextTerm) break;
        if (events > kMaxEvents) return kTrialFailed;
        if (s.Current == s.NextTerm) TSimCore::TermSteps(s, nullptr);
        bool changed = false;
        while (s.ChangeIndex < dated_.size() && dated_[s.ChangeIndex].Date <= s.Current) {
            const auto& entry = dated_[s.ChangeIndex];
            TSimCore::Apply(s, this, entry.Number, entry.Text);
            if (entry.Number == param::Duration) TSimCore::SetEndFromDuration(s);
            ++s.ChangeIndex;
            changed = true;
        }
        if (changed) {
            // A change the real run will refuse ends the trial here; the run then stops
            // with its status at that date.
            if (s.TermDays < 30 || s.TermDays > kMaxTermDays || s.EndDate == 0 ||
                s.EndDate < s.Current)
                break;
            limit = AddDays(s.EndDate, 1);
            if (limit > runLimit) break;
            TSimCore::ComputeDailyRates(s);
            TSimCore::ApplyExtraordinary(s, nullptr);
            TSimCore::AlignNextTerm(s);
        }
        TPackedDate next = std::min({s.NextTerm, s.NextCap, s.NextYearEnd});
        if (limit > s.Current) next = std::min(next, limit);
        if (s.ChangeIndex < dated_.size())
            next = std::min(next, std::max(dated_[s.ChangeIndex].Date, s.Current));
        if (next > runLimit || next < s.Current) return kTrialFailed;
        TSimCore::AccrueTo(s, next);
        s.Current = next;
        if (s.Current == s.NextCap) {
            if (!s.CapProgram.Empty()) TSimCore::RunProgram(s, s.CapProgram.View(), nullptr);
            s.NextCap = AddMonths(s.NextCap, std::max(GetCapPeriod() / 30, 1));
        }
        if (s.Current == s.NextYearEnd) {
            TSimCore::ComputeDailyRates(s);
            s.NextYearEnd = AddMonths(s.NextYearEnd, 12);
        }
        if (!TSimCore::Sane(s)) return kTrialFailed;
    }
    const double value =
        -(R(s.Balance) + R(s.AccruedInterest) + R(s.AccruedFees) + R(s.SecondLine)) - target;
    return std::isfinite(value) ? value : kTrialFailed;
}

double TSimulering::SearchTermAmount(double target) {
    if (EndDate == 0) {
        // Nothing to search towards: neither a duration nor a term amount.
        Status = simstatus::NoDurationOrAmount;
        return 0.0;
    }
    const double debt = R(-Balance);
    const double rate = Bands[0].Rate;
    std::int32_t step = 0;
    if (FallingStep) {
        // Payments fall by the interest of one standard instalment per term, as a serial
        // loan's do; the search then finds the first payment.
        const double instalment = TSimCore::StandardInstalment(*this);
        step = RoundToInt32(instalment * rate * TermDays / 36'000'000.0);
    }
    TermStep = step;

    const double span = TSimCore::Days(*this, FirstDue, EndDate);
    double q0 = debt * rate * TermDays / 36'000'000.0;
    q0 += (EndDate > FirstDue && span > 0.0) ? -Balance / span * TermDays : -Balance;
    static constexpr double kMaxAmount = 2'000'000'000.0;
    auto clampAmount = [](double q) {
        if (!std::isfinite(q)) return 0.0;
        return std::clamp(q, -kMaxAmount, kMaxAmount);
    };
    q0 = clampAmount(q0);
    double prev = q0 + 2.0;
    double fprev = TrialEndValue(prev, step, target);
    double last = q0;
    double flast = TrialEndValue(last, step, target);
    double q = last;
    for (int trials = 2;; ++trials) {
        if (flast != fprev) {
            q = last - flast * (last - prev) / (flast - fprev);
        } else {
            q = last;
            if (flast == kTrialFailed) q = last / 2.0;
        }
        q = clampAmount(q);
        if (std::fabs(q - last) <= 1.0 || std::fabs(q - prev) <= 1.0) break;
        if (trials >= kMaxSearchTrials) {
            // No amount within reach pays this loan down.
            Status = simstatus::RateTooLarge;
            return 0.0;
        }
        prev = last;
        fprev = flast;
        last = q;
        flast = TrialEndValue(last, step, target);
    }
    if (flast == kTrialFailed) {
        Status = simstatus::RateTooLarge;
        return 0.0;
    }
    double result = 0.0;
    if (last < q)
        result = flast >= 0.0 ? R(q + 0.5) : R(last);
    else
        result = flast >= 0.0 ? R(last + 0.5) : R(last);
    TermAmount = SaturateToInt32(result);
    TermStep = step;
    return result;
}

void TSimulering::MainLoop() {
    const TPackedDate runLimit = AddMonths(PayoutDate, kRunLimitMonths);
    const int capMonths = std::max(GetCapPeriod() / 30, 1);
    long events = 0;
    for (;;) {
        const TPackedDate limit =
            ChangeIndex < dated_.size() ? std::max(dated_[ChangeIndex].Date, Current) : kNeverDate;
        NextChange = limit;
        while (Status == 0 && !IsFinished(limit)) {
            if (++events > kMaxEvents) {
                Status = simstatus::TooLong;
                break;
            }
            if (Current == NextTerm) {
                OnTerm();
                if (Status != 0) break;
            }
            TPackedDate next = std::min({limit, NextTerm, NextCap, NextYearEnd, SnapshotDate});
            if (next > runLimit) {
                // The loan would run on past any sensible end.
                Status = simstatus::TooLong;
                break;
            }
            if (next < Current) next = Current;
            AccrueTo(next);
            Current = next;
            if (Current == NextCap) {
                OnCapitalisation();
                NextCap = AddMonths(NextCap, capMonths);
            }
            if (Current == NextYearEnd) {
                ComputeDailyRates();
                OnYearEnd();
                NextYearEnd = AddMonths(NextYearEnd, 12);
            }
            if (Current == SnapshotDate) {
                OnSnapshot(Current);
                SnapshotDate = kNeverDate;
            }
            if (!TSimCore::Sane(*this)) Status = simstatus::RateTooLarge;
        }
        if (Status == simstatus::Finished) {
            Status = 0;
            break;
        }
        if (Status == 0 && !TSimCore::Sane(*this)) Status = simstatus::RateTooLarge;
        if (Status == 0 && limit != kNeverDate && Current == limit) {
            OnChangeDate(limit);
            continue;
        }
        break;
    }
}

void TSimulering::FinishEnd() {
    if (!CapProgram.Empty()) RunProgram(CapProgram.View());
    if (Residual != 0.0) Carry = AddSat(Carry, -R(Residual + Balance));
    RunProgram(EndProgram.View());
    Status = simstatus::Finished;
    Result.EndDate = Current;
    // The residual is due when the agreement ends (one term after its last term date), where
    // the leasing formula discounts it.
    if (Residual != 0.0) {
        TPackedDate due = NextTerm;
        if (LastTermDate != 0) due = AddMonths(LastTermDate, std::max(TermDays / 30, 0));
        AddCashFlowAt(std::max(due, Current), -Residual);
    }
}

void TSimulering::EnsureRun() {
    if (!hasRun_) Run();
}

void TSimulering::RunProgram(std::string_view program) {
    TSimCore::RunProgram(*this, program, this);
}

void TSimulering::AccrueTo(TPackedDate date) { TSimCore::AccrueTo(*this, date); }

void TSimulering::ChargeFee(double fee) { TSimCore::ChargeFee(*this, fee); }

void TSimulering::ComputeDailyRates() { TSimCore::ComputeDailyRates(*this); }

double TSimulering::EffectiveRate() {
    EnsureRun();
    if (Status != 0) return 0.0;
    return cashFlows_.EffectiveRate();
}

std::uint16_t TSimulering::GetCoreResult(std::string_view name, char* buffer,
                                         std::uint16_t capacity) {
    EnsureRun();
    char text[64];
    std::uint16_t status = Status;
    if (SameText(name, "EFFRNT")) {
        double rate = status == 0 ? cashFlows_.EffectiveRate() : 0.0;
        if (status == 0 && !cashFlows_.RateFound()) {
            // No rate is no figure: -1 would read as a rate of -1 %.
            status = simstatus::NoEffectiveRate;
            rate = 0.0;
        }
        std::snprintf(text, sizeof text, "%.3f", rate);
    } else if (SameText(name, "TERMBELOP")) {
        double amount = status == 0 ? R(Result.FirstPayment) : 0.0;
        if (!InInt32(amount)) {
            status = simstatus::RateTooLarge;
            amount = 0.0;
        }
        if (amount == 0.0) amount = 0.0;  // no "-0"
        std::snprintf(text, sizeof text, "%.0f", amount);
    } else {
        return status;
    }
    for (char* p = text; *p; ++p)
        if (*p == '.') *p = ',';
    const std::size_t length = std::strlen(text);
    if (length <= 30 && buffer && std::size_t{capacity} >= length + 2)
        std::memcpy(buffer, text, length + 1);
    return status;
}

}  // namespace korvant::engine
