// Present values for every discount rate the inputs allow, the meaningless ones included.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "leasing.h"

namespace {

long long ResultOf(LeasHandle h, bool loan, const char* key) {
    char buffer[64] = {};
    const int16_t status =
        loan ? LaanGetResult(h, key, 0, buffer, 60) : LeasGetResult(h, key, 0, buffer, 60);
    EXPECT_EQ(status, 0) << key;
    return std::atoll(buffer);
}

}  // namespace

TEST(CourseDiscount, RatesAtAndBelowMinusHundredPercentLeaveValuesUndiscounted) {
    for (const char* rate : {"-100", "-150", "-99,9999999", "-99", "1000000", "4"}) {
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
            const long long netto = ResultOf(h, loan, "SUMNETTO");
            const long long nv = ResultOf(h, loan, "SUMNETTONV");
            if (std::string(rate) == "-100" || std::string(rate) == "-150") {
                EXPECT_EQ(nv, netto);
            }
            if (std::string(rate) == "4") {
                EXPECT_LT(std::llabs(nv), std::llabs(netto));
            }
            char course[32768];
            const int16_t status = loan ? LaanGetResult(h, "FORLOP", 99, course, 32000)
                                        : LeasGetResult(h, "FORLOP", 99, course, 32000);
            EXPECT_EQ(status, 0);
            loan ? LaanTerminate(h) : LeasTerminate(h);
        }
    }
}
