/*
 * Reads RTF documents and prints them on a printer or into a PDF file. The builder parses the RTF,
 * opens the QPrinter and hands it to a formatter, which lays the document out once and paints its
 * pages in twips, sheet by sheet. An open QPainter marks a running print job: the first sheet
 * creates it, EndPrintJob drops it, and a change of paper source does both. The merge job holds
 * one BeginPrinting around its documents so that they share printer and formatter, which is why
 * BeginJob comes before the first AddDocument and EndJob after the last.
 */
#include "report/qt/print/printing.h"

#include <QFontDatabase>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>

#include "platform/cp1252.h"
#include "platform/safe_file.h"
#include "report/layout/document_parser.h"
#include "report/qt/qt_picture.h"
#include "report/qt/qt_surface.h"
#include "support/log.h"

namespace korvant::reportqt {

namespace {

void Log(const std::string& line) {
    if (support::LogEnabled()) support::ProgramLog().WriteLine(line);
}

std::string Utf8(const QString& s) { return s.toStdString(); }

// The printer surface: the Qt surface with the character maps of the options, which name a
// substitute for a face the system does not have.
class TPrinterSurface : public TQtSurface {
public:
    // The painter is null when the surface only measures for the layout. The options are held by
    // reference and must outlive the surface.
    TPrinterSurface(QPainter* painter, const TPrintOptions& options)
        : TQtSurface(painter), options_(options) {}

protected:
    // Measuring and drawing all go through Mapped; if one of them skipped it, lines would be
    // broken for another face than the one printed.
    layout::TFaceMetrics RawMetrics(const layout::TRawFont& font) override {
        return TQtSurface::RawMetrics(Mapped(font));
    }
    double RawWidth(const layout::TRawFont& font, std::string_view text) override {
        return TQtSurface::RawWidth(Mapped(font), text);
    }
    void RawDrawText(const layout::TRawFont& font, double x, double baseline, std::string_view text,
                     std::uint32_t color) override {
        TQtSurface::RawDrawText(Mapped(font), x, baseline, text, color);
    }

private:
    // The substitute is used only when the options name one and the system lacks the font's own
    // family; an installed face always wins. The font database is asked last, so fonts without a
    // substitute never reach it.
    layout::TRawFont Mapped(const layout::TRawFont& font) const {
        if (options_.CharMaps.empty()) return font;
        const auto sub = options_.SubstituteFor(font.Face);
        if (!sub) return font;
        const QString family = FamilyFor(font.Face);
        if (QFontDatabase::hasFamily(family)) return font;
        layout::TRawFont mapped = font;
        mapped.Face = *sub;
        return mapped;
    }
    const TPrintOptions& options_;
};

QPageSize PaperOf(int widthTwips, int heightTwips) {
    const QSizeF mm(widthTwips * 25.4 / 1440.0, heightTwips * 25.4 / 1440.0);
    return QPageSize(mm, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
}

// A custom paper size in tenths of a millimetre; A4 and German standard fanfold by their ids.
QPageSize PaperOfTenths(int width, int length) {
    if (width == 2100 && length == 2970) return QPageSize(QPageSize::A4);
    if (width == 2100 && length == 3048) return QPageSize(QPageSize::FanFoldGerman);
    return QPageSize(QSizeF(width / 10.0, length / 10.0), QPageSize::Millimeter, QString(),
                     QPageSize::ExactMatch);
}

}  // namespace

// ---- TInstalledPrinters

TInstalledPrinters::TInstalledPrinters() {
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters())
        printers_.push_back({Utf8(info.printerName()), Utf8(info.location())});
    default_ = Utf8(QPrinterInfo::defaultPrinterName());
}

// The comparison is exact, including case. The reference points into this object's list and lives
// no longer than it.
const TInstalledPrinter& TInstalledPrinters::Find(const std::string& name) const {
    for (const auto& p : printers_)
        if (p.Name == name) return p;
    throw EPrinterNotFound(name);
}

// ---- placement helpers

std::vector<layout::TPoint> WatermarkPlaces(int w, int h) {
    // Multiplying before the integer division keeps the rounding below one unit: a page of 11906 x
    // 16838 gives (1190, 2104), (7937, 0), (3968, 8419), (8929, 12628) and (2381, 14967).
    return {{w / 10, h / 8},
            {2 * w / 3, 0},
            {w / 3, h / 2},
            {3 * w / 4, 3 * h / 4},
            {w / 5, 8 * h / 9}};
}

QString TimeStampText(const QDateTime& t) {
    return t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

int SheetSource(const TPageOptions& record, bool firstPageSections,
                const layout::TBuildSection* section, bool firstOfSection, int mergeFirstBin,
                int mergeOtherBin) {
    // Without first-page sections only the page record counts, and a negative source becomes 0.
    if (!firstPageSections) return record.SourceSet ? std::max(0, record.Source) : 0;
    int bin = section ? (firstOfSection ? section->FirstBin : section->OtherBin) : 0;
    // Zero and negative bins both mean that the section gives none. With section bins 0 and 3 and
    // merge bins 2 and 4, the first page takes 2 from the merge and the others keep 3 from the
    // section.
    if (bin <= 0) bin = firstOfSection ? mergeFirstBin : mergeOtherBin;
    return std::max(0, bin);
}

// ---- TPrinterFormatter

TPrinterFormatter::TPrinterFormatter(QPrinter& printer, const TPrintOptions& options)
    : printer_(printer), options_(options) {}

// EndPrintJob throws when the job cannot be closed, and an exception must not leave a destructor.
// Callers who need to know about the failure call EndPrintJob themselves, as EndPrinting does.
TPrinterFormatter::~TPrinterFormatter() {
    try {
        EndPrintJob();
    } catch (...) {}
}

void TPrinterFormatter::SetOrientation(bool landscape) {
    printer_.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

// Does nothing when no job is open, so it can be called repeatedly. The painter is dropped before
// the throw, so a failed job is not ended a second time by the destructor.
void TPrinterFormatter::EndPrintJob() {
    if (!painter_) return;
    const bool ok = painter_->end();
    painter_.reset();
    Log(ok ? "EndPrintJob" : "EndPrintJob ERR");
    if (!ok) throw EPrintError("Får ikke avsluttet utskriften på " + Utf8(printer_.printerName()));
}

// Beginning the painter already supplies the first page of a job, so newPage is called only for
// later sheets. Both failures drop the painter, which leaves no job open for EndPrintJob to close.
void TPrinterFormatter::BeginSheet(bool first) {
    const std::string name = printer_.outputFileName().isEmpty() ? Utf8(printer_.printerName())
                                                                 : Utf8(printer_.outputFileName());
    if (first) {
        painter_ = std::make_unique<QPainter>();
        if (!painter_->begin(&printer_)) {
            painter_.reset();
            throw EPrintError("Får ikke kontakt med " + name);
        }
        ++jobs_;
        return;
    }
    if (!printer_.newPage()) {
        printer_.abort();
        painter_.reset();
        throw EPrintError("Utskriften ble avbrutt: får ikke kontakt med " + name);
    }
}

// Has to run before BeginSheet, because QPrinter applies a new page layout to the next page and
// not to the one being painted. On continuous paper without a custom size in the record, the
// printer's current page size stays.
std::string TPrinterFormatter::ApplyPageOptions(const layout::TLaidOutPage& page,
                                                const layout::TBuildSection* section) {
    const TPageOptions rec = options_.ForPage(pageCounter_);
    QPageLayout pl = printer_.pageLayout();
    const bool continuous = options_.PageHeightTwips().has_value();
    if (rec.PaperLength > 0 && rec.PaperWidth > 0)
        pl.setPageSize(PaperOfTenths(rec.PaperWidth, rec.PaperLength));
    else if (!continuous)
        pl.setPageSize(PaperOf(page.PageRect.Width(), page.PageRect.Height()));
    // Continuous paper keeps the sheet's orientation: a short page is not a turned one.
    bool landscape =
        continuous ? section && section->Landscape : page.PageRect.Width() > page.PageRect.Height();
    // An explicit orientation in the page record overrides both the section and the shape of the
    // page.
    if (rec.OrientationSet && rec.Orientation != TOrientation::Default)
        landscape = rec.Orientation == TOrientation::Landscape;
    // The page size is the paper as laid out; a landscape page is the portrait paper turned.
    if (!continuous && landscape && page.PageRect.Width() > page.PageRect.Height())
        pl.setPageSize(PaperOf(page.PageRect.Height(), page.PageRect.Width()));
    // Qt turns the paper itself, so it needs the portrait size together with the orientation: a
    // page of 16838 x 11906 twips is set as 11906 x 16838 and Landscape.
    pl.setOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    pl.setMargins(QMarginsF(0, 0, 0, 0));
    printer_.setPageLayout(pl);
    // A record without duplex leaves the printer's own setting as it is.
    if (rec.Duplex > 0) printer_.setDuplex(QPrinter::DuplexLongSide);
    // PrintDocument clears sheetUsed_ when the section changes, so a cleared flag means that this
    // sheet begins the section.
    const int source =
        SheetSource(rec, FirstPageSections, section, !sheetUsed_, FirstPageBin, OtherPagesBin);
    // The print system is asked once per formatter. For file output the list stays empty but set,
    // so it is not asked for later sheets either.
    if (!Sources) {
        Sources.emplace();
        if (printer_.outputFileName().isEmpty())
            *Sources = PaperSourcesOf(Utf8(printer_.printerName()));
    }
    // A source the printer does not offer leaves the choice to the printer.
    return PaperSourceId(*Sources, source);
}

// Called before the page is painted, so the page's text lies on top of the word.
void TPrinterFormatter::DrawWatermark(const layout::TRect& page) {
    if (options_.Watermark.empty()) return;
    QFont font(FamilyFor("Arial"));
    // The painter is scaled to twips, so a pixel size is in twips too: 1600 is 80 points.
    font.setPixelSize(1600);
    font.setItalic(true);
    painter_->save();
    painter_->setFont(font);
    painter_->setPen(QtColor(0xDEDEDE));
    // Drawing one ascent down puts the top left of the word, not its baseline, at the chosen
    // place. The inner save and restore keep each place's rotation from adding to the next.
    const int ascent = QFontMetrics(font, painter_->device()).ascent();
    for (const auto& p : WatermarkPlaces(page.Width(), page.Height())) {
        painter_->save();
        painter_->translate(p.X, p.Y);
        painter_->rotate(-55);
        painter_->drawText(QPointF(0, ascent), QString::fromLatin1(kWatermarkWord));
        painter_->restore();
    }
    painter_->restore();
}

// Called after the page is painted, so it lies on top. The text is 150 twips (7.5 points) high and
// runs upwards near the left edge, starting at half the page's height; the clock is read anew for
// each page.
void TPrinterFormatter::DrawTimeStamp(const layout::TRect& page) {
    if (!options_.TimeStamp) return;
    QFont font(FamilyFor("Arial"));
    font.setPixelSize(150);
    painter_->save();
    painter_->setFont(font);
    painter_->setPen(QtColor(0x3F3F3F));
    painter_->translate(page.Width() / 20.0, page.Height() / 2.0);
    painter_->rotate(-90);
    painter_->drawText(QPointF(0, 0), TimeStampText(Now()));
    painter_->restore();
}

// One layout serves all copies, and the copies come out as complete sets. The caller's document is
// changed when the options give a page height.
int TPrinterFormatter::PrintDocument(layout::TBuildDocument& doc) {
    if (auto h = options_.PageHeightTwips()) {
        doc.PaperHeight = *h;
        for (auto& s : doc.Sections) s->PageHeight = 0;
    }
    TPrinterSurface measure(nullptr, options_);
    layout::TDocumentLayout laidOut = layout::LayoutDocument(doc, measure);
    // Returning here opens no job, so an empty document sends nothing to the printer.
    if (laidOut.Pages.empty()) return 0;
    if (!doc.Sections.empty()) SetOrientation(doc.Sections.front()->Landscape);

    // The printer's own count has to be read before it is set to 1 below.
    const int copies = options_.CopyCount > 0 ? options_.CopyCount : printer_.copyCount();
    Log("Kopier=" + std::to_string(copies));
    // Copies are printed one after the other here, so the driver must not repeat them.
    printer_.setCopyCount(1);
    pageCounter_ = 0;

    // At least one copy is printed, even for a count of zero or less. Starting again with top and
    // lastSection at 0 gives each copy a new sheet and lets its first section begin afresh, as
    // sections count from 1.
    for (int copy = 0; copy < std::max(1, copies); ++copy) {
        int top = 0;
        int lastSection = 0;
        for (const auto& page : laidOut.Pages) {
            ++pageCounter_;
            const layout::TBuildSection* section =
                page.Section >= 1 && page.Section <= static_cast<int>(doc.Sections.size())
                    ? doc.Sections[static_cast<std::size_t>(page.Section - 1)].get()
                    : nullptr;
            if (page.Section != lastSection) sheetUsed_ = false;
            lastSection = page.Section;
            // True only when no job is open. In a merge the next document finds the painter still
            // there, and gets its new sheet from top being 0.
            const bool first = !painter_;
            const int sheetHeight =
                static_cast<int>(printer_.pageLayout().fullRect(QPageLayout::Inch).height() * 1440);
            // `top` is the height in twips already used on the sheet. The 60 twips (about 1 mm)
            // absorb rounding: on a sheet of 16838, three pages of 5625 make 16875 and still share
            // it, since the limit is 16898.
            const bool newSheet =
                first || top == 0 || top + page.PageRect.Height() > sheetHeight + 60;
            if (newSheet) {
                const std::string source = ApplyPageOptions(page, section);
                bool begin = first;
                // Sheets wanting tray-1, tray-2 and tray-2 thus become two jobs, the second with
                // two sheets.
                if (!first && source != jobSource_) {
                    // One source per CUPS job: the sheets so far go as a job of their own.
                    EndPrintJob();
                    begin = true;
                }
                if (begin) {
                    // The source belongs to the whole job, so it is set before BeginSheet opens
                    // the painter.
                    if (printer_.outputFileName().isEmpty()) SetJobPaperSource(printer_, source);
                    jobSource_ = source;
                    Log("Papirkilde=" + (source.empty() ? std::string("standard") : source));
                }
                BeginSheet(begin);
                top = 0;
                Log("StartPage=" + std::to_string(pageCounter_));
            }
            painter_->save();
            const double dpi = printer_.resolution();
            // From here on one unit is a twip: at 600 dpi, 1440 units cover 600 dots.
            painter_->scale(dpi / 1440.0, dpi / 1440.0);
            // Moving before scaling keeps the offsets and `top` in real twips, whatever the scale
            // of the options.
            painter_->translate(options_.DeltaX, options_.DeltaY + top);
            if (options_.Scale() != 1.0) painter_->scale(options_.Scale(), options_.Scale());
            DrawWatermark(page.PageRect);
            TPrinterSurface surface(painter_.get(), options_);
            layout::PaintPage(page, surface, laidOut.PageCount, OnPageNumber);
            if (OnPageEnd) OnPageEnd(pageCounter_);
            DrawTimeStamp(page.PageRect);
            painter_->restore();
            // Set after every page, so later pages of the same section take the other-pages bin.
            sheetUsed_ = true;
            top += page.PageRect.Height();
            // The default page size fills the sheet: the next page begins a new one.
            if (!options_.PageHeightTwips()) top = 0;
            Log("EndPage=" + std::to_string(pageCounter_));
        }
    }
    return static_cast<int>(laidOut.Pages.size());
}

// ---- TRTFDocumentBuilder

TRTFDocumentBuilder::TRTFDocumentBuilder() = default;

// The formatter refers to the printer and may still end a job on it, so it has to go first.
TRTFDocumentBuilder::~TRTFDocumentBuilder() {
    formatter_.reset();
    printer_.reset();
}

void TRTFDocumentBuilder::SetOptions(const TPrintOptions* options) {
    if (options)
        options_ = *options;
    else
        options_.reset();
}

// Only the outermost call opens the printer. In a merge, BeginJob raises the count to 1, each
// document takes it to 2 and back, and EndJob brings it to 0 and closes the job.
void TRTFDocumentBuilder::BeginPrinting() {
    if (nesting_++ > 0) return;
    Log("BeginPrinting");
    try {
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer_->setFullPage(true);
        if (!OutputFile.isEmpty()) {
            printer_->setOutputFormat(QPrinter::PdfFormat);
            printer_->setOutputFileName(OutputFile);
        } else {
            std::string name = PrinterName;
            // The name is looked for in order: PrinterName, the options, the system default, the
            // first installed printer. The list is known not to be empty by then.
            if (name.empty() && options_) name = platform::cp1252ToUtf8(options_->PrinterName);
            const TInstalledPrinters printers;
            if (printers.Empty())
                throw EPrintError(
                    "Ingen skriver er installert. Forhåndsvisning og lagring som PDF virker "
                    "likevel.");
            if (name.empty()) name = printers.DefaultName();
            if (name.empty()) name = printers.Printers().front().Name;
            // Called only for its exception, so that an unknown name is reported before Qt is
            // given it.
            printers.Find(name);
            printer_->setPrinterName(QString::fromStdString(name));
            if (!printer_->isValid()) throw EPrintError("Får ikke kontakt med " + name);
        }
        printer_->setDocName(DocName.isEmpty() ? QStringLiteral("RTF") : DocName);
        formatter_ =
            std::make_unique<TPrinterFormatter>(*printer_, options_ ? *options_ : TPrintOptions{});
        // The callbacks and options are copied when the job opens; later changes on the builder do
        // not reach it. The first-page settings are handed over for each document instead.
        formatter_->OnPageNumber = OnPageNumber;
        formatter_->OnPageEnd = OnPageEnd;
    } catch (...) {
        // A failed opening resets the count, so the next BeginPrinting tries again from the start
        // and needs no matching EndPrinting.
        nesting_ = 0;
        formatter_.reset();
        printer_.reset();
        throw;
    }
}

// A call without an open job is ignored. Moving both objects into locals leaves the builder closed
// even when ending the job throws, and the locals are destroyed formatter first.
void TRTFDocumentBuilder::EndPrinting() {
    if (nesting_ == 0) return;
    if (--nesting_ > 0) return;
    Log("EndPrinting");
    auto formatter = std::move(formatter_);
    auto printer = std::move(printer_);
    if (formatter) formatter->EndPrintJob();
}

int TRTFDocumentBuilder::PrintRTFStream(report::TStream& source, report::TTvFieldComputer* host) {
    Log("Enter PrintRTFStream");
    layout::TReadOptions read;
    read.FieldComputer = host;
    read.PictureFactory = PictureFactory();
    // Parsed before BeginPrinting, so RTF that cannot be read leaves the nesting count untouched.
    auto doc = layout::ReadRtfDocument(source, read);
    BeginPrinting();
    int pages = 0;
    try {
        formatter_->FirstPageSections = FirstPageSections;
        formatter_->FirstPageBin = FirstPageBin;
        formatter_->OtherPagesBin = OtherPagesBin;
        pages = formatter_->PrintDocument(*doc);
    } catch (...) {
        // The job is given up; the nesting counter closes it.
        EndPrinting();
        throw;
    }
    EndPrinting();
    Log("Exit PrintRTFStream");
    return pages;
}

std::unique_ptr<layout::TBuildDocument> TRTFDocumentBuilder::LoadFile(
    const std::filesystem::path& file, report::TTvFieldComputer* host, bool metaOnly) {
    std::filesystem::path path = file;
    // For "brev" the name "brev.RTF" is tried first, then "brev.rtf", which matters where file
    // names are case-sensitive.
    if (!path.has_extension()) {
        path += ".RTF";
        if (!std::filesystem::exists(path)) path.replace_extension(".rtf");
    }
    report::TMemoryStream source(platform::ReadRegularFile(path, platform::ReadLimits().Documents));
    layout::TReadOptions read;
    read.FieldComputer = metaOnly ? nullptr : host;
    read.PictureFactory = PictureFactory();
    read.MetaOnly = metaOnly;
    return layout::ReadRtfDocument(source, read);
}

// ---- the merge's print job

report::TPrintOptions MergePrintOptions(const TPrintOptions* options) {
    report::TPrintOptions o;
    if (!options) return o;
    o.Duplex = options->Duplex > 0;
    const auto bin = [&](int n) {
        // A missing page record counts as no bin: with only record 1 and its source 2, the result
        // is first bin 2 and other bin 0.
        if (options->MaxPageNumber() < n) return 0;
        const TPageOptions& rec = options->Page(n);
        return rec.SourceSet ? std::max(0, rec.Source) : 0;
    };
    o.FirstPageBin = bin(1);
    o.OtherPagesBin = bin(2);
    return o;
}

namespace {

// Word fields of the merged document (MERGEFIELD) ask the merge's host first.
class TMergeFields : public report::TTvFieldComputer {
public:
    report::TGetFieldEvent GetField;
    std::string FieldValue(std::string_view name) override {
        if (GetField)
            if (auto v = GetField(name)) return report::MergeValueText(*v);
        return report::TTvFieldComputer::FieldValue(name);
    }
};

}  // namespace

TMergePrintJob::TMergePrintJob(const TPrintOptions* options, QString outputFile,
                               std::string printerName) {
    builder_.SetOptions(options);
    builder_.OutputFile = std::move(outputFile);
    builder_.PrinterName = std::move(printerName);
}

void TMergePrintJob::SetFieldEvents(report::TGetFieldEvent getField, report::TMergeRtfStreamEvent) {
    getField_ = std::move(getField);
}

// DocName is read when the printer is opened, so it has to be set first.
void TMergePrintJob::BeginJob(std::string_view title) {
    builder_.DocName = QString::fromStdString(platform::cp1252ToUtf8(std::string(title)));
    builder_.BeginPrinting();
}

// The settings apply to this document only and must be in place before PrintRTFStream passes them
// on. The field host lives just for this call.
void TMergePrintJob::AddDocument(report::TStream& rtf, bool firstPageUsed, int firstPageBin,
                                 int otherPagesBin) {
    builder_.FirstPageSections = firstPageUsed;
    builder_.FirstPageBin = firstPageBin;
    builder_.OtherPagesBin = otherPagesBin;
    TMergeFields fields;
    fields.GetField = getField_;
    pages_ += builder_.PrintRTFStream(rtf, &fields);
}

void TMergePrintJob::EndJob() { builder_.EndPrinting(); }

// The factory keeps its own copy of the options, so the caller's may be gone when a job is made;
// the job then copies them again.
report::TDocumentBuilderFactory MergePrintJobFactory(const TPrintOptions* options,
                                                     QString outputFile) {
    std::optional<TPrintOptions> copy;
    if (options) copy = *options;
    return [copy, outputFile](const report::TPrintOptions&) {
        return std::make_unique<TMergePrintJob>(copy ? &*copy : nullptr, outputFile);
    };
}

}  // namespace korvant::reportqt
