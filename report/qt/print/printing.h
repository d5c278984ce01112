// Printing laid-out documents on a QPrinter (CUPS through Qt Print Support): the installed
// printers, the printer page formatter with copies, per-page settings, pages on the sheet,
// watermark and time stamp, and the document builder that opens and closes print jobs.
#pragma once

#include <QDateTime>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "report/field_computer.h"
#include "report/layout/document.h"
#include "report/layout/page_formatter.h"
#include "report/merge_engine.h"
#include "report/qt/print/paper_sources.h"
#include "report/qt/print/print_options.h"
#include "report/rtf_stream.h"

class QPrinter;
class QPainter;

namespace korvant::reportqt {

// "Printer \"<name>\" not found".
class EPrinterNotFound : public std::runtime_error {
public:
    explicit EPrinterNotFound(const std::string& name)
        : std::runtime_error("Printer \"" + name + "\" not found"), Name(name) {}
    std::string Name;
};

// A print job that could not be done; the message is Norwegian and names the printer.
class EPrintError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TInstalledPrinter {
    std::string Name;  // UTF-8
    std::string Port;  // where the system says the printer is
};

// The printers of the system, read when constructed.
class TInstalledPrinters {
public:
    TInstalledPrinters();
    const std::vector<TInstalledPrinter>& Printers() const { return printers_; }
    bool Empty() const { return printers_.empty(); }
    // Raises EPrinterNotFound when no printer has this name.
    const TInstalledPrinter& Find(const std::string& name) const;
    std::string DefaultName() const { return default_; }

private:
    std::vector<TInstalledPrinter> printers_;
    std::string default_;
};

// The watermark word and its five places on a page of width w and height h.
inline constexpr const char* kWatermarkWord = "Forslag";
std::vector<layout::TPoint> WatermarkPlaces(int w, int h);
// "DD.MM.YYYY HH:MM:SS".
QString TimeStampText(const QDateTime& t);

// The paper source number of a sheet that begins with a page of `section`. In a document with
// first-page sections (FIRSTPAGE of the merge) the section's bins decide, the first page of the
// section from its first-page bin, the others from its other-pages bin, and where the section
// gives none, the bins of the merge; otherwise the page record of the options. 0: none.
int SheetSource(const TPageOptions& record, bool firstPageSections,
                const layout::TBuildSection* section, bool firstOfSection, int mergeFirstBin,
                int mergeOtherBin);

// Prints documents on a printer. The printer must be set up (name or output file) before.
class TPrinterFormatter {
public:
    TPrinterFormatter(QPrinter& printer, const TPrintOptions& options);
    ~TPrinterFormatter();
    TPrinterFormatter(const TPrinterFormatter&) = delete;
    TPrinterFormatter& operator=(const TPrinterFormatter&) = delete;

    // Lays the document out and prints it, as many copies as the options (or the printer)
    // ask for; the result is the number of pages of one copy. Raises EPrintError.
    int PrintDocument(layout::TBuildDocument& doc);
    // Ends the print job (also done by the destructor).
    void EndPrintJob();
    void SetOrientation(bool landscape);

    // The page counter of the job (per-page settings are chosen by it).
    int PageCounter() const { return pageCounter_; }
    // The clock of the time stamp (tests set their own).
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
    std::function<std::string(int)> OnPageNumber;
    std::function<void(int)> OnPageEnd;
    // The document uses first-page sections: the sections' bins feed the pages, and where a
    // section gives none, these bins of the merge.
    bool FirstPageSections = false;
    int FirstPageBin = 0, OtherPagesBin = 0;
    // The printer's paper sources; read from the print system at the first sheet when not set.
    // A sheet from another source than the one before ends the job and begins a new one, since a
    // CUPS job has one source for all its sheets. Printing to a file uses none.
    std::optional<std::vector<TPaperSource>> Sources;
    // How many jobs the print system was given so far.
    int Jobs() const { return jobs_; }

private:
    void BeginSheet(bool first);
    // The options of the sheet; returns the paper source id it wants ("" the printer's choice).
    std::string ApplyPageOptions(const layout::TLaidOutPage& page,
                                 const layout::TBuildSection* section);
    void DrawWatermark(const layout::TRect& page);
    void DrawTimeStamp(const layout::TRect& page);

    QPrinter& printer_;
    TPrintOptions options_;
    std::unique_ptr<QPainter> painter_;
    int pageCounter_ = 0;
    bool sheetUsed_ = false;
    int jobs_ = 0;
    std::string jobSource_;
};

// Reads merged RTF into documents and prints them through one printer formatter per job.
class TRTFDocumentBuilder {
public:
    TRTFDocumentBuilder();
    ~TRTFDocumentBuilder();

    // Keeps a copy of the options (null clears them).
    void SetOptions(const TPrintOptions* options);
    const TPrintOptions* Options() const { return options_ ? &*options_ : nullptr; }
    // The printer the jobs go to (UTF-8; empty: the options' printer, else the default).
    std::string PrinterName;
    // A file to print to instead of a printer (PDF), for "print to file".
    QString OutputFile;
    // The job's name in the printer queue (and a PDF's title); empty: "RTF".
    QString DocName;
    // From the merge: the next document uses first-page sections, and the paper bins of the
    // print options for the first and the following pages.
    bool FirstPageSections = false;
    int FirstPageBin = 0, OtherPagesBin = 0;

    // Nested: the first call opens the job, the last EndPrinting closes it.
    void BeginPrinting();
    void EndPrinting();
    int Nesting() const { return nesting_; }

    // Reads the merged RTF and prints it; the result is the number of pages.
    int PrintRTFStream(report::TStream& source, report::TTvFieldComputer* host);
    // Reads a file (".RTF" added when it has no extension) into a document.
    std::unique_ptr<layout::TBuildDocument> LoadFile(const std::filesystem::path& file,
                                                     report::TTvFieldComputer* host,
                                                     bool metaOnly = false);
    std::function<std::string(int)> OnPageNumber;
    std::function<void(int)> OnPageEnd;

    // The printer formatter of the open job (none outside BeginPrinting/EndPrinting).
    TPrinterFormatter* Formatter() { return formatter_.get(); }

private:
    std::optional<TPrintOptions> options_;
    int nesting_ = 0;
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<TPrinterFormatter> formatter_;
};

// The merge's print options from a job type's: duplex, and the paper bins of the first page and
// of the following pages (page records 1 and 2).
report::TPrintOptions MergePrintOptions(const TPrintOptions* options);

// The merge's print job on the printer (report::TRtfExtended::DocumentBuilderFactory): every
// merged document of the job is printed in one print job, with the first-page sections and the
// paper bins the merge reports.
class TMergePrintJob : public report::TDocumentBuilder {
public:
    // `options` (may be null) is copied; an output file prints to PDF instead of a printer.
    explicit TMergePrintJob(const TPrintOptions* options, QString outputFile = {},
                            std::string printerName = {});
    void SetFieldEvents(report::TGetFieldEvent getField,
                        report::TMergeRtfStreamEvent mergeStream) override;
    void BeginJob(std::string_view title) override;
    void AddDocument(report::TStream& rtf, bool firstPageUsed, int firstPageBin,
                     int otherPagesBin) override;
    void EndJob() override;
    TRTFDocumentBuilder& Builder() { return builder_; }
    // Pages printed so far (one copy).
    int Pages() const { return pages_; }

private:
    TRTFDocumentBuilder builder_;
    report::TGetFieldEvent getField_;
    int pages_ = 0;
};

// A factory for TRtfExtended::DocumentBuilderFactory printing with a job type's options.
report::TDocumentBuilderFactory MergePrintJobFactory(const TPrintOptions* options,
                                                     QString outputFile = {});

}  // namespace korvant::reportqt
