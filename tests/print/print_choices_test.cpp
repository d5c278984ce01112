// The seven printouts and where their templates are found.
#include "app/print/print_choices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/cp1252.h"
#include "tests/common/expect_throw.h"

using namespace korvant;
using namespace korvant::print;
namespace fs = std::filesystem;

// Rows are in choice order and choices count from zero, so the item labelled "&1." is choice 0.
// The trailing spaces in some item texts are part of the expected value.
TEST(PrintChoices, EveryChoiceHasItsTitleTemplateAndJobType) {
    struct TRow {
        const char* Item;
        const char* Title;
        const char* File;
        int Profile;
        bool Wide;
    };
    // Texts with Norwegian letters are converted to single-byte Windows-1252 to match what the
    // lookups return; plain ASCII texts are the same bytes either way and need no conversion.
    const TRow rows[kPrintChoiceCount] = {
        {"&1. Detaljert rapport - Leasing", "Forløp - Leasing"_cp1252, "rapport-Leasing.rtf", 1,
         true},
        {"&2. Detaljert rapport - Lån "_cp1252, "Forløp - Lån"_cp1252, "rapport-Laan.rtf", 1, true},
        {"&3. Leasing vs Lån "_cp1252, "Forløp - Leasing vs Lån"_cp1252, "rapport-Vs.rtf", 1,
         false},
        {"&4. Tilbudsbrev - Leasing ", "Tilbud - Leasing", "tilbud-leasing.rtf", 2, false},
        {"&5. Tilbudsbrev - Lån"_cp1252, "Tilbud - Lån"_cp1252, "tilbud-laan.rtf", 2, false},
        {"&6. Søknad - Leasing"_cp1252, "Avtaleskjema - Leasing", "skjema-leasing.rtf", 3, false},
        {"&7. Søknad - Lån"_cp1252, "Avtaleskjema - Lån"_cp1252, "skjema-laan.rtf", 3, false},
    };
    for (int i = 0; i < kPrintChoiceCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ChoiceItemText(i), rows[i].Item);
        EXPECT_EQ(ReportTitle(i), rows[i].Title);
        EXPECT_EQ(TemplateFileName(i), rows[i].File);
        EXPECT_EQ(PrintOptionsFor(i), rows[i].Profile);
        EXPECT_EQ(WidePreview(i), rows[i].Wide);
    }
    // Spelled out in hex, so this check does not depend on the conversion helper used in the
    // table. The escapes end where they should because p and n are not hex digits.
    EXPECT_EQ(ReportTitle(1), "Forl\xF8p - L\xE5n");  // the bytes that reach the printer
}

TEST(PrintChoices, AChoiceOutsideTheListIsUnknownToEveryLookup) {
    // The valid range is 0 to 6, so -1 and 7 are the nearest values outside it on either side.
    for (int choice : {-1, 7, 100}) {
        SCOPED_TRACE(choice);
        EXPECT_THROW_MSG(ReportTitle(choice), EUnknownPrintChoice, "Ukjent utskriftsvalg");
        EXPECT_THROW_MSG(TemplateFileName(choice), EUnknownPrintChoice, "Ukjent utskriftsvalg");
        EXPECT_THROW_MSG(PrintOptionsFor(choice), EUnknownPrintChoice, "Ukjent utskriftsvalg");
        EXPECT_THROW_MSG(ChoiceItemText(choice), EUnknownPrintChoice, "Ukjent utskriftsvalg");
        EXPECT_THROW_MSG(WidePreview(choice), EUnknownPrintChoice, "Ukjent utskriftsvalg");
    }
}

TEST(PrintChoices, TemplatePathPrefersTheDataDirectoryThenTheProgramFolder) {
    const fs::path root = fs::temp_directory_path() / "korvant-print-templatepath";
    // An aborted run can leave templates behind, and one in the data directory would spoil the
    // first expectation below.
    fs::remove_all(root);
    const fs::path data = root / "data", program = root / "program";
    fs::create_directories(data);
    fs::create_directories(program);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next lookup.
    const auto touch = [](const fs::path& p) { std::ofstream(p) << "{\\rtf1}"; };

    // In neither: the data directory's path, so the open that fails names that file.
    EXPECT_EQ(TemplatePath("tilbud-laan.rtf", data, program), data / "tilbud-laan.rtf");
    touch(program / "tilbud-laan.rtf");
    EXPECT_EQ(TemplatePath("tilbud-laan.rtf", data, program), program / "tilbud-laan.rtf");
    touch(data / "tilbud-laan.rtf");
    // Both folders now hold the template, which shows the order of preference and not just a
    // fallback.
    EXPECT_EQ(TemplatePath("tilbud-laan.rtf", data, program), data / "tilbud-laan.rtf");
    // A folder of that name is no template.
    fs::create_directories(data / "rapport-Vs.rtf");
    touch(program / "rapport-Vs.rtf");
    // The directory in the data folder is passed over, and the search goes on to the regular file
    // in the program folder.
    EXPECT_EQ(TemplatePath("rapport-Vs.rtf", data, program), program / "rapport-Vs.rtf");
    fs::remove_all(root);
}
