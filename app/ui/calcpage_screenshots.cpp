// Writes the PNGs of the customer page (private and business customer), the printouts page
// (four printouts), each sub-page of the calculations page with the status line, filled from
// tests/data/calc/varebil.ls, and the comparison chart. Run under Xvfb by scripts/screenshots with the real fonts.
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/calc/error_mng.h"
#include "app/ui/calc_file_model.h"
#include "app/ui/compare_chart.h"
#include "app/ui/frame_beregninger.h"
#include "app/ui/frame_kunde.h"
#include "app/ui/frame_print.h"
#include "app/ui/frame_status.h"
#include "controls/widgets/choice_box.h"
#include "controls/widgets/fast_edit.h"
#include "controls/widgets/form_base.h"
#include "controls/widgets/screenshot_program.h"
#include "controls/widgets/select_edits.h"

namespace {

using korvant::controls::SavePng;
using korvant::controls::SettleEvents;
using namespace korvant::ui;

// Looks the field up by object name anywhere below the page and uses the result at once, so the
// name must belong to a TFastEdit on that page. Renaming a field in a form means changing it here
// too. The text is read as UTF-8.
void setText(QWidget& page, const char* name, const char* text) {
    page.findChild<korvant::controls::TFastEdit*>(name)->SetRawText(QString::fromUtf8(text));
}

// Takes both pictures from one page object: the private customer's fields are filled and saved
// first, then the type is switched and three business fields are added. The result is true only
// when both files were written.
bool shootKunde(const QDir& dir) {
    TFrameKunde page;
    page.resize(900, 480);
    setText(page, "edKundeNavn", "Kari Nordmann");
    setText(page, "edKundeFnr", "01017012345");
    setText(page, "edKundeAdresse1", "Storgata 12");
    setText(page, "edKundePostNr", "0155");
    setText(page, "edKundePoststed", "Oslo");
    setText(page, "edKundeTlf", "22334455");
    setText(page, "edKundeMobil", "91234567");
    setText(page, "edKundeEpost", "kari@nordmann.no");
    page.show();
    // The page has to be shown and its pending events handled before the grab, otherwise the
    // picture could miss layout and repainting that Qt still has queued.
    SettleEvents();
    bool ok = SavePng(page.grab(), dir, "kunde-privat.png");
    page.edKundeType()->SetItemIndex(1);
    setText(page, "edKundeFirmaNavn", "Nordmann Transport AS");
    setText(page, "edKundeKontPers", "Kari Nordmann");
    setText(page, "edKundeOrgnr", "974760673");
    SettleEvents();
    // SavePng stands to the left of &&, so this picture is written even when the first one failed.
    // With the operands swapped, a false ok would skip the call.
    ok = SavePng(page.grab(), dir, "kunde-bedrift.png") && ok;
    return ok;
}

// The printouts page as the main window holds it, with a private customer who is married.
bool shootPrint(const QDir& dir) {
    TFramePrint page;
    page.resize(780, 440);
    // Pairs of object name and text, so a further field needs just one more line. Each name goes
    // through setText and must therefore be a TFastEdit; the controls of other kinds are set one
    // by one after the loop.
    const std::pair<const char*, const char*> fields[] = {
        {"edKundeNavn", "Kari Nordmann"},
        {"edKundeFnr", "01017012345"},
        {"edKundeAdresse1", "Storgata 12"},
        {"edKundePostNr", "0155"},
        {"edKundePoststed", "Oslo"},
        {"edKundeTlf", "22334455"},
        {"edKundeMobil", "91234567"},
        {"edKundeEpost", "kari@nordmann.no"},
        {"edKundeStatsborgerskap", "Norsk"},
        {"edKundeArbeidsgiver", "Oslo kommune"},
        {"edKundeStilling", "Sykepleier"},
        {"edKundeInntekt", "48500"},
        {"edKundeAnsattFra", "01.08.2015"},
        {"edKunde2Navn", "Ola Nordmann"},
        {"edKunde2ID", "02026954321"},
        {"edKunde2Arbeidsgiver", "Nordmann Transport AS"},
        {"edKunde2Stilling", "Daglig leder"},
        {"edKunde2Inntekt", "55000"},
        {"edKundeTotalGjeld", "1850000"},
        {"edKundeGjeldUtgPrMnd", "9800"},
        {"edKundeBankForbindelse", "DNB"},
        {"edKundeHustandAntPers", "4"},
        {"edLeasingObjekt", "Volkswagen Caddy"},
        {"edLeasingObjektModell", "2025"},
        {"edLeasingObjektRegnr", "EL 12345"},
        {"edLeasingObjektMaxKjoreLengde", "20000"},
        {"edLeasingObjektOveskrGb", "2,50"},
        {"edLaanObjekt", "Volkswagen Caddy"},
        {"edLaanObjektModell", "2025"},
        {"edLaanObjektRegnr", "EL 12345"},
        {"edSaksbehFirma", "Bilhuset Oslo AS"},
        {"edSaksbehNavn", "Per Hansen"},
        {"edSelgerFirma", "Bilhuset Oslo AS"},
        {"edSelgerOrgNr", "974760673"},
        {"edSelgerKontakt", "Per Hansen"},
        {"edSelgerAdresse1", "Ringveien 4"},
        {"edSelgerPostnr", "0581"},
        {"edSelgerPoststed", "Oslo"},
        {"edSelgerTlf", "22445566"},
        {"edSelgerEpost", "per@bilhuset.no"},
    };
    for (const auto& [name, value] : fields) setText(page, name, value);
    page.findChild<QPlainTextEdit*>("edLeasingObjektEkstraUtstyr")
        ->setPlainText(QStringLiteral("Hengerfeste, vinterhjul"));
    // The customer type is picked by position: the first radio button found in the group box. The
    // box must hold at least one, and a new button order in the form would change the type shown
    // in the pictures.
    page.findChild<QGroupBox*>("edKundeType")->findChildren<QRadioButton*>()[0]->setChecked(true);
    page.findChild<korvant::controls::TChoiceBox*>("edKundeSivilstand")->SetChoice("Gift");
    // The page gets callbacks that do nothing and an empty PDF path, so taking pictures never
    // prints or writes a document.
    page.SetServices({.Print = [](int) {},
                      .Preview = [](int) {},
                      .SaveAsPdf = [](int, const std::filesystem::path&) {},
                      .PdfFileName = [](int) { return std::filesystem::path(); }});
    page.show();
    bool ok = true;
    // The choices count from 0 but the file names from 1: 0, 3, 5 and 6 give utskrifter-1.png, -4,
    // -6 and -7.
    for (int choice : {0, 3, 5, 6}) {
        page.SetChoice(choice);
        SettleEvents();
        const std::string name = "utskrifter-" + std::to_string(choice + 1) + ".png";
        ok = SavePng(page.grab(), dir, name.c_str()) && ok;
    }
    // Every panel of the loan application, the whole scroll box at once.
    ok = SavePng(page.pnPrintEdit()->widget()->grab(), dir, "utskrifter-7-alle-felt.png") && ok;
    return ok;
}

// Opens one calculation from the data folder compiled in as KORVANT_SCREENSHOT_DATA, puts the
// calculations page above a status frame and saves one picture for each of the four sub-pages. The
// prefix keeps the pictures of different calculations apart.
bool shootBeregninger(const QDir& dir, const char* file, const char* prefix) {
    // Declared before the window because the page is built on this model's manager. Locals are
    // destroyed in reverse order, so the manager outlives the window and the widgets in it.
    TCalcFileModel model;
    model.Open(QDir(KORVANT_SCREENSHOT_DATA).filePath(file).toStdString());
    korvant::controls::TBrixForm window;
    window.resize(1000, 560);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* status = new TFrameStatus(&window);
    TMemoSink sink(status->memoError);
    korvant::calc::TErrorMng errors(sink, model.Manager());
    auto* page = new TFrameBeregninger(model.Manager(), errors, &window);
    layout->addWidget(page, 1);
    layout->addWidget(status);
    window.SetHintMemo(status->memoHint);
    window.show();
    window.activateWindow();
    bool ok = true;
    // Indexed by the same number that is cast to TSubPage, so the order here must follow the
    // enum's values 0 to 3. With the prefix "beregninger", sub-page 1 becomes
    // beregninger-laan.png.
    const char* names[] = {"leasing", "laan", "sammenligning", "diagram"};
    for (int sub = 0; sub < 4; ++sub) {
        page->SetActivePage(static_cast<TFrameBeregninger::TSubPage>(sub));
        // Comes after SetActivePage, since it fills the grid of whichever sub-page is active at
        // that moment.
        page->FillActiveGrid();
        SettleEvents();
        const std::string name = std::string(prefix) + "-" + names[sub] + ".png";
        ok = SavePng(window.grab(), dir, name.c_str()) && ok;
    }
    return ok;
}

}  // namespace

// Each group runs even if an earlier one failed, and one failure makes the whole result false. The
// second calculation has a prefix of its own; with the first one's it would overwrite those
// pictures.
int main(int argc, char** argv) {
    return korvant::controls::RunScreenshots(argc, argv, [](const QDir& dir) {
        bool ok = shootKunde(dir);
        ok = shootPrint(dir) && ok;
        ok = shootBeregninger(dir, "varebil.ls", "beregninger") && ok;
        ok = shootBeregninger(dir, "ulike.ls", "beregninger-ulike") && ok;
        return ok;
    });
}
