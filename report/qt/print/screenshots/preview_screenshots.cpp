// Screenshots of the preview: the window with a three-page merged-style letter, and every
// layout and drawing fixture (tests/data/layout, tests/data/drawing) as the preview draws it.
#include <QDir>
#include <QFileInfo>

#include "controls/widgets/screenshot_program.h"
#include "report/qt/print/preview.h"
#include "report/qt/print/printer_setup_dialog.h"
#include "report/qt/print/printing.h"

using namespace korvant;

// Saves two composed windows, the preview and the printer setup, then one picture for each RTF
// fixture. Each result is combined as `SavePng(...) && ok`, with the call first, so one failed
// picture does not stop the rest but still makes the run fail.
int main(int argc, char** argv) {
    return controls::RunScreenshots(argc, argv, [](const QDir& out) {
        const QDir fixtures(QStringLiteral(KORVANT_SOURCE_DIR "/tests/data/layout"));
        bool ok = true;
        // Used only to load files; no print job is opened.
        reportqt::TRTFDocumentBuilder builder;
        report::TTvFieldComputer host;
        {
            reportqt::TPreviewWindow window;
            window.Container().UseDocumentMargins = false;
            window.Container().PreviewMargin = 250;
            window.SetDocument(builder.LoadFile(
                fixtures.filePath(QStringLiteral("09-sideskift.rtf")).toStdString(), &host));
            window.Container().SetZoom(0.6);
            window.resize(760, 900);
            window.show();
            controls::SettleEvents();
            ok = controls::SavePng(window.grab(), out, "preview.png") && ok;
        }
        {
            const QDir scratch(QDir::tempPath());
            // The setup gets its own ini files in the temporary directory, apart from any real
            // program or user setup.
            reportqt::TPrinterSetup setup(
                scratch.filePath(QStringLiteral("korvant-shot-program.ini")).toStdString(),
                scratch.filePath(QStringLiteral("korvant-shot-user.ini")).toStdString());
            // Registration comes first, as the options of job type 1 are taken from the setup just
            // below.
            reportqt::RegisterJobTypes(setup);
            // The letterhead on the first page from tray 1, the rest from tray 2, on a printer
            // with trays (what its print system would list).
            reportqt::TPrintOptions& letter = *setup.OptionsFor(1);
            letter.PrinterName = "Kontor";
            // Two page records are needed before pages 1 and 2 are filled in.
            letter.SetMaxPageNumber(2);
            letter.Page(1).SourceSet = letter.Page(2).SourceSet = true;
            // Sources 2 and 3 correspond to the second and third entries of the list given to the
            // form below.
            letter.Page(1).Source = 2;
            letter.Page(2).Source = 3;
            reportqt::TFormPrinterSetup form(
                setup, {"Kontor", "Lager"}, nullptr, [](const std::string& printer) {
                    return printer == "Kontor"
                               ? std::vector<reportqt::TPaperSource>{{"auto", "Automatisk"},
                                                                     {"tray-1", "Skuff 1"},
                                                                     {"tray-2", "Skuff 2"},
                                                                     {"manual", "Manuell"}}
                               : std::vector<reportqt::TPaperSource>{};
                });
            form.show();
            controls::SettleEvents();
            ok = controls::SavePng(form.grab(), out, "printer-setup.png") && ok;
        }
        QFileInfoList shown =
            fixtures.entryInfoList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name);
        // Both directories write to the same "preview-" names, so base names have to differ
        // between them.
        shown += QDir(QStringLiteral(KORVANT_SOURCE_DIR "/tests/data/drawing"))
                     .entryInfoList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name);
        for (const QFileInfo& f : shown) {
            // A new scroller for each file keeps zoom and document from carrying over; it is
            // grabbed without being shown.
            reportqt::TRTFScroller scroller;
            auto& c = scroller.Container();
            c.SetDocument(builder.LoadFile(f.filePath().toStdString(), &host));
            c.SetZoom(0.4);
            // The first page.
            const int h = c.PageCount() > 1 ? c.PageTop(1) : c.height();
            const QString name = QStringLiteral("preview-%1.png").arg(f.completeBaseName());
            const QPixmap shot = c.grab(QRect(0, 0, c.width(), h > 0 ? h : c.height()));
            ok = controls::SavePng(shot, out, name.toLatin1().constData()) && ok;
        }
        return ok;
    });
}
