#include "cli/render.h"

#include <filesystem>
#include <iostream>
#include <optional>

#include "cli/commands.h"
#include "cli/offscreen_app.h"
#include "platform/cp1252.h"
#include "platform/safe_file.h"
#include "report/field_computer.h"
#include "report/layout/document_parser.h"
#include "report/merge_engine.h"
#include "report/merge_errors.h"
#include "report/qt/pdf_writer.h"
#include "report/qt/qt_picture.h"

namespace korvant::cli {

const char* const kRenderHelp =
    "Bruk: korvant-cli render FIL.rtf -o UT.pdf [--pages] [--merge-with FIL.ls]\n"
    "                         [--title TITTEL] [--author FORFATTER]\n"
    "\n"
    "Leser et RTF-dokument, bryter det om i sider og skriver det som PDF.\n"
    "  -o UT.pdf             PDF-filen som skrives\n"
    "  --pages               skriv antall sider og første og siste ord på hver side\n"
    "  --merge-with FIL.ls   flett dokumentet med en beregningsfil først (seksjon.nøkkel),\n"
    "                        slik utskriftene gjør\n"
    "  --title TITTEL        PDF-filens tittel (ellers dokumentets egen tittel)\n"
    "  --author FORFATTER    PDF-filens forfatter (saksbehandleren)\n";

namespace {

namespace fs = std::filesystem;

int usage(std::ostream& err, const std::string& message) {
    return UsageError(err, message, "render");
}

}  // namespace

int RenderCommand(const std::vector<std::string>& a, std::ostream& out, std::ostream& err) {
    std::optional<fs::path> input, output, mergeWith;
    bool pages = false;
    reportqt::TPdfInfo info;
    for (size_t i = 1; i < a.size(); ++i) {
        const std::string& x = a[i];
        if (x == "--help" || x == "-h") {
            out << kRenderHelp;
            return kOk;
        }
        if (x == "-o") {
            if (i + 1 >= a.size()) return usage(err, "-o mangler filnavn");
            output = fs::path(a[++i]);
        } else if (x == "--title" || x == "--author") {
            if (i + 1 >= a.size()) return usage(err, x + " mangler tekst");
            (x == "--title" ? info.Title : info.Author) = QString::fromStdString(a[++i]);
        } else if (x == "--pages") {
            pages = true;
        } else if (x == "--merge-with") {
            if (i + 1 >= a.size()) return usage(err, "--merge-with mangler filnavn");
            mergeWith = fs::path(a[++i]);
        } else if (!x.empty() && x[0] == '-') {
            return usage(err, "ukjent valg «" + x + "»");
        } else if (!input) {
            input = fs::path(x);
        } else {
            return usage(err, "bare ett dokument kan skrives ut");
        }
    }
    if (!input) return usage(err, "render mangler dokument");
    if (!output) return usage(err, "render mangler -o UT.pdf");
    if (!fs::exists(*input)) {
        err << "korvant-cli: finner ikke dokumentet " << input->string() << "\n";
        return kFailed;
    }
    if (mergeWith && !fs::exists(*mergeWith)) {
        err << "korvant-cli: finner ikke beregningsfilen " << mergeWith->string() << "\n";
        return kFailed;
    }
    // The document and the calculation file are only read: a PDF named like one would replace it.
    std::error_code same;
    if (fs::equivalent(*output, *input, same))
        return usage(err, "-o kan ikke skrive over dokumentet");
    if (mergeWith && fs::equivalent(*output, *mergeWith, same))
        return usage(err, "-o kan ikke skrive over beregningsfilen");
    bool toDevice = false;
    try {
        report::TMemoryStream source;
        if (mergeWith) {
            report::TRtfExtended engine;
            engine.MergeIniFile = *mergeWith;
            engine.TemplateDir = fs::absolute(*input).parent_path();
            auto templ = engine.OpenSourcePath(*input);
            engine.Convert(*templ, source);
        } else {
            source.Assign(platform::ReadRegularFile(*input, platform::ReadLimits().Documents));
        }
        report::TTvFieldComputer fields;
        fields.DocumentName = *input;
        layout::TReadOptions options;
        options.FieldComputer = &fields;
        options.PictureFactory = reportqt::PictureFactory();
        auto doc = layout::ReadRtfDocument(source, options);
        EnsureGuiApplication();
        const layout::TDocumentLayout laidOut = reportqt::LayoutWithQt(*doc);
        // As merge writes: a device or FIFO named on purpose is written through, any other
        // file that is not regular is refused, a regular one replaced only when complete.
        platform::TSafeWriteOptions write;
        write.WriteThroughDevices = true;
        platform::TSafeFile file(*output, write);
        toDevice = file.IsPassThrough();
        file.Write(reportqt::PdfBytes(*doc, laidOut, info));
        file.Commit();
        if (pages) {
            const auto words = reportqt::PageWords(laidOut);
            out << "sider: " << laidOut.Pages.size() << "\n";
            for (std::size_t i = 0; i < words.size(); ++i) {
                out << "side " << i + 1 << ":";
                if (!words[i].empty())
                    out << " " << platform::cp1252ToUtf8(words[i].front()) << " … "
                        << platform::cp1252ToUtf8(words[i].back());
                out << "\n";
            }
        } else if (!toDevice) {
            out << "Skrev " << output->string() << " (" << laidOut.Pages.size()
                << (laidOut.Pages.size() == 1 ? " side)\n" : " sider)\n");
        }
        for (const auto& w : doc->Warnings) err << "korvant-cli: advarsel: " << w << "\n";
    } catch (const platform::EFileError& e) {
        err << "korvant-cli: " << e.what() << "\n";
        return kFailed;
    } catch (const report::ENoRtf&) {
        err << "korvant-cli: " << input->string() << " er ikke et RTF-dokument\n";
        return kFailed;
    } catch (const report::EExtRtfException& e) {
        err << e.ClassName() << ": " << platform::cp1252ToUtf8(e.what()) << "\n";
        return kFailed;
    } catch (const std::exception& e) {
        err << "korvant-cli: " << platform::cp1252ToUtf8(e.what()) << "\n";
        return kFailed;
    }
    return kOk;
}

}  // namespace korvant::cli
