/*
 * Follows calculations from creation through inputs and results to their end, mostly through the
 * exported functions. A small owner class picks the leasing or the loan export for each call and
 * also reaches the object behind the handle, so that state such as the dirty mark and the status
 * can be checked. The tests build on one another's rules: a failed check leaves a status that
 * later requests repeat, an unknown key neither fails nor calculates, and an exception ends as
 * status -1.
 */
#include "engine/finansiering.h"
#include "leasing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace korvant::engine {
namespace {

// Owns the handle and ends it in the destructor. Copying is forbidden because two owners would end
// the same calculation twice.
class Calc {
public:
    explicit Calc(bool leasing)
        : leasing_(leasing), handle_(leasing ? LeasInitialize() : LaanInitialize()) {}
    ~Calc() { leasing_ ? LeasTerminate(handle_) : LaanTerminate(handle_); }
    Calc(const Calc&) = delete;
    Calc& operator=(const Calc&) = delete;

    LeasHandle handle() const { return handle_; }
    // This rests on the handle being the address of the TFinansiering object itself; if handles
    // become anything else, the cast must change with them.
    TFinansiering& object() const { return *reinterpret_cast<TFinansiering*>(handle_); }

    void set(const char* name, const char* value) {
        // Every input is expected to be accepted with 0, even when its value is of no use. Faults
        // show up only when a result is asked for.
        EXPECT_EQ(leasing_ ? LeasInput(handle_, name, value) : LaanInput(handle_, name, value), 0);
    }

    // Status of a result; the text lands in `text` (untouched bytes stay 'Z').
    int16_t get(const char* name, uint16_t capacity = 200, uint16_t count = 0) {
        std::memset(buffer_, 'Z', sizeof buffer_);
        // The last byte ends the text even when the call writes nothing, so text is then a row of
        // 'Z'. The capacity should not go above 511, or this byte could be overwritten.
        buffer_[sizeof buffer_ - 1] = '\0';
        const int16_t status = leasing_ ? LeasGetResult(handle_, name, count, buffer_, capacity)
                                        : LaanGetResult(handle_, name, count, buffer_, capacity);
        text = buffer_;
        return status;
    }

    std::string text;

private:
    bool leasing_;
    LeasHandle handle_;
    char buffer_[512];
};

TEST(ApiLifecycleTest, FreshCalculationsFailTheFirstCheck) {
    Calc leasing(true);
    ASSERT_NE(leasing.handle(), 0u);
    EXPECT_TRUE(leasing.object().Dirty());
    EXPECT_EQ(leasing.object().Inputs().GetText("MVABELAGT"), "Nei");
    EXPECT_EQ(leasing.object().Inputs().GetText("INVAVGIFT"), "Nei");
    EXPECT_EQ(leasing.object().Inputs().GetText("MVAPLIKTIG"), "Nei");
    // The missing price is found first, for both kinds. The second loan below has a price and
    // therefore gets as far as the missing loan amount, status 1.
    EXPECT_EQ(leasing.get("EFFRNT"), 9);
    EXPECT_EQ(leasing.text[0], 'Z');  // nothing written

    Calc loan(false);
    EXPECT_EQ(loan.get("EFFRNT"), 9);
    EXPECT_EQ(loan.text[0], 'Z');
    loan.set("INVESTERING", "100000");
    Calc loan2(false);
    loan2.set("INVESTERING", "100000");
    EXPECT_EQ(loan2.get("TERMBELOP"), 1);  // no loan amount
}

TEST(ApiLifecycleTest, FailedStateIsStickyForTheBaseKeys) {
    Calc loan(false);
    loan.set("INVESTERING", "100000");
    EXPECT_EQ(loan.get("EFFRNT"), 1);
    // The missing amount now arrives, but the status from the failed check is kept. Even "XYZ",
    // which would otherwise be answered as an unknown key, returns 1.
    loan.set("LBELOP", "80000");
    for (const char* key : {"EFFRNT", "TERMBELOP", "EFFRNTEXGB", "SUMTOT", "FORLOP", "XYZ"}) {
        EXPECT_EQ(loan.get(key), 1) << key;
        EXPECT_EQ(loan.text[0], 'Z') << key;
    }
    EXPECT_EQ(loan.object().Status(), 1);
}

TEST(ApiLifecycleTest, UnknownKeysAreNoError) {
    Calc leasing(true);
    EXPECT_EQ(leasing.get("EFF"), 0);
    EXPECT_EQ(leasing.text, "<Ukjent funksjon>");
    EXPECT_EQ(leasing.get("EFF", 5), 0);
    // The text is cut to five characters, with status 0 as for the full one.
    EXPECT_STREQ(leasing.text.c_str(), "<Ukje");
    EXPECT_EQ(leasing.get("EFFRNTX"), 0);
    EXPECT_EQ(leasing.text, "<Ukjent funksjon>");
    // Leasing-only keys are unknown to a loan.
    Calc loan(false);
    EXPECT_EQ(loan.get("LEASINGBELOP"), 0);
    EXPECT_EQ(loan.text, "<Ukjent funksjon>");
    EXPECT_EQ(loan.get("TERMBELOPEXMVA"), 0);
    EXPECT_EQ(loan.text, "<Ukjent funksjon>");
    // An unknown key does not calculate.
    EXPECT_TRUE(loan.object().Dirty());
    // The loan has no price, so any attempt to calculate would have left status 9 here.
    EXPECT_EQ(loan.object().Status(), 0);
}

TEST(ApiLifecycleTest, NullTextsAndBuffersAreHarmless) {
    Calc leasing(true);
    leasing.set("DATO", "01.01.2024");
    EXPECT_EQ(leasing.object().Inputs().GetText("DATO"), "01.01.2024");
    EXPECT_EQ(LeasInput(leasing.handle(), "DATO", nullptr), 0);  // NULL value = empty = removed
    EXPECT_EQ(leasing.object().Inputs().GetText("DATO"), "");
    EXPECT_EQ(LeasInput(leasing.handle(), nullptr, "x"), 0);
    EXPECT_EQ(LeasInput(leasing.handle(), nullptr, nullptr), 0);
    // The key and the buffer are both missing, and the answer is that of an unknown key.
    EXPECT_EQ(LeasGetResult(leasing.handle(), nullptr, 0, nullptr, 100), 0);
    EXPECT_EQ(leasing.get(nullptr), 0);
    EXPECT_EQ(leasing.text, "<Ukjent funksjon>");
    // Without a buffer the status still reports the missing price, so a caller may ask for the
    // status alone.
    EXPECT_EQ(LeasGetResult(leasing.handle(), "EFFRNT", 0, nullptr, 100), 9);
    EXPECT_EQ(LeasGetResult(leasing.handle(), "LEASINGBELOP", 0, nullptr, 100), 9);
}

// A zero handle makes an input a silent success, while a result or a comparison gives -1. One zero
// handle out of two is enough for Compare.
TEST(ApiLifecycleTest, ZeroHandles) {
    char buffer[300] = "Z";
    EXPECT_EQ(LeasInput(0, "DATO", "1.1.2024"), 0);
    EXPECT_EQ(LaanInput(0, "DATO", "1.1.2024"), 0);
    EXPECT_EQ(LeasGetResult(0, "EFFRNT", 0, buffer, sizeof buffer - 1), -1);
    EXPECT_EQ(LaanGetResult(0, "EFFRNT", 0, buffer, sizeof buffer - 1), -1);
    LeasTerminate(0);
    LaanTerminate(0);
    Calc leasing(true);
    EXPECT_EQ(Compare(0, leasing.handle(), "FORLOP", buffer, sizeof buffer - 1), -1);
    EXPECT_EQ(Compare(leasing.handle(), 0, "FORLOP", buffer, sizeof buffer - 1), -1);
    EXPECT_EQ(Compare(0, 0, nullptr, nullptr, 0), -1);
    // The buffer began as "Z", so a terminator has been written by the failing calls above.
    EXPECT_EQ(buffer[0], '\0');
}

TEST(ApiLifecycleTest, SetInputMarksDirtyOnlyOnChange) {
    TLaan loan;
    EXPECT_EQ(loan.SetInput("INVESTERING", "100000"), 0);
    // The price is there and the loan amount is not, hence 1; the empty buffer argument receives
    // nothing.
    EXPECT_EQ(loan.GetResult("EFFRNT", 0, {}), 1);
    EXPECT_TRUE(loan.Dirty());  // a failed check leaves it to be calculated again
    TLeasing leasing;
    leasing.SetInput("INVESTERING", "100000");
    leasing.SetInput("LOPETIDY", "3");
    leasing.Calculate();
    // Code 4 is the missing start date, which this lease was never given.
    EXPECT_EQ(leasing.Status(), 4);
    // Values compare case-sensitively; names do not.
    leasing.SetInput("MVABELAGT", "Nei");
    // The lower-case name reaches the same entry, and the new value replaces the old one exactly
    // as written.
    leasing.SetInput("mvabelagt", "NEI");
    EXPECT_EQ(leasing.Inputs().GetText("MVABELAGT"), "NEI");
}

// A calculation whose recipe raises a failure.
class TThrowing final : public TFinansiering {
public:
    // The call is virtual inside a constructor, but the class is final, so its own version is the
    // one that runs.
    TThrowing() { CreateSimulation(); }
    void CreateSimulation() override { Dirty_ = true; }
    void Calculate() override { throw std::runtime_error("boom"); }
    void WriteCourse(int, const TOutBuffer&) override {}
    std::unique_ptr<TFinansiering> NewOfSameKind() const override {
        return std::make_unique<TThrowing>();
    }
    const TForlop* Course() const override { return nullptr; }
    TPackedDate CourseStart() const override { return 0; }
};

TEST(ApiLifecycleTest, FailuresBecomeStatusMinusOne) {
    // Created with new and not deleted here, because LeasTerminate at the end takes the object.
    auto* calc = new TThrowing();
    const auto handle = reinterpret_cast<LeasHandle>(calc);
    char buffer[64] = "Z";
    EXPECT_EQ(LeasGetResult(handle, "EFFRNT", 0, buffer, 60), -1);
    EXPECT_EQ(calc->Status(), -1);
    EXPECT_EQ(LeasGetResult(handle, "EFFRNT", 0, buffer, 60), -1);  // sticky
    // The -1 is kept as well: the unknown key no longer gets its usual 0, and a call through the
    // Laan export sees the same status.
    EXPECT_EQ(LaanGetResult(handle, "XYZ", 0, buffer, 60), -1);
    char text[64];
    LeasGetError(-1, text, 60);
    EXPECT_STREQ(text, "Ukjent feil oppst\xE5tt ved beregning");
    LeasTerminate(handle);
}

}  // namespace
}  // namespace korvant::engine
