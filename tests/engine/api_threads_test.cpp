// Separate calculations on separate threads at once give exactly what they give one at a time:
// leases and loans through the exports (one with a loan type of the loan-type table) and bare
// simulations in all three calendars, mixed, so no run's state can leak into another's.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/sim/loantypes.h"
#include "engine/sim/simulering.h"
#include "leasing.h"

namespace korvant::engine {
namespace {

struct TCase {
    bool leasing = false;              // else a loan
    const char* inputs = nullptr;      // name=value;... through the exports
    const char* parameters = nullptr;  // or the parameter text of a bare simulation
};

const TCase kCases[] = {
    {true,
     "INVESTERING=312500;MVABELAGT=TRUE;MVAPLIKTIG=TRUE;RNTSATS=6,5000;TERMLEN=30;"
     "DATO=15.01.2024;LOPETIDY=5;PROVISJON=50;ETBLGBYR=2500;SLUTTSLD=25000;FORSKUDD=25000;"
     "AVSKRSATS=20;INFLASJON=2,5000;FORTSLEIEY=1;KJOPSPRIS=20000"},
    {true, "INVESTERING=100000;RNTSATS=12;TERMLEN=90;DATO=31.01.2025;LOPETIDM=13;SLUTTSLD=10000"},
    {false,
     "INVESTERING=300000;LBELOP=250000;RNTSATS=6;TERMLEN=30;DATO=15.01.2024;LOPETIDY=4;"
     "LNTYPE=Annuitet;ETBLGBYR=1690;PROVISJON=40;SALGSPRIS=90000;AVSKRSATS=20;INFLASJON=3"},
    {false,
     "INVESTERING=100000;LBELOP=100000;RNTSATS=7,25;TERMLEN=90;DATO=01.03.2024;LOPETIDY=3;"
     "LNTYPE=Serie;SLUTTSLD=20000"},
    {false,
     "INVESTERING=80000;LBELOP=80000;RNTSATS=9;TERMLEN=30;DATO=10.10.2023;LOPETIDY=2;"
     "LNTYPE=Kvartal"},
    {false, nullptr,
     "KALENDER=360;TERM=AROBF;LBELOP=100000;RENTESATS=12;TERMLEN=30;DSKDTO=01.01.24;"
     "FORFDTO=01.02.24;LOPETID=3 \xC5R"},
    {false, nullptr,
     "KALENDER=365;TERM=BROF;LBELOP=50000;RENTESATS=8;TERMLEN=30;DSKDTO=15.02.24;"
     "FORFDTO=15.03.24;LOPETID=2 \xC5R;TERMBELOP=STDAVDRAG"},
    {false, nullptr,
     "KALENDER=366;TERM=AREBOFK;LBELOP=70000;RENTESATS=10;TERMLEN=30;DSKDTO=01.06.24;"
     "FORFDTO=01.06.24;LOPETID=2 \xC5R;TERMBELOP=LEASING"},
};

// Everything a case answers, as one text.
std::string Answers(const TCase& c) {
    std::string out;
    if (c.parameters) {
        TSimulering s;
        s.SetParameters(c.parameters);
        for (const char* key : {"EFFRNT", "TERMBELOP"}) {
            char buffer[40] = "";
            out += std::to_string(s.GetCoreResult(key, buffer, sizeof buffer)) + buffer + ";";
        }
        return out;
    }
    const LeasHandle h = c.leasing ? LeasInitialize() : LaanInitialize();
    const std::string inputs = c.inputs;
    std::size_t start = 0;
    while (start < inputs.size()) {
        std::size_t end = inputs.find(';', start);
        if (end == std::string::npos) end = inputs.size();
        const std::string item = inputs.substr(start, end - start);
        const std::size_t eq = item.find('=');
        LeasInput(h, item.substr(0, eq).c_str(), item.substr(eq + 1).c_str());
        start = end + 1;
    }
    std::vector<char> buffer(32768);
    for (const char* key : {"EFFRNT", "EFFRNTEXGB", "TERMBELOP", "SUMTOT", "SUMNETTONV"}) {
        buffer[0] = '\0';
        out += std::to_string(LeasGetResult(h, key, 0, buffer.data(), 100)) + buffer.data() + ";";
    }
    buffer[0] = '\0';
    LeasGetResult(h, "FORLOP", 99, buffer.data(), 32000);
    out += buffer.data();
    LeasTerminate(h);
    return out;
}

TEST(EngineThreads, SeparateHandlesOnSeparateThreadsGiveTheSingleThreadFigures) {
    const auto saved = CurrentLoanTypes();
    SetLoanTypes(TLoanTypes::Parse("[KVARTAL]\nPROVISJON=25\n"));
    constexpr std::size_t kCount = sizeof kCases / sizeof kCases[0];
    std::vector<std::string> expected;
    for (const TCase& c : kCases) {
        expected.push_back(Answers(c));
        ASSERT_EQ(expected.back().rfind("0", 0), 0u) << expected.size() << ": " << expected.back();
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                const std::size_t k = static_cast<std::size_t>(t * 3 + i) % kCount;
                if (Answers(kCases[k]) != expected[k]) ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    SetLoanTypes(*saved);
}

}  // namespace
}  // namespace korvant::engine
