// Random parameter texts and loan-type files straight into the simulation core, and the
// three value languages on their own.
//
// Input: up to the first "\n--\n" a loan-type file, then parameter text (name=value items).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/sim/expression.h"
#include "engine/sim/loantypes.h"
#include "engine/sim/simulering.h"

using namespace korvant::engine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find("\n--\n");
    const std::string_view file =
        split == std::string_view::npos ? std::string_view() : input.substr(0, split);
    const std::string_view params =
        split == std::string_view::npos ? input : input.substr(split + 4);

    if (auto v = Evaluate(params)) {
        if (!std::isfinite(*v)) std::abort();
    }
    (void)ParseDuration(params);
    (void)ParseDateExpression(params);

    SetLoanTypes(TLoanTypes::Parse(file));
    TSimulering s;
    s.SetParameters(
        "KALENDER=360;TERM=AROBF;LBELOP=100000;RENTESATS=12;TERMLEN=30;"
        "DSKDTO=01.01.24;FORFDTO=01.02.24;LOPETID=360");
    s.SetParameters(params);
    // Raw numbered entries too: the first bytes pick numbers for the remaining lines.
    if (!params.empty())
        s.SetParameter(static_cast<unsigned char>(params[0]) % 57, params.substr(1));
    char rate[40] = "", amount[40] = "";
    const auto status = s.GetCoreResult("EFFRNT", rate, sizeof rate);
    if (s.GetCoreResult("TERMBELOP", amount, sizeof amount) != status) std::abort();
    for (double v : {s.Balance, s.AccruedInterest, s.AccruedFees, s.SecondLine, s.TotalPaid,
                     s.TotalInterest, s.Result.FirstPayment, s.EffectiveRate()})
        if (!std::isfinite(v)) std::abort();
    s.ApplyLoanType(params);
    SetLoanTypes(TLoanTypes());
    return 0;
}
