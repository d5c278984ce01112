#include "engine/comparer.h"
#include "engine/course/forlop.h"
#include "engine/finansiering.h"
#include "leasing.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace korvant::engine {
namespace {

using Inputs = std::initializer_list<std::pair<const char*, const char*>>;

class Handle {
public:
    Handle(bool leasing, Inputs inputs)
        : leasing_(leasing), h_(leasing ? LeasInitialize() : LaanInitialize()) {
        for (const auto& [name, value] : inputs) set(name, value);
    }
    ~Handle() { leasing_ ? LeasTerminate(h_) : LaanTerminate(h_); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    void set(const char* name, const char* value) {
        leasing_ ? LeasInput(h_, name, value) : LaanInput(h_, name, value);
    }
    LeasHandle get() const { return h_; }
    TFinansiering& object() const { return *reinterpret_cast<TFinansiering*>(h_); }
    std::string result(const char* key) {
        char buffer[64] = {};
        leasing_ ? LeasGetResult(h_, key, 0, buffer, 60) : LaanGetResult(h_, key, 0, buffer, 60);
        return buffer;
    }

private:
    bool leasing_;
    LeasHandle h_;
};

constexpr Inputs kLeasing3 = {
    {"INVESTERING", "250000"}, {"RNTSATS", "7,5000"}, {"TERMLEN", "30"},   {"DATO", "01.01.2024"},
    {"LOPETIDY", "3"},         {"LOPETIDM", "0"},     {"AVSKRSATS", "20"}, {"INFLASJON", "3,0000"},
};

constexpr Inputs kLoan5 = {
    {"INVESTERING", "250000"}, {"LBELOP", "250000"},   {"RNTSATS", "6,0000"},
    {"TERMLEN", "30"},         {"DATO", "01.01.2024"}, {"LOPETIDY", "5"},
    {"LOPETIDM", "0"},         {"LNTYPE", "Annuitet"}, {"AVSKRSATS", "20"},
    {"INFLASJON", "3,0000"},
};

std::vector<std::vector<std::string>> Lines(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\r', start);
        EXPECT_NE(end, std::string::npos) << "unterminated line";
        if (end == std::string::npos) break;
        std::vector<std::string> fields;
        std::size_t f = start;
        while (true) {
            const std::size_t semi = text.find(';', f);
            if (semi == std::string::npos || semi > end) {
                fields.push_back(text.substr(f, end - f));
                break;
            }
            fields.push_back(text.substr(f, semi - f));
            f = semi + 1;
        }
        lines.push_back(fields);
        start = end + 1;
    }
    return lines;
}

std::string Field(std::int64_t v) { return v == 0 ? "" : std::to_string(v); }
// A SUM result as the comparison writes it: 0 is an empty field.
std::string AsField(const std::string& result) { return result == "0" ? "" : result; }

TEST(CompareYearsTest, ThreeYearLeaseAgainstFiveYearLoan) {
    Handle leasing(true, kLeasing3);
    Handle loan(false, kLoan5);
    char buffer[8096];
    const int32_t result = Compare(leasing.get(), loan.get(), "FORLOP", buffer, sizeof buffer - 1);
    ASSERT_EQ(result, 0);
    const auto lines = Lines(buffer);
    const TForlop& a = *leasing.object().Course();
    const TForlop& b = *loan.object().Course();
    ASSERT_EQ(a.YearCount(), 3);
    ASSERT_GE(b.YearCount(), 5);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(b.YearCount()) + 1);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(lines[i].size(), 14u) << "line " << i;
    }
    for (int i = 0; i < b.YearCount(); ++i) {
        const auto& line = lines[static_cast<std::size_t>(i)];
        EXPECT_EQ(line[0], "A");
        EXPECT_EQ(line[1], std::to_string(b.Year(i).Year()));
        const TCourseSums sb = b.YearSums(i);
        EXPECT_EQ(line[3], Field(sb.SumIncl));
        EXPECT_EQ(line[5], Field(sb.SumExcl));
        EXPECT_EQ(line[9], Field(sb.Value(THendelseKind::MvaOppgjor)));
        EXPECT_EQ(line[11], Field(sb.Net));
        EXPECT_EQ(line[13], Field(sb.NPV));
        if (i < 3) {
            const TCourseSums sa = a.YearSums(i);
            EXPECT_EQ(line[2], Field(sa.SumIncl));
            EXPECT_EQ(line[4], Field(sa.SumExcl));
            EXPECT_EQ(line[6], Field(sa.Value(THendelseKind::SkattKostnad) +
                                     sa.Value(THendelseKind::SkattForskudd) +
                                     sa.Value(THendelseKind::SkattSalg) +
                                     sa.Value(THendelseKind::SkattAvskrivning)));
            EXPECT_EQ(line[10], Field(sa.Net));
            EXPECT_EQ(line[12], Field(sa.NPV));
        } else {
            for (std::size_t f = 2; f < 14; f += 2)
                EXPECT_EQ(line[f], "") << "year line " << i << " field " << f;
        }
    }
    // The sum line carries the course totals, the same figures as the SUM results.
    const auto& sum = lines.back();
    EXPECT_EQ(sum[0], "S");
    EXPECT_EQ(sum[1], "");
    EXPECT_EQ(sum[2], AsField(leasing.result("SUMTOT")));
    EXPECT_EQ(sum[3], AsField(loan.result("SUMTOT")));
    EXPECT_EQ(sum[4], AsField(leasing.result("SUMTOTEXMVA")));
    EXPECT_EQ(sum[5], AsField(loan.result("SUMTOTEXMVA")));
    EXPECT_EQ(sum[8], AsField(leasing.result("SUMMVA")));
    EXPECT_EQ(sum[10], AsField(leasing.result("SUMNETTO")));
    EXPECT_EQ(sum[11], AsField(loan.result("SUMNETTO")));
    EXPECT_EQ(sum[13], AsField(loan.result("SUMNETTONV")));
}

TEST(CompareYearsTest, DifferentStartDatesGiveEightInBothHalves) {
    Handle leasing(true, kLeasing3);
    Handle loan(false, kLoan5);
    char same[8096];
    ASSERT_EQ(Compare(leasing.get(), loan.get(), "FORLOP", same, sizeof same - 1), 0);
    loan.set("DATO", "01.02.2024");
    char differ[8096];
    const int32_t result = Compare(leasing.get(), loan.get(), "FORLOP", differ, sizeof differ - 1);
    EXPECT_EQ(result, (8 << 16) | 8);
    const auto lines = Lines(differ);
    EXPECT_GE(lines.size(), 6u);  // the text is still complete
    EXPECT_EQ(lines.back()[0], "S");
    char text[128];
    LaanGetError(static_cast<int16_t>(result & 0xFFFF), text, sizeof text - 1);
    EXPECT_STREQ(text, "Kan ikke sammenligne forl\xF8p dersom ikke startdato er i samsvar");
}

TEST(CompareYearsTest, FailedCalculationsLeaveTheTextEmpty) {
    Handle leasing(true, kLeasing3);
    leasing.set("RNTSATS", "0,0000");
    Handle loan(false, kLoan5);
    char buffer[8096] = "junk";
    EXPECT_EQ(Compare(leasing.get(), loan.get(), nullptr, buffer, sizeof buffer - 1), 3);
    EXPECT_STREQ(buffer, "");
    loan.set("LBELOP", "");
    EXPECT_EQ(Compare(leasing.get(), loan.get(), nullptr, buffer, sizeof buffer - 1),
              (1 << 16) | 3);
    // Compare recalculates always: a failed object is calculated afresh.
    leasing.set("RNTSATS", "7,5000");
    loan.set("LBELOP", "250000");
    EXPECT_EQ(Compare(leasing.get(), loan.get(), nullptr, buffer, sizeof buffer - 1), 0);
    EXPECT_NE(buffer[0], '\0');
}

TEST(CompareYearsTest, LinesStopBeforeTheMarginAndAreNeverCut) {
    Handle leasing(true, kLeasing3);
    Handle loan(false, kLoan5);
    char full[8096];
    ASSERT_EQ(Compare(leasing.get(), loan.get(), "", full, sizeof full - 1), 0);
    const std::string whole = full;
    for (uint16_t capacity : {0, 100, 249, 250, 251, 300, 400, 600}) {
        std::vector<char> buffer(capacity + 64u, 'Z');
        ASSERT_EQ(Compare(leasing.get(), loan.get(), "", buffer.data(), capacity), 0);
        const std::string text = buffer.data();
        EXPECT_LE(text.size(), capacity);
        EXPECT_EQ(whole.compare(0, text.size(), text), 0) << capacity;
        if (!text.empty()) {
            EXPECT_EQ(text.back(), '\r');
        }
        // Each line started while the position was before capacity - 250.
        std::size_t lineStart = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '\r') continue;
            EXPECT_LT(lineStart + 250, capacity) << capacity;
            lineStart = i + 1;
        }
        if (capacity < 250) {
            EXPECT_TRUE(text.empty());
        }
        EXPECT_EQ(buffer[capacity + 1], 'Z');
    }
    EXPECT_EQ(Compare(leasing.get(), loan.get(), "", nullptr, 500), 0);
}

}  // namespace
}  // namespace korvant::engine
