// Writes the calculator's PNG into the folder given as the argument; run under Xvfb by
// scripts/screenshots with the real fonts.
#include <QApplication>
#include <QDir>
#include <cstdio>

#include "calculator/form_kalkulator.h"
#include "controls/widgets/app_setup.h"
#include "ui_form_kalkulator.h"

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
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    korvant::calculator::TFormKalkulator form;
    form.show();
    form.activateWindow();
    settle();
    // As opened from a price field with Ctrl + "+", then a term fee typed.
    form.SetExpression(
        "250000\x95"
        "0,8+(12500-2500)");
    settle();
    bool ok = save(form, dir, "calculator.png");
    form.SetExpression(
        "250000\x95"
        "0,8+(12500");
    settle();
    ok = save(form, dir, "calculator-provisional.png") && ok;
    return ok ? 0 : 1;
}
