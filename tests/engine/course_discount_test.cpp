// Present values for every discount rate the inputs allow, the meaningless ones included: a
// value that does not fit 32 bits ends the calculation with 102, never a saturated figure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "leasing.h"

namespace {

struct TAnswer {
    int16_t status;
    long long value;
};

TAnswer ResultOf(LeasHandle h, bool loan, const char* key) {
    char buffer[64] = {};
    const int16_t status =
        loan ? LaanGetResult(h, key, 0, buffer, 60) : LeasGetResult(h, key, 0, buffer, 60);
    return {status, std::atoll(buffer)};
}

}  // namespace

TEST(CourseDiscount, RatesAtAndBelowMinusHundredPercentLeaveValuesUndiscounted) {
    struct Case {
        const char* rate;
        int16_t status;
    };
    // Near -100 % the discount factor of 30 years is far beyond any amount.
    const Case cases[] = {{"-100", 0},  {"-150", 0},  {"-99,9999999", 102},
                          {"-99", 102}, {"-50", 102}, {"1000000", 0},
                          {"4", 0}};
    for (const Case& c : cases) {
        const char* rate = c.rate;
        SCOPED_TRACE(rate);
        for (const bool loan : {false, true}) {
            const LeasHandle h = loan ? LaanInitialize() : LeasInitialize();
            auto input = [&](const char* k, const char* v) {
                loan ? LaanInput(h, k, v) : LeasInput(h, k, v);
            };
            input("INVESTERING", "500000");
            input("LBELOP", "500000");
            input("RNTSATS", "6,0000");
            input("DATO", "01.01.2025");
            input("LOPETIDY", "30");
            input("TERMLEN", "30");
            input("LNTYPE", "Annuitet");
            input("INFLASJON", rate);
            const TAnswer netto = ResultOf(h, loan, "SUMNETTO");
            const TAnswer nv = ResultOf(h, loan, "SUMNETTONV");
            EXPECT_EQ(netto.status, c.status);
            EXPECT_EQ(nv.status, c.status);
            if (std::string(rate) == "-100" || std::string(rate) == "-150") {
                EXPECT_EQ(nv.value, netto.value);
            }
            if (std::string(rate) == "4") {
                EXPECT_LT(std::llabs(nv.value), std::llabs(netto.value));
            }
            char course[32768];
            const int16_t status = loan ? LaanGetResult(h, "FORLOP", 99, course, 32000)
                                        : LeasGetResult(h, "FORLOP", 99, course, 32000);
            EXPECT_EQ(status, c.status);
            loan ? LaanTerminate(h) : LeasTerminate(h);
        }
    }
}
