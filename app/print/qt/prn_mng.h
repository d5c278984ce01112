// The print manager of the printouts page: turns a printout choice into its template, title
// and printer job type, merges the template with the open calculation and answers the
// template's fields.
#pragma once

#include <filesystem>
#include <string>

#include "app/print/print_choices.h"
#include "app/print/print_fields.h"

namespace korvant::print {

class TPrnMng : public TPrintFields {
public:
    // Templates are looked up in the data directory, then in the program folder.
    explicit TPrnMng(TPrintSources sources);

    std::string ReportTitle(int choice) const { return print::ReportTitle(choice); }
    // The template of the choice (see print::TemplatePath).
    std::filesystem::path TemplatePath(int choice) const;
    int PrintOptionsFor(int choice) const { return print::PrintOptionsFor(choice); }

    // Folders to look in instead of the program's (tests); empty: the program's.
    std::filesystem::path DataDir, ProgramDir;
};

}  // namespace korvant::print
