// The course text: layouts, counts, empty fields, the margin and small capacities.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/course/course_text.h"
#include "engine/course/rules.h"

namespace korvant::engine {
namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t cr = text.find('\r', start);
        if (cr == std::string::npos) {
            lines.push_back(text.substr(start) + "<unterminated>");
            break;
        }
        lines.push_back(text.substr(start, cr - start));
        start = cr + 1;
    }
    return lines;
}

std::string Write(const TForlop& course, TCourseLayout layout, int count, std::size_t capacity) {
    std::vector<char> buffer(capacity + 16, '#');
    const std::size_t n = WriteCourseText(course, layout, count, buffer.data(), capacity);
    EXPECT_LT(n, std::max<std::size_t>(capacity, 1));
    if (capacity > 0) {
        EXPECT_EQ(buffer[n], '\0');
    }
    for (std::size_t i = capacity; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], '#') << i;
    return std::string(buffer.data(), n);
}

// A small lease: advance, fee, two terms without a term fee in 2024, one term in 2025.
void FillLease(TForlop& course) {
    auto add = [&](THendelseKind kind, TPackedDate date, std::int32_t amount,
                   std::int32_t principal, std::int32_t interest, std::int32_t fees) {
        THendelse e;
        e.Kind = kind;
        e.Date = date;
        e.VatMode = TVatMode::ExclVat;
        e.Amount = amount;
        e.Principal = principal;
        e.Interest = interest;
        e.Fees = fees;
        course.Add(e);
    };
    add(THendelseKind::Forskudd, MakeDate(1, 11, 2024), 10000, 0, 0, 0);
    add(THendelseKind::Etablering, MakeDate(1, 11, 2024), 0, 0, 0, 0);
    add(THendelseKind::Termin, MakeDate(1, 11, 2024), 2000, 1800, 200, 0);
    add(THendelseKind::Termin, MakeDate(1, 12, 2024), 2000, 1810, 190, 0);
    add(THendelseKind::Termin, MakeDate(1, 1, 2025), 2000, 1820, 180, 0);
    AddLeasingYearEntries(course, {true, 10000, 28.0});
}

TEST(CourseText, LeasingFullCourse) {
    TForlop course;
    FillLease(course);
    const auto lines = Lines(Write(course, TCourseLayout::Leasing, 99, 32768));
    const std::vector<std::string> expected = {
        "F;01.11.2024;12500;10000;;;;;;",
        "G;01.11.2024;;;;;;;;",
        "T;01.11.2024;2500;2000;;;;;;",
        "T;01.12.2024;2500;2000;;;;;;",
        "A;2024;17500;14000;1120;1867;;3500;11013;11013",
        "T;01.01.2025;2500;2000;;;;;;",
        "A;2025;2500;2000;560;933;;500;507;507",
        "S;2025;20000;16000;1680;2800;;4000;11520;11520",
    };
    EXPECT_EQ(lines, expected);
}

TEST(CourseText, LoanLayoutShowsInterestAndFeesAndEmptyZeroes) {
    TForlop course;
    FillLease(course);
    const auto lines = Lines(Write(course, TCourseLayout::Loan, 99, 32768));
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "F;01.11.2024;12500;;;;;;");
    EXPECT_EQ(lines[2], "T;01.11.2024;2500;200;;;;;");  // no term fee: interest only
    EXPECT_EQ(lines[4], "A;2024;17500;390;1120;;3500;11013;11013");
    EXPECT_EQ(lines[7], "S;2025;20000;570;1680;;4000;11520;11520");
}

TEST(CourseText, CountZeroGivesOnlyYearAndSumLines) {
    TForlop course;
    FillLease(course);
    const auto lines = Lines(Write(course, TCourseLayout::Leasing, 0, 32768));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, 7), "A;2024;");
    EXPECT_EQ(lines[1].substr(0, 7), "A;2025;");
    EXPECT_EQ(lines[2].substr(0, 7), "S;2025;");
    // Count 1: events of the first year only.
    const auto one = Lines(Write(course, TCourseLayout::Leasing, 1, 32768));
    ASSERT_EQ(one.size(), 7u);
    EXPECT_EQ(one[5].substr(0, 2), "A;");
}

TEST(CourseText, EmptyCourseHasADefinedSumLine) {
    TForlop course;
    EXPECT_EQ(Write(course, TCourseLayout::Leasing, 99, 1000), "S;0;;;;;;;;\r");
    EXPECT_EQ(Write(course, TCourseLayout::Loan, 0, 1000), "S;0;;;;;;;\r");
}

TEST(CourseText, SmallCapacitiesNeverCutALineOrOverrun) {
    TForlop course;
    FillLease(course);
    const std::string full = Write(course, TCourseLayout::Leasing, 99, 32768);
    std::size_t previous = 0;
    for (std::size_t capacity = 0; capacity <= full.size() + 260; ++capacity) {
        const std::string text = Write(course, TCourseLayout::Leasing, 99, capacity);
        // Always a prefix of whole lines, growing with the capacity.
        ASSERT_EQ(full.compare(0, text.size(), text), 0) << capacity;
        if (!text.empty()) {
            ASSERT_EQ(text.back(), '\r') << capacity;
        }
        ASSERT_GE(text.size(), previous);
        previous = text.size();
        // A line starts only before the margin.
        if (!text.empty()) {
            const std::size_t lastStart = text.rfind('\r', text.size() - 2);
            const std::size_t start = lastStart == std::string::npos ? 0 : lastStart + 1;
            ASSERT_LT(start + kCourseLineMargin, capacity) << capacity;
        }
    }
    EXPECT_EQ(Write(course, TCourseLayout::Leasing, 99, 250), "");
    EXPECT_EQ(Write(course, TCourseLayout::Leasing, 99, full.size() + 250), full);
    // Capacity 0 leaves the buffer untouched; a null buffer is ignored.
    EXPECT_EQ(WriteCourseText(course, TCourseLayout::Leasing, 99, nullptr, 100), 0u);
}

TEST(CourseText, SumsWiderThan32BitsAreWrittenWhole) {
    TForlop course;
    THendelse e;
    e.Kind = THendelseKind::Termin;
    e.Date = MakeDate(1, 1, 2024);
    e.Amount = -2147483647 - 1;
    e.VatMode = TVatMode::ExclVat;
    for (int i = 0; i < 300; ++i) course.Add(e);
    const auto lines = Lines(Write(course, TCourseLayout::Leasing, 0, 32768));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "A;2024;-805306368000;-644245094400;;;;;-805306368000;-805306368000");
}

}  // namespace
}  // namespace korvant::engine
