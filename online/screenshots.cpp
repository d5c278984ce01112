// Writes the help window (on the leasing page, on the calculator's page, with search results)
// and the about box into the folder given as the argument; run under Xvfb by
// scripts/screenshots with the real fonts.
#include <cstdio>

#include "controls/widgets/screenshot_program.h"
#include "online/form_about.h"
#include "online/help.h"
#include "online/help_form.h"
#include "support/version.h"

int main(int argc, char** argv) {
    using namespace korvant::controls;
    using namespace korvant::online;
    return RunScreenshots(argc, argv, [](const QDir& dir) {
        const std::filesystem::path help = KORVANT_HELP_PAGES;
        if (!RegisterHelpFile(help / "index.html") ||
            !RegisterTopicMap(help / "Korvant_help.map")) {
            std::fprintf(stderr, "no help pages in %s\n", help.c_str());
            return false;
        }
        // F1 on the leasing page.
        if (!ShowHelpTopic(21)) {
            std::fprintf(stderr, "help: %s\n", LastHelpFailure().c_str());
            return false;
        }
        THelpForm& form = THelpForm::Instance();
        SettleEvents();
        bool ok = SavePng(form.grab(), dir, "help-leasing.png");
        // F1 in the calculator, and a word that page does not hold.
        if (!ShowHelpTopic(80)) return false;
        SettleEvents();
        ok = SavePng(form.grab(), dir, "help-calculator.png") && ok;
        form.Find(QStringLiteral("egenkapital"));
        SettleEvents();
        ok = SavePng(form.grab(), dir, "help-search.png") && ok;

        TMakerInfo maker = ReadMakerInfo();
        maker.Address = QStringLiteral("Postboks 1234 Sentrum|0106 Oslo");
        maker.Phone = QStringLiteral("22 12 34 56");
        TFormAbout about(korvant::support::TVersionInfo(), maker);
        about.show();
        SettleEvents();
        return SavePng(about.grab(), dir, "about.png") && ok;
    });
}
