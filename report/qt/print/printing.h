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
    // The document uses first-page sections: the sections' bins feed the pages.
    bool FirstPageSections = false;

private:
    void BeginSheet(bool first);
    void ApplyPageOptions(const layout::TLaidOutPage& page, const layout::TBuildSection* section);
    void DrawWatermark(const layout::TRect& page);
    void DrawTimeStamp(const layout::TRect& page);

    QPrinter& printer_;
    TPrintOptions options_;
    std::unique_ptr<QPainter> painter_;
    int pageCounter_ = 0;
    bool sheetUsed_ = false;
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

private:
    std::optional<TPrintOptions> options_;
    int nesting_ = 0;
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<TPrinterFormatter> formatter_;
};

}  // namespace korvant::reportqt
