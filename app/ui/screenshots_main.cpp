// PNGs of the main window on each of its pages, with a calculation file open.
#include <QApplication>
#include <QDir>

#include "app/calc/calc_manager.h"
#include "app/ui/form_main.h"
#include "controls/widgets/app_setup.h"

using namespace korvant;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    controls::SetupApplication(app);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    calc::TCalcManager manager;
    QStringList files;
    if (argc > 2) files << QString::fromLocal8Bit(argv[2]);
    ui::TFormMain form(manager, nullptr, files);
    form.show();
    const char* names[] = {"main-kunde", "main-leasing", "main-laan", "main-beregninger",
                           "main-utskrifter"};
    for (int i = 0; i < form.tabsMain->count(); ++i) {
        form.tabsMain->setCurrentIndex(i);
        QApplication::processEvents();
        form.grab().save(out + QLatin1Char('/') + QLatin1String(names[i]) + QStringLiteral(".png"));
    }
    return 0;
}
