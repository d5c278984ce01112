// The simulation core: a loan computed from event to event (payout, terms, capitalisation
// dates, year ends, the 12-month snapshot and dated parameter changes), configured by the
// numbered parameters and driven by letter programs at every term.
//
// Sign convention is the lender's: money owed by the customer is negative.
//
// Subclasses (the course of events) override the virtual operations; everything the trial
// runs of the term-amount search need lives in the trivially copyable TSimState, so a trial
// is a plain copy of the state and allocates nothing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dates.h"
#include "engine/sim/cashflow.h"
#include "engine/sim/parameters.h"

namespace korvant::engine {

// A date later than every real date.
inline constexpr TPackedDate kNeverDate = 0xFFFFFFFFu;

// Status words of a run. Codes other than 0 and 0xFFFF come from the core's message table.
namespace simstatus {
inline constexpr std::uint16_t Ok = 0;
inline constexpr std::uint16_t NegativeTermAmount = 1;  // "Siste innbetaling blir negativ"
inline constexpr std::uint16_t NoPayoutDate = 4;        // the calculations' own "date not given"
inline constexpr std::uint16_t BadTermLength = 23;      // "Feil i terminlengde"
inline constexpr std::uint16_t RateTooLarge = 102;      // "Rentesatsen er for stor"
inline constexpr std::uint16_t TooLong = 110;           // "Lånet løper for lenge"
inline constexpr std::uint16_t EndBeforeFirstDue = 111;
inline constexpr std::uint16_t NoDurationOrAmount = 113;  // "Løpetid eller terminbeløp må angis"
inline constexpr std::uint16_t FirstDueBeforePayout = 116;
inline constexpr std::uint16_t NoEffectiveRate = 119;  // "Effektiv rente kan ikke beregnes"
inline constexpr std::uint16_t Finished = 0xFFFF;
}  // namespace simstatus

// A short text kept inline (letter programs, the term-amount program), at most 255 bytes.
class TShortText {
public:
    static constexpr std::size_t kMax = 255;
    TShortText() = default;
    explicit TShortText(std::string_view text) { Assign(text); }
    void Assign(std::string_view text);
    std::string_view View() const { return {text_.data(), length_}; }
    bool Empty() const { return length_ == 0; }

private:
    std::uint8_t length_ = 0;
    std::array<char, kMax> text_{};
};

// One interest band: rate x 1000 (7.25 % is 7250), lower balance limit, daily rate.
struct TRateBand {
    std::int32_t Rate = 0;
    std::int32_t Limit = 0;
    double Daily = 0.0;
};

// The accumulators, copied by SaveState for later differences.
struct TAccumulators {
    double Balance = 0.0;
    double AccruedInterest = 0.0;
    double AccruedFees = 0.0;
    double SecondLine = 0.0;
    double TotalPaidOut = 0.0;
    double TotalPaid = 0.0;
    double TotalFees = 0.0;
    double TotalInterest = 0.0;
    double TotalSecondLine = 0.0;
};

struct TResultBlock {
    double FirstPayment = 0.0;    // what the customer paid at the first term, positive
    double FirstPrincipal = 0.0;  // principal repaid at the first term, positive
    double SecondPayment = 0.0;   // what the customer paid at the second term, positive
    std::int32_t TermCount = 0;   // terms paid
    TPackedDate EndDate = 0;      // date at which the loan was finished
    // Totals of the first 12 months (at the snapshot date, or at the end when earlier).
    bool SnapshotTaken = false;
    TAccumulators Sums12;
};

// The whole numeric state of a run (trivially copyable).
struct TSimState {
    // Accumulators.
    double Balance = 0.0;
    double AccruedInterest = 0.0;
    double AccruedFees = 0.0;
    double SecondLine = 0.0;
    double TotalPaidOut = 0.0;
    double TotalPaid = 0.0;  // sum of all B parts (negative: paid by the customer)
    double TotalFees = 0.0;
    double TotalInterest = 0.0;
    double TotalSecondLine = 0.0;

    TPackedDate LastAccrual = 0;
    int Calendar = 0;        // 0 "360", 1 "365", 2 "366"/"365(6)"
    std::int32_t Carry = 0;  // carry of the letter programs

    std::array<TRateBand, 3> Bands{};  // band 1 has limit 0
    std::int32_t SecondRate = 0;       // x 1000
    std::int32_t SecondCeiling = 0;
    double SecondDaily = 0.0;
    double TermFee = 0.0;
    double EstablishmentFee = 0.0;
    double LoanAmount = 0.0;
    std::int32_t TermDays = 0;
    std::int32_t CapPeriodDays = 0;
    std::int32_t DurationDays = 0;
    std::int32_t YearEndAddition = 0;  // parameter 21
    double YearTotal = 0.0;            // what parameter 21 fed at year ends

    TPackedDate PayoutDate = 0;
    TPackedDate FirstDue = 0;
    TPackedDate EndDate = 0;
    TPackedDate Current = 0;
    TPackedDate NextTerm = 0;
    std::int32_t TermIndex = 0;  // months since FirstDue
    TPackedDate NextCap = kNeverDate;
    TPackedDate NextYearEnd = kNeverDate;
    TPackedDate SnapshotDate = kNeverDate;
    TPackedDate NextChange = kNeverDate;
    TPackedDate LastCompound = 0;  // the last "S" (or the payout)
    // Interest taken in advance into the balance (negative) and the term it pays up to.
    double AdvanceInterest = 0.0;
    TPackedDate AdvanceUntil = 0;

    std::int32_t TermAmount = 0;
    std::int32_t TermStep = 0;

    TShortText TermProgram{"BROF"};
    TShortText AltTermProgram{"BROX"};
    TShortText FirstTermProgram;
    TShortText TermZeroProgram;
    TShortText EstablishmentProgram{"BROF"};
    TShortText CapProgram;
    TShortText TermAmountProgram;  // parameter 22
    std::uint16_t MonthSet = 0;    // bit 0 = January

    bool FallingStep = false;            // 46
    bool InterestFromDayBefore = false;  // 52 / 53
    bool FlagOdms = false;               // 54
    bool FlagRntGf = false;              // 55
    bool FirstTermDone = false;
    bool RateOutOfRange = false;        // a rate did not fit its field
    double ExtraordinaryPending = 0.0;  // parameter 44 waiting for its date
    bool Fault = false;                 // a formula left its range (reported as 102)
    double MarkFees = 0.0;              // AccruedFees and SecondLine after the previous term
    double MarkSecond = 0.0;
    double LastProgramB = 0.0;  // B sum of the last letter program

    // Set directly by the calculation; kept by the reset at the start of a run.
    double TargetBalance = 0.0;  // balance the term amount must leave at the end
    double Residual = 0.0;       // residual value settled at the last term
    TShortText EndProgram{"BT"};
    TPackedDate LastTermDate = 0;  // last term of the agreement

    std::uint16_t Status = simstatus::Ok;
    std::uint32_t ChangeIndex = 0;  // next dated parameter entry
    TAccumulators Saved;
    TResultBlock Result;
};

class TLoanTypes;

// A simulation keeps everything of its run in itself: separate simulations may run on separate
// threads at once; one simulation belongs to one thread at a time.
class TSimulering : public TSimState {
public:
    TSimulering();
    virtual ~TSimulering();
    TSimulering(const TSimulering&) = delete;
    TSimulering& operator=(const TSimulering&) = delete;

    // Virtual operations, in slot order.
    // Enters the amount at LastAccrual into the cash-flow table.
    virtual void AddCashFlow(double amount);
    virtual std::int16_t GetCapPeriod();
    virtual void OnCapitalisation();
    // Term handling, the end at the last term and the result block.
    virtual void OnTerm();
    virtual void OnSnapshot(TPackedDate date);
    virtual void OnYearEnd();
    virtual bool IsFinished(TPackedDate limit);
    // Applies the parameters dated up to `date` and decides the term amount again.
    virtual void OnChangeDate(TPackedDate date);
    virtual bool IsLastTerm();
    virtual void AfterRun();
    virtual void SaveState();
    // Runs the establishment program when it is not empty.
    virtual void AtStart();
    virtual void OnParameterChange(int kind, TPackedDate date, double value);

    // Parameters. Each call marks the simulation as not yet run.
    void SetParameter(ParamNo number, std::string_view text);
    // name=value items separated by ";" or line breaks; unknown names are skipped.
    void SetParameters(std::string_view text);
    // Applies a loan type of the loan-type table directly to the state (not to the list).
    void ApplyLoanType(std::string_view name);
    const std::vector<SimParameter>& Parameters() const { return parameters_; }

    // The whole run. Results call it once; a run that ended with a status runs again.
    void Run();
    void EnsureRun();
    bool HasRun() const { return hasRun_; }

    // "EFFRNT" (3 decimals) or "TERMBELOP" (0 decimals) with a decimal comma; the text is
    // copied only when capacity >= length + 2. Returns the run's status; after a failed run
    // the texts are "0,000" and "0". A rate that cannot be found is the status 119 (with the
    // text "0,000"), a payment beyond 32 bits 102.
    std::uint16_t GetCoreResult(std::string_view name, char* buffer, std::uint16_t capacity);

    // The effective rate of the last run in percent, -1 when none; 0 after a failed run.
    double EffectiveRate();
    const TCashFlowTable& CashFlows() const { return cashFlows_; }

    // Runs a letter program against the current state. A starts as Carry, B as -Carry, K as
    // 0 and Carry as 0; A, B, K and U choose where takes go (U: out of Carry); R takes the
    // accrued interest, S compounds it first, I and T the balance, O the fees, F the second
    // line; E takes the interest up to the next term in advance at the end; X pays A into B
    // and carries it. A take is rounded to whole kroner (halves to even, the remainder stays)
    // and in mode A never drives A below 0. At the end Balance += A + K, TotalPaid += B and B
    // is a cash flow.
    void RunProgram(std::string_view program);

    // "STDAVDRAG": minus the balance over the remaining number of terms, rounded.
    double StandardInstalment() const;

    // Trials of the last term-amount search(es) of the run.
    int SearchTrials() const { return searchTrials_; }

    // The scratch registers of one letter program.
    struct TProgramRegisters {
        double A = 0.0, K = 0.0, B = 0.0;
        char Mode = 'A';
    };

protected:
    // Accrues interest and the second line up to `date` (from LastAccrual).
    void AccrueTo(TPackedDate date);
    // Enters the amount at the given date into the cash-flow table.
    void AddCashFlowAt(TPackedDate date, double amount);
    void ChargeFee(double fee);
    void ComputeDailyRates();

private:
    struct TDatedParameter {
        TPackedDate Date = 0;
        ParamNo Number = 0;
        std::string Text;
    };

    void Reset();
    void ApplyList();
    void Start();
    void DecideTermAmount();
    void MainLoop();
    void FinishEnd();
    double SearchTermAmount(double target);
    double TrialEndValue(double amount, std::int32_t step, double target);

    std::vector<SimParameter> parameters_;
    std::vector<TDatedParameter> dated_;
    TCashFlowTable cashFlows_;
    std::shared_ptr<const TLoanTypes> loanTypes_;  // the loan-type table of the run
    bool hasRun_ = false;
    int searchTrials_ = 0;

    friend struct TSimCore;
};

}  // namespace korvant::engine
