// Writes the PNGs of this module's forms into the folder given as the argument; run under Xvfb
// by scripts/screenshots with the real fonts.
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <cstdio>

#include "controls/widgets/app_setup.h"
#include "controls/widgets/demo/controls_demo.h"
#include "ui_controls_demo.h"

namespace {

void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

bool save(const QPixmap& pixmap, const QDir& dir, const char* name) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    if (!pixmap.save(path)) {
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
    korvant::controls::TControlsDemo form;
    form.FillExample();
    form.show();
    form.activateWindow();
    settle();
    form.Form().edPrisInklMva->setFocus(Qt::TabFocusReason);
    settle();
    bool ok = save(form.grab(), dir, "controls-demo.png");
    // The drop-down menu open, taken from the screen so that the popup is on it.
    form.Form().edLanetype->setFocus(Qt::TabFocusReason);
    form.Form().edLanetype->OpenMenu();
    settle();
    const QRect area = form.frameGeometry().adjusted(-4, -4, 4, 4);
    ok = save(form.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()), dir,
              "controls-demo-menu.png") &&
         ok;
    return ok ? 0 : 1;
}
