// Writes the PNGs of the customer page (private and business customer), each sub-page of the
// calculations page with the status line, filled from tests/data/calc/varebil.ls, and the
// comparison chart. Run under Xvfb by scripts/screenshots with the real fonts.
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/calc/error_mng.h"
#include "app/ui/calc_file_model.h"
#include "app/ui/compare_chart.h"
#include "app/ui/frame_beregninger.h"
#include "app/ui/frame_kunde.h"
#include "app/ui/frame_status.h"
#include "controls/widgets/fast_edit.h"
#include "controls/widgets/form_base.h"
#include "controls/widgets/screenshot_program.h"
#include "controls/widgets/select_edits.h"

namespace {

using korvant::controls::SavePng;
using korvant::controls::SettleEvents;
using namespace korvant::ui;

void setText(QWidget& page, const char* name, const char* text) {
    page.findChild<korvant::controls::TFastEdit*>(name)->SetRawText(QString::fromUtf8(text));
}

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
    SettleEvents();
    bool ok = SavePng(page.grab(), dir, "kunde-privat.png");
    page.edKundeType()->SetItemIndex(1);
    setText(page, "edKundeFirmaNavn", "Nordmann Transport AS");
    setText(page, "edKundeKontPers", "Kari Nordmann");
    setText(page, "edKundeOrgnr", "974760673");
    SettleEvents();
    ok = SavePng(page.grab(), dir, "kunde-bedrift.png") && ok;
    return ok;
}

bool shootBeregninger(const QDir& dir, const char* file, const char* prefix) {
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
    const char* names[] = {"leasing", "laan", "sammenligning", "diagram"};
    for (int sub = 0; sub < 4; ++sub) {
        page->SetActivePage(static_cast<TFrameBeregninger::TSubPage>(sub));
        page->FillActiveGrid();
        SettleEvents();
        const std::string name = std::string(prefix) + "-" + names[sub] + ".png";
        ok = SavePng(window.grab(), dir, name.c_str()) && ok;
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    return korvant::controls::RunScreenshots(argc, argv, [](const QDir& dir) {
        bool ok = shootKunde(dir);
        ok = shootBeregninger(dir, "varebil.ls", "beregninger") && ok;
        ok = shootBeregninger(dir, "ulike.ls", "beregninger-ulike") && ok;
        return ok;
    });
}
