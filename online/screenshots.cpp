// Writes the help window (on the leasing page) and the about box into the folder given as the
// argument; run under Xvfb by scripts/screenshots with the real fonts.
#include <QApplication>
#include <QDir>
#include <QTextBrowser>
#include <cstdio>

#include "controls/widgets/app_setup.h"
#include "online/form_about.h"
#include "online/help.h"
#include "online/help_form.h"
#include "support/version.h"

namespace {

void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

bool save(QWidget& form, const QDir& dir, const char* name) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    if (!form.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    korvant::controls::SetupApplication(app);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    using namespace korvant::online;
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    const std::filesystem::path help = KORVANT_HELP_PAGES;
    if (!RegisterHelpFile(help / "index.html") || !RegisterTopicMap(help / "Korvant_help.map")) {
        std::fprintf(stderr, "no help pages in %s\n", help.c_str());
        return 1;
    }
    // F1 on the leasing page.
    if (!ShowHelpTopic(21)) {
        std::fprintf(stderr, "help: %s\n", LastHelpFailure().c_str());
        return 1;
    }
    THelpForm& form = THelpForm::Instance();
    settle();
    bool ok = save(form, dir, "help-leasing.png");
    // F1 in the calculator, and a word that page does not hold.
    if (!ShowHelpTopic(80)) return 1;
    settle();
    ok = save(form, dir, "help-calculator.png") && ok;
    form.Find(QStringLiteral("egenkapital"));
    settle();
    ok = save(form, dir, "help-search.png") && ok;

    TMakerInfo maker = ReadMakerInfo();
    maker.Address = QStringLiteral("Postboks 1234 Sentrum|0106 Oslo");
    maker.Phone = QStringLiteral("22 12 34 56");
    TFormAbout about(korvant::support::TVersionInfo(), maker);
    about.show();
    settle();
    ok = save(about, dir, "about.png") && ok;
    return ok ? 0 : 1;
}
