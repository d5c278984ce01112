// The seven printouts of the printouts page: for each choice its item text, title, template
// file and printer job type, and where a template file is looked up.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace korvant::print {

inline constexpr int kPrintChoiceCount = 7;

// A choice outside 0..6.
class EUnknownPrintChoice : public std::runtime_error {
public:
    EUnknownPrintChoice() : std::runtime_error("Ukjent utskriftsvalg") {}
};

// The texts are Windows-1252; every lookup raises EUnknownPrintChoice for another index.
// The radio item as stored, trailing spaces included ("&2. Detaljert rapport - Lån ").
std::string ChoiceItemText(int choice);
std::string ReportTitle(int choice);
std::string TemplateFileName(int choice);
// The printer setup's job type: 1 reports, 2 offer letters, 3 agreement forms.
int PrintOptionsFor(int choice);
// The course reports are previewed in a wider window.
bool WidePreview(int choice);

// The data directory plus the name when that file exists, else the program directory plus the
// name when that exists, else the data-directory path (whose open then names the file).
std::filesystem::path TemplatePath(std::string_view fileName, const std::filesystem::path& dataDir,
                                   const std::filesystem::path& programDir);

}  // namespace korvant::print
