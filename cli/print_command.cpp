#include "cli/print_command.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include "app/persist/case_handlers.h"
#include "app/persist/ini_db.h"
#include "app/persist/shared_table.h"
#include "app/print/qt/prn_mng.h"
#include "app/ui/calc_file_model.h"
#include "cli/commands.h"
#include "cli/offscreen_app.h"
#include "cli/private_copy.h"
#include "platform/cp1252.h"
#include "platform/safe_file.h"
#include "report/merge_errors.h"
#include "report/rtf_file_parser.h"
#include "support/folders.h"

namespace korvant::cli {

const char* const kPrintHelp =
    "Bruk: korvant-cli print FIL.ls --choice N [-o UT.pdf] [--datadir KATALOG]\n"
    "\n"
    "Fletter en av utskriftene med beregningsfilen, slik siden «Utskrifter» gjør, og skriver\n"
    "den som PDF (tittel: utskriftens navn, forfatter: saksbehandleren).\n"
    "  --choice N          1 Detaljert rapport - Leasing, 2 Detaljert rapport - Lån,\n"
    "                      3 Leasing vs Lån, 4 Tilbudsbrev - Leasing, 5 Tilbudsbrev - Lån,\n"
    "                      6 Søknad - Leasing, 7 Søknad - Lån\n"
    "  -o UT.pdf           PDF-filen som skrives (standard: utskriftens navn, kunden og\n"
    "                      datoen, i katalogen du står i)\n"
    "  --datadir KATALOG   katalogen der malene og saksbehandlerregisteret Kontor.idb letes\n"
    "                      etter først (standard: programmets datakatalog)\n"
    "Malene letes etter i datakatalogen og så i programkatalogen. Saksbehandleren er den som\n"
    "er valgt i Korvants brukerinnstillinger (SaksbehID i ~/.config/Tavlo/Korvant/Korvant.ini).\n"
    "Beregningsfilen blir bare lest (fra en privat kopi), og PDF-filen kan ikke hete som den.\n";

namespace {

namespace fs = std::filesystem;

int usage(std::ostream& err, const std::string& message) {
    return UsageError(err, message, "print");
}

}  // namespace

int PrintCommand(const std::vector<std::string>& a, std::ostream& out, std::ostream& err) {
    std::optional<fs::path> input, output, dataDir;
    std::optional<int> choice;
    for (size_t i = 1; i < a.size(); ++i) {
        const std::string& x = a[i];
        if (x == "--help" || x == "-h") {
            out << kPrintHelp;
            return kOk;
        }
        if (x == "-o") {
            if (i + 1 >= a.size()) return usage(err, "-o mangler filnavn");
            output = fs::path(a[++i]);
        } else if (x == "--datadir") {
            if (i + 1 >= a.size()) return usage(err, "--datadir mangler katalog");
            dataDir = fs::path(a[++i]);
        } else if (x == "--choice") {
            if (i + 1 >= a.size()) return usage(err, "--choice mangler nummer");
            const std::string& n = a[++i];
            if (n.size() != 1 || n[0] < '1' || n[0] > '7')
                return usage(err, "--choice må være et tall fra 1 til 7, ikke «" + n + "»");
            choice = n[0] - '1';
        } else if (!x.empty() && x[0] == '-') {
            return usage(err, "ukjent valg «" + x + "»");
        } else if (!input) {
            input = fs::path(x);
        } else {
            return usage(err, "bare én beregningsfil kan skrives ut");
        }
    }
    if (!input) return usage(err, "print mangler beregningsfil");
    if (!choice) return usage(err, "print mangler --choice N");
    std::error_code ec;
    if (!fs::is_regular_file(*input, ec)) {
        err << "korvant-cli: finner ikke beregningsfilen " << input->string() << "\n";
        return kFailed;
    }
    // The calculation file is only read: a PDF named like it would replace it.
    if (output && fs::equivalent(*output, *input, ec))
        return usage(err, "-o kan ikke skrive over beregningsfilen");
    if (dataDir && !fs::is_directory(*dataDir, ec)) {
        err << "korvant-cli: finner ikke datakatalogen " << dataDir->string() << "\n";
        return kFailed;
    }
    try {
        // Only read: a calculation without write access prints too.
        const TPrivateCopy copy(*input);
        ui::TCalcFileModel model;
        model.Open(copy.Path());
        const fs::path folder = dataDir ? *dataDir : support::DataDir();
        // The register is read where it is; a data directory without one has no case handler.
        std::unique_ptr<persist::TSharedTableDb> caseHandlers;
        const fs::path registerFile = persist::CaseHandlerFile(folder);
        if (fs::is_regular_file(registerFile, ec)) {
            caseHandlers = persist::MakeCaseHandlerRegister(registerFile);
            // The user's case handler of the program (korvant-cli has no settings of its own).
            persist::SelectUserCaseHandler(
                *caseHandlers, support::UserConfigFolder() / "Tavlo" / "Korvant" / "Korvant.ini");
        }
        print::TPrintSources sources;
        sources.Manager = &model.Manager();
        sources.SectionOf = [&model](std::string_view name) { return model.Db().Section(name); };
        sources.CaseHandler = [&caseHandlers]() -> persist::TIniSectionDb* {
            if (!caseHandlers || caseHandlers->CurrentId() < 0) return nullptr;
            return caseHandlers.get();
        };
        print::TPrnMng prn(std::move(sources));
        if (dataDir) prn.DataDir = *dataDir;
        // Installed, korvant-cli sits in bin/ and the templates beside Korvant in lib/korvant/.
        const fs::path installed = support::ProgramFolder() / ".." / "lib" / "korvant";
        if (fs::is_regular_file(installed / print::TemplateFileName(*choice), ec))
            prn.ProgramDir = installed.lexically_normal();
        const fs::path target = output ? *output : prn.DefaultPdfPath(*choice).filename();
        EnsureGuiApplication();
        const int pages = prn.SaveAsPdf(*choice, target);
        out << "Skrev " << target.string() << " (" << pages
            << (pages == 1 ? " side)\n" : " sider)\n");
    } catch (const print::EUnknownPrintChoice& e) {
        return usage(err, e.what());
    } catch (const platform::EFileError& e) {
        err << "korvant-cli: " << e.what() << "\n";
        return kFailed;
    } catch (const persist::EIniDbError& e) {
        err << "korvant-cli: kan ikke åpne beregningsfilen «" << input->string()
            << "»: " << e.what() << "\n";
        return kFailed;
    } catch (const report::ENoRtf&) {
        err << "korvant-cli: malen er ikke et RTF-dokument\n";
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
