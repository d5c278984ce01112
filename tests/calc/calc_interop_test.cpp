// The course and comparison reports as LibreOffice renders them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../common/libreoffice.h"
#include "app/calc/calc_manager.h"
#include "fake_engine.h"
#include "manual_timer.h"

using namespace korvant::calc;

namespace {

void writeFile(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// Every needle occurs in `text`, in this order.
void expectInOrder(const std::string& text, std::initializer_list<const char*> needles) {
    size_t pos = 0;
    for (const char* n : needles) {
        const size_t at = text.find(n, pos);
        ASSERT_NE(at, std::string::npos) << "missing or out of order: " << n << "\n" << text;
        pos = at + 1;
    }
}

}  // namespace

TEST(CalcInterop, CourseAndComparisonReportsOpenInLibreOffice) {
    if (!korvant::testing::HaveLibreOffice()) GTEST_SKIP() << "LibreOffice is not installed";
    fake::reset();
    ManualClock clock;
    TCalcManager manager(clock.factory(), fake::api(), fake::api());
    fake::state().results["FORLOP"] =
        "F;01.01.2024;12500;10000;;;;;12500;12500\r"
        "T;01.02.2024;1234567;;;;;;-5;\r"
        "A;2024;1;2;3;4;5;6;7;8\r";
    fake::state().compareText =
        "A;2024;100;200;80;160;-10;-20;0;0;90;180;85;170\r"
        "S;;1000;;80;160;-10;-20;0;0;90;180;85;170\r";

    const auto dir = std::filesystem::temp_directory_path() / "korvant-calc-interop";
    std::filesystem::create_directories(dir);
    std::string course, laan, compare;
    manager.Leasing.WriteCourseReport(course);
    manager.Laan.WriteCourseReport(laan);
    manager.WriteCompareReport(compare);
    writeFile(dir / "kurs.rtf", course);
    writeFile(dir / "laan.rtf", laan);
    writeFile(dir / "vs.rtf", compare);

    const auto courseText = korvant::testing::RenderedText(dir / "kurs.rtf");
    ASSERT_TRUE(courseText.has_value());
    expectInOrder(*courseText, {"Beskrivelse", "Forskudd", "12.500", "Termin", "01.02.2024",
                                "1.234.567", "rssum"});
    const auto laanText = korvant::testing::RenderedText(dir / "laan.rtf");
    ASSERT_TRUE(laanText.has_value());
    expectInOrder(*laanText, {"Renter/gebyr", "Termin", "1.234.567"});
    const auto compareText = korvant::testing::RenderedText(dir / "vs.rtf");
    ASSERT_TRUE(compareText.has_value());
    expectInOrder(*compareText, {"Finansiering", "2024", "100", "Total", "1.000", "Differanse"});
    std::filesystem::remove_all(dir);
}
