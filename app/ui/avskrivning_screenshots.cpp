// Writes the PNG of the depreciation-rate picker into the folder given as the argument, with
// the rate 20 preselected; run under Xvfb by scripts/screenshots with the real fonts.
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <cstdio>

#include "app/ui/form_avskrivning.h"
#include "controls/widgets/app_setup.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    korvant::controls::SetupApplication(app);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    korvant::ui::TFormAvskrivning form;
    form.Preselect(20);
    form.show();
    form.activateWindow();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    const QString path = dir.filePath(QStringLiteral("avskrivning.png"));
    if (!form.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    std::printf("%s\n", qPrintable(path));
    return 0;
}
