/*
 * Turns a printout index into its texts, template name and job type, and finds the template on
 * disk. The lookups by index all go through ChoiceOf, which throws for an index outside the table
 * before anything is read. TemplatePath stands apart and works on any file name.
 */
#include "app/print/print_choices.h"

#include <array>
#include <system_error>

#include "platform/cp1252.h"

namespace korvant::print {

namespace {

struct TChoice {
    std::string_view Item, Title, File;
    int Profile;
};

const std::array<TChoice, kPrintChoiceCount>& Choices() {
    // The position of a row is its choice index, so reordering rows changes what a stored or
    // passed index means: index 3 is the leasing offer letter with profile 2.
    static const std::array<TChoice, kPrintChoiceCount> choices{{
        {"&1. Detaljert rapport - Leasing", "Forløp - Leasing"_cp1252, "rapport-Leasing.rtf", 1},
        {"&2. Detaljert rapport - Lån "_cp1252, "Forløp - Lån"_cp1252, "rapport-Laan.rtf", 1},
        {"&3. Leasing vs Lån "_cp1252, "Forløp - Leasing vs Lån"_cp1252, "rapport-Vs.rtf", 1},
        {"&4. Tilbudsbrev - Leasing ", "Tilbud - Leasing", "tilbud-leasing.rtf", 2},
        {"&5. Tilbudsbrev - Lån"_cp1252, "Tilbud - Lån"_cp1252, "tilbud-laan.rtf", 2},
        {"&6. Søknad - Leasing"_cp1252, "Avtaleskjema - Leasing", "skjema-leasing.rtf", 3},
        {"&7. Søknad - Lån"_cp1252, "Avtaleskjema - Lån"_cp1252, "skjema-laan.rtf", 3},
    }};
    return choices;
}

const TChoice& ChoiceOf(int choice) {
    if (choice < 0 || choice >= kPrintChoiceCount) throw EUnknownPrintChoice();
    return Choices()[static_cast<std::size_t>(choice)];
}

bool IsFile(const std::filesystem::path& p) {
    // With an error code, a missing or unreachable path counts as "no file" and does not throw.
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

}  // namespace

std::string ChoiceItemText(int choice) { return std::string(ChoiceOf(choice).Item); }
std::string ReportTitle(int choice) { return std::string(ChoiceOf(choice).Title); }
std::string TemplateFileName(int choice) { return std::string(ChoiceOf(choice).File); }
int PrintOptionsFor(int choice) { return ChoiceOf(choice).Profile; }
bool WidePreview(int choice) {
    // Called only for its range check; without it, -1 would pass the test below and return true.
    ChoiceOf(choice);
    return choice < 2;
}

std::filesystem::path TemplatePath(std::string_view fileName, const std::filesystem::path& dataDir,
                                   const std::filesystem::path& programDir) {
    const std::filesystem::path name{std::string(fileName)};
    const std::filesystem::path inData = dataDir / name;
    // A template in the data directory takes precedence over one of the same name in the program
    // directory.
    if (IsFile(inData)) return inData;
    const std::filesystem::path inProgram = programDir / name;
    if (IsFile(inProgram)) return inProgram;
    return inData;
}

}  // namespace korvant::print
