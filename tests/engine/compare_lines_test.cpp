#include "engine/comparer.h"
#include "engine/course/forlop.h"
#include "engine/finansiering.h"

#include <gtest/gtest.h>

#include <memory>

#include <string>

namespace korvant::engine {
namespace {

// A calculation with a course built by hand, so the comparison's lines can be checked field
// by field.
class TFixedCourse final : public TFinansiering {
public:
    explicit TFixedCourse(TPackedDate start, std::int32_t status = 0)
        : start_(start), status_(status) {
        CreateSimulation();
    }
    void CreateSimulation() override { Dirty_ = true; }
    void Calculate() override {
        ++calculations;
        Status_ = status_;
        Dirty_ = false;
    }
    void WriteCourse(int, const TOutBuffer&) override {}
    std::unique_ptr<TFinansiering> NewOfSameKind() const override {
        return std::make_unique<TFixedCourse>(start_, status_);
    }
    const TForlop* Course() const override { return &course; }
    TPackedDate CourseStart() const override { return start_; }

    void Pay(TPackedDate date, std::int32_t amount, TVatMode vat = TVatMode::None) {
        THendelse e;
        e.Kind = THendelseKind::Termin;
        e.Date = date;
        e.VatMode = vat;
        e.Amount = amount;
        course.Add(e);
    }
    void Entry(THendelseKind kind, int year, std::int32_t value) {
        THendelse e;
        e.Kind = kind;
        e.Date = MakeDate(31, 12, year);
        e.Value = value;
        course.Add(e);
    }

    TForlop course;
    int calculations = 0;

private:
    TPackedDate start_;
    std::int32_t status_;
};

std::string CompareText(TFinansiering& a, TFinansiering& b, std::int32_t* result = nullptr,
                        std::uint16_t capacity = 2000) {
    char buffer[2048] = "junk";
    const std::int32_t r = CompareCalculations(&a, &b, "FORLOP", TOutBuffer{buffer, capacity});
    if (result) *result = r;
    return buffer;
}

TEST(CompareLinesTest, FieldsOfYearAndSumLines) {
    const TPackedDate start = MakeDate(1, 3, 2024);
    TFixedCourse first(start);
    first.Pay(MakeDate(1, 3, 2024), 1000, TVatMode::ExclVat);  // 1250 incl., 1000 excl.
    first.Entry(THendelseKind::SkattKostnad, 2024, 100);
    first.Entry(THendelseKind::SkattForskudd, 2024, 20);
    first.Entry(THendelseKind::SkattSalg, 2024, 3);
    first.Entry(THendelseKind::SkattAvskrivning, 2024, 4);
    first.Entry(THendelseKind::MvaOppgjor, 2024, 1123);  // Net = 1250 - 1250 = 0
    TFixedCourse second(start);
    second.Pay(MakeDate(1, 4, 2024), 500);
    second.Pay(MakeDate(1, 4, 2025), -200);
    std::int32_t result = -2;
    const std::string text = CompareText(first, second, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(first.calculations, 1);
    EXPECT_EQ(second.calculations, 1);
    EXPECT_EQ(text,
              "A;2024;1250;500;1000;500;127;;1123;;;500;;500\r"
              "A;2025;;-200;;-200;;;;;;-200;;-200\r"
              "S;;1250;300;1000;300;127;;1123;;;300;;300\r");
}

TEST(CompareLinesTest, YearComesFromTheSecondWhenTheFirstHasNoBucket) {
    const TPackedDate start = MakeDate(1, 1, 2024);
    TFixedCourse first(start);
    TFixedCourse second(start);
    second.Pay(MakeDate(5, 5, 2026), 10);
    EXPECT_EQ(CompareText(first, second), "A;2026;;10;;10;;;;;;10;;10\rS;;;10;;10;;;;;;10;;10\r");
    // Two empty courses still give the sum line.
    TFixedCourse none(start);
    TFixedCourse none2(start);
    EXPECT_EQ(CompareText(none, none2), "S;;;;;;;;;;;;;\r");
}

TEST(CompareLinesTest, StatusesAndStartDates) {
    TFixedCourse failing(MakeDate(1, 1, 2024), 3);
    failing.Pay(MakeDate(1, 1, 2024), 10);
    TFixedCourse other(MakeDate(1, 1, 2024), -1);
    std::int32_t result = 0;
    EXPECT_EQ(CompareText(failing, other, &result), "");
    EXPECT_EQ(result, static_cast<std::int32_t>(0xFFFF0003u));

    TFixedCourse a(MakeDate(1, 1, 2024));
    a.Pay(MakeDate(1, 1, 2024), 10);
    TFixedCourse b(MakeDate(2, 1, 2024));
    b.Pay(MakeDate(2, 1, 2024), 20);
    EXPECT_EQ(CompareText(a, b, &result),
              "A;2024;10;20;10;20;;;;;10;20;10;20\rS;;10;20;10;20;;;;;10;20;10;20\r");
    EXPECT_EQ(result, (8 << 16) | 8);
    // The objects keep their own status; only the comparison reports 8.
    EXPECT_EQ(a.Status(), 0);
    EXPECT_EQ(b.Status(), 0);
}

TEST(CompareLinesTest, BigValuesNeverOverrunASmallBuffer) {
    const TPackedDate start = MakeDate(1, 1, 2024);
    TFixedCourse a(start);
    TFixedCourse b(start);
    for (int year = 2024; year < 2034; ++year) {
        a.Pay(MakeDate(1, 1, year), -2147483647 - 1);
        b.Pay(MakeDate(1, 1, year), 2147483647);
    }
    const std::string whole = CompareText(a, b);
    ASSERT_FALSE(whole.empty());
    for (std::uint16_t capacity = 240; capacity < 700; capacity += 7) {
        char buffer[800];
        std::fill(std::begin(buffer), std::end(buffer), 'Z');
        ASSERT_EQ(CompareCalculations(&a, &b, "", TOutBuffer{buffer, capacity}), 0);
        const std::string text = buffer;
        EXPECT_LE(text.size(), capacity);
        EXPECT_EQ(whole.compare(0, text.size(), text), 0);
        EXPECT_EQ(buffer[capacity + 1], 'Z');
    }
}

}  // namespace
}  // namespace korvant::engine
