// The print manager of the printouts page: turns a printout choice into its template, title
// and printer job type, merges the template with the open calculation, answers the template's
// fields, and shows the preview, prints, or saves the printout as PDF.
#pragma once

#include <QString>
#include <filesystem>
#include <functional>
#include <string>

#include "app/print/print_choices.h"
#include "app/print/print_fields.h"

class QWidget;

namespace korvant::reportqt {
class TPrinterSetup;
struct TPdfInfo;
}  // namespace korvant::reportqt

namespace korvant::persist {
class TFileMng;
class TIniTableDb;
}  // namespace korvant::persist

namespace korvant::print {

class TPrnMng : public TPrintFields {
public:
    // Templates are looked up in the data directory, then in the program folder.
    explicit TPrnMng(TPrintSources sources);

    std::string ReportTitle(int choice) const { return print::ReportTitle(choice); }
    // The template of the choice (see print::TemplatePath).
    std::filesystem::path TemplatePath(int choice) const;
    int PrintOptionsFor(int choice) const { return print::PrintOptionsFor(choice); }

    // Merges and prints with the options of the choice's job type. Errors (a missing template,
    // a template error, the printer) are raised after the wait window is closed; nothing is
    // printed then.
    void Print(int choice);
    // Merges into a temporary file and shows it; prints when the user asks for it there.
    void Preview(int choice);
    // Merges and writes the printout as PDF, with the report title as its title and the case
    // handler as its author; the number of pages. An error leaves an existing file as it was.
    int SaveAsPdf(int choice, const std::filesystem::path& path);
    // The merged RTF of the choice.
    std::string Merge(int choice);
    // What "Lagre som PDF" suggests: title, customer and date in the data directory.
    std::filesystem::path DefaultPdfPath(int choice);

    // Folders to look in instead of the program's (tests); empty: the program's.
    std::filesystem::path DataDir, ProgramDir;
    // The job types' options; null: the program's printer setup.
    reportqt::TPrinterSetup* Setup = nullptr;
    // When set, printing goes to this PDF file instead of the printer (tests, "print to file").
    QString PrintToFile;
    // The preview: shows the merged file, true when the user chose to print. The default is the
    // modal preview window.
    std::function<bool(const QString& title, const std::filesystem::path& merged, bool wide)>
        ShowPreview;

private:
    // The PDF's title (the report title) and author (the case handler).
    reportqt::TPdfInfo PdfInfoFor(int choice);
    std::filesystem::path ExistingTemplate(int choice) const;
    std::filesystem::path DataFolder() const;
};

// The sources of the program: the calculation manager, the file manager's sections and the
// current record of `caseHandlers` (null: the process-wide register), none while no record is
// current. The objects must outlive the print manager.
TPrintSources ProgramSources(calc::TCalcManager& manager, persist::TFileMng& files,
                             persist::TIniTableDb* caseHandlers = nullptr);

// The wait window over the main form while a printout is prepared (modeless, hourglass cursor);
// a second call replaces the first. Without a widget application nothing is shown.
void ShowWaitWindow(const QString& title, const QString& text);
void HideWaitWindow();

// The preview window: the merged document with "   Kjør utskrift" and "Avslutt
// Forhåndsvisning"; true when the user chose to print.
// "Lagre som PDF" there suggests `defaultPdf` and gives the file `pdfInfo`.
bool ShowPreviewWindow(const QString& title, const std::filesystem::path& merged, bool wide,
                       const std::filesystem::path& defaultPdf, const reportqt::TPdfInfo& pdfInfo);

}  // namespace korvant::print
