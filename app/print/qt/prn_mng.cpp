/*
 * Takes a printout choice through its template to paper, a preview window or a PDF. Print, Preview
 * and Merge each find the template with ExistingTemplate, attach this object's fields to a fresh
 * merge engine and run it inside MergeOf; SaveAsPdf lays out the bytes that Merge returns. Preview
 * merges into a temporary file and, when the user accepts, calls Print, which merges anew from the
 * template. Failures travel as exceptions with cp1252 texts, while a guard object closes the wait
 * window on the way out.
 */
#include "app/print/qt/prn_mng.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTemporaryFile>
#include <QVBoxLayout>
#include <memory>
#include <system_error>

#include "app/persist/case_handlers.h"
#include "app/persist/file_mng.h"
#include "app/persist/ini_db.h"
#include "app/persist/shared_table.h"
#include "controls/dates.h"
#include "controls/widgets/dialogs.h"
#include "controls/widgets/form_base.h"
#include "platform/cp1252.h"
#include "platform/remove_on_signal.h"
#include "report/field_computer.h"
#include "report/layout/document_parser.h"
#include "report/merge_engine.h"
#include "report/pdf_name.h"
#include "report/qt/pdf_writer.h"
#include "report/qt/print/preview.h"
#include "report/qt/print/printing.h"
#include "report/qt/qt_picture.h"
#include "report/rtf_file_parser.h"
#include "support/folders.h"
#include "text/cp1252_case.h"

namespace korvant::print {

namespace fs = std::filesystem;

namespace {

// Program texts are cp1252 but QString::fromStdString reads UTF-8, so æ, ø and å survive only
// through this conversion.
QString Qt(const std::string& cp1252) {
    return QString::fromStdString(platform::cp1252ToUtf8(cp1252));
}

// Runs a merge of the template; a template that is no RTF is named in the message.
template <class F>
void MergeOf(const fs::path& templ, F&& merge) {
    // Only ENoRtf is translated; other errors from the merge reach the caller unchanged.
    try {
        merge();
    } catch (const report::ENoRtf&) {
        throw std::runtime_error(
            platform::utf8ToCp1252("Utskriftsmalen «" + templ.filename().string() +
                                   "» er ikke et RTF-dokument (" + templ.string() + ")."));
    }
}

// The cast gives null both without an application object and with one that is no QApplication.
// Widgets may not be created in either case, so the wait window functions then do nothing.
bool IsWidgetApplication() { return qobject_cast<QApplication*>(QCoreApplication::instance()); }

// Closes the wait window on every way out of a request.
struct TWaitWindow {
    TWaitWindow(const QString& title, const QString& text) { ShowWaitWindow(title, text); }
    ~TWaitWindow() { HideWaitWindow(); }
    // A copy's destructor would hide the window while the original still needs it.
    TWaitWindow(const TWaitWindow&) = delete;
    TWaitWindow& operator=(const TWaitWindow&) = delete;
};

}  // namespace

TPrnMng::TPrnMng(TPrintSources sources) : TPrintFields(std::move(sources)) {}

// Evaluated on each call, so DataDir may be set after construction.
fs::path TPrnMng::DataFolder() const { return DataDir.empty() ? support::DataDir() : DataDir; }

fs::path TPrnMng::TemplatePath(int choice) const {
    const std::string name = TemplateFileName(choice);
    // The print:: qualifier is needed: the member of the same name would hide the free function.
    return print::TemplatePath(name, DataFolder(),
                               ProgramDir.empty() ? support::ProgramFolder() : ProgramDir);
}

fs::path TPrnMng::ExistingTemplate(int choice) const {
    const fs::path path = TemplatePath(choice);
    std::error_code ec;
    // With the error code argument a failed lookup gives false instead of throwing, so a missing
    // file, an unreadable path and a folder of that name all end in the same message.
    if (!fs::is_regular_file(path, ec))
        throw std::runtime_error(platform::utf8ToCp1252(
            "Finner ikke utskriftsmalen «" + TemplateFileName(choice) + "» (" + path.string() +
            "). Legg malen i datakatalogen eller i programkatalogen."));
    return path;
}

std::string TPrnMng::Merge(int choice) {
    const fs::path templ = ExistingTemplate(choice);
    report::TRtfExtended engine;
    Attach(engine);
    // Print and Preview hand the engine the template's path; here it converts an opened stream, so
    // the template's folder is set separately.
    engine.TemplateDir = templ.parent_path();
    report::TMemoryStream merged;
    MergeOf(templ, [&] {
        auto source = engine.OpenSourcePath(templ);
        engine.Convert(*source, merged);
    });
    return merged.Bytes();
}

// The merge, the reading and the layout are all finished before the target path is first used, so
// an error in any of them cannot touch an existing file there.
int TPrnMng::SaveAsPdf(int choice, const fs::path& path) {
    report::TMemoryStream merged(Merge(choice));
    // The reader gets a bare pointer to this object, so it is declared ahead of the options and
    // outlives the reading.
    report::TTvFieldComputer fields;
    fields.DocumentName = TemplatePath(choice);
    layout::TReadOptions read;
    read.FieldComputer = &fields;
    read.PictureFactory = reportqt::PictureFactory();
    auto doc = layout::ReadRtfDocument(merged, read);
    const layout::TDocumentLayout laidOut = reportqt::LayoutWithQt(*doc);
    reportqt::WritePdf(*doc, laidOut, path, PdfInfoFor(choice));
    // Counted in the same layout the writer was given.
    return static_cast<int>(laidOut.Pages.size());
}

reportqt::TPdfInfo TPrnMng::PdfInfoFor(int choice) {
    reportqt::TPdfInfo info;
    info.Title = Qt(ReportTitle(choice));
    // Without a case handler name the author is left unset.
    if (const auto author = GetField("sb.Navn")) info.Author = Qt(report::MergeValueText(*author));
    return info;
}

fs::path TPrnMng::DefaultPdfPath(int choice) {
    const auto text = [this](std::string_view name) {
        // A field without a value becomes an empty string, so a missing customer still gives a
        // path. An absent k.Kundetype counts as not private.
        const auto v = GetField(name);
        return v ? report::MergeValueText(*v) : std::string();
    };
    const bool privat = text::SameTextCp1252(text("k.Kundetype"), "Privatkunde");
    return report::DefaultPdfPath(
        DataFolder(), ReportTitle(choice),
        report::PdfCustomerName(privat, text("k.FirmaNavn"), text("k.Navn")),
        controls::TodayPacked());
}

void TPrnMng::Print(int choice) {
    const std::string title = ReportTitle(choice);
    // Stands before the template lookup, so that a missing template also closes the window before
    // the caller sees the error.
    TWaitWindow wait(QStringLiteral("Kjører utskrift (") + Qt(title) + QStringLiteral(")"),
                     QStringLiteral("Vent et øyeblikk..."));
    const fs::path templ = ExistingTemplate(choice);
    reportqt::TPrinterSetup& setup = Setup ? *Setup : reportqt::TPrinterSetup::Instance();
    // The same options go to the print job factory and to the merge, which keeps the two in
    // agreement.
    const reportqt::TPrintOptions* options = setup.OptionsFor(PrintOptionsFor(choice));
    report::TRtfExtended engine;
    Attach(engine);
    engine.DocumentBuilderFactory = reportqt::MergePrintJobFactory(options, PrintToFile);
    MergeOf(templ, [&] { engine.PrintMerged(title, templ, reportqt::MergePrintOptions(options)); });
}

// The answer is carried out of the block in `print`, so the temporary file is removed and the wait
// window's guard has run before Print opens a wait window of its own.
void TPrnMng::Preview(int choice) {
    const std::string title = ReportTitle(choice);
    bool print = false;
    {
        TWaitWindow wait(QStringLiteral("Forbereder forhåndsvisning"),
                         QStringLiteral("Vent et øyeblikk...."));
        const fs::path templ = ExistingTemplate(choice);
        // Qt replaces the XXXXXX with a unique part and keeps the .rtf ending.
        QTemporaryFile temp(
            QString::fromStdString((support::TempFolder() / "STMPXXXXXX.rtf").string()));
        // The customer's data: gone with the preview, or with a signal that ends the program.
        platform::TRemoveOnSignal watch;
        bool opened = false;
        {
            // Creating the file and registering it for removal share one signal block. A signal
            // arriving between the two would end the program with the customer's data left on
            // disk.
            platform::TSignalBlock block;
            opened = temp.open();
            if (opened) watch = platform::TRemoveOnSignal(temp.fileName().toStdString());
        }
        if (!opened)
            throw std::runtime_error(platform::utf8ToCp1252("Kan ikke lage en midlertidig fil i " +
                                                            support::TempFolder().string()));
        const fs::path tempPath = temp.fileName().toStdString();
        // Closing leaves the file and its name in place; the merge then writes by path.
        temp.close();
        // The merge replaces the file by its own; the name goes when the preview is done.
        struct TRemove {
            fs::path Path;
            platform::TRemoveOnSignal Watch;
            ~TRemove() { platform::RemoveWatched(Path, Watch); }
        } remove{tempPath, std::move(watch)};
        // Switched off only once `remove` exists, so there is no moment at which an exception
        // would leave the file without an owner. From here `remove` alone deletes it.
        temp.setAutoRemove(false);
        report::TRtfExtended engine;
        Attach(engine);
        MergeOf(templ, [&] { engine.MergeToFile(templ, tempPath); });
        // Must go before the modal preview opens. The guard calls this again at the end of the
        // block, so hiding twice has to stay harmless.
        HideWaitWindow();
        // A ShowPreview callback gets no PDF suggestion; the path and the PDF details are worked
        // out only for the built-in window.
        print = ShowPreview ? ShowPreview(Qt(title), tempPath, WidePreview(choice))
                            : ShowPreviewWindow(Qt(title), tempPath, WidePreview(choice),
                                                DefaultPdfPath(choice), PdfInfoFor(choice));
    }
    if (print) Print(choice);
}

TPrintSources ProgramSources(calc::TCalcManager& manager, persist::TFileMng& files,
                             persist::TIniTableDb* caseHandlers) {
    TPrintSources s;
    s.Manager = &manager;
    s.SectionOf = [&files](std::string_view name) { return files.SectionOf(name); };
    // The register is looked up at each request, not when the sources are built, so a change of
    // the current case handler takes effect. A negative id means no current record and yields
    // null.
    s.CaseHandler = [caseHandlers]() -> persist::TIniSectionDb* {
        persist::TIniTableDb* reg = caseHandlers ? caseHandlers : persist::CaseHandlers();
        return reg && reg->CurrentId() >= 0 ? reg : nullptr;
    };
    return s;
}

void ShowWaitWindow(const QString& title, const QString& text) {
    if (IsWidgetApplication()) controls::ShowBusyMessage(title, text);
}

void HideWaitWindow() {
    if (IsWidgetApplication()) controls::HideBusyMessage();
}

// Both the print button and the preview's own OnPrint accept the dialog; nothing is printed here,
// the caller acts on the result.
bool ShowPreviewWindow(const QString& title, const fs::path& merged, bool wide,
                       const fs::path& defaultPdf, const reportqt::TPdfInfo& pdfInfo) {
    // Override cursors are stacked, so this one is popped in the handler when loading fails and
    // otherwise just before the dialog runs.
    QApplication::setOverrideCursor(::Qt::WaitCursor);
    QDialog dialog(controls::MainForm());
    dialog.setObjectName(QStringLiteral("FormPreview"));
    dialog.setWindowTitle(QStringLiteral("Forhåndsvisning"));
    auto* preview = new reportqt::TPreviewWindow(&dialog);
    preview->setObjectName(QStringLiteral("Preview"));
    preview->DefaultPdfPath = defaultPdf;
    preview->PdfInfo = pdfInfo;
    preview->OnPrint = [&dialog] { dialog.accept(); };
    try {
        // Loading comes before the sizing below, which needs the page width.
        preview->Scroller().Container().LoadFile(merged);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    auto* print = new QPushButton(QStringLiteral("   Kjør utskrift"), &dialog);
    print->setObjectName(QStringLiteral("btPrint"));
    print->setDefault(true);
    auto* close = new QPushButton(QStringLiteral("Avslutt Forhåndsvisning"), &dialog);
    close->setObjectName(QStringLiteral("btClose"));
    QObject::connect(print, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(print);
    buttons->addWidget(close);
    auto* box = new QVBoxLayout(&dialog);
    box->setContentsMargins(0, 0, 0, 4);
    box->addWidget(preview, 1);
    box->addLayout(buttons);
    const int dpi = dialog.logicalDpiX();
    const QScreen* screen = dialog.screen();
    const int height = screen ? screen->availableGeometry().height() : 1000;
    // The widths are meant for 96 dpi: at 120 dpi the narrow window gets 120 * 700 / 96 = 875
    // pixels. Multiplying first matters, since 120 / 96 is 1 in whole numbers.
    dialog.resize(dpi * (wide ? 900 : 700) / 96,
                  height - dialog.style()->pixelMetric(QStyle::PM_TitleBarHeight));
    // The window takes the full available height, so it has to start at the top edge.
    dialog.move(dialog.x(), 0);
    // The page's width fits the window; the zoom buttons enlarge it.
    const int pageWidth = preview->Container().width();
    const int room = dialog.width() - 2 * dialog.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Only shrinks. With a window of 700, scroll bars of 16 and a page of 800, the room is 668 and
    // the zoom 0.835. The test for positive room keeps a zero or negative zoom out.
    if (pageWidth > room && room > 0) preview->Container().SetZoom(double(room) / pageWidth);
    dialog.setProperty("reportTitle", title);
    QApplication::restoreOverrideCursor();
    return controls::ExecModal(dialog) == QDialog::Accepted;
}

}  // namespace korvant::print
