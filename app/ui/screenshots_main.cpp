// PNGs of the main window on each of its pages, with a calculation file open.
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include "app/calc/calc_manager.h"
#include "app/ui/form_main.h"
#include "app/ui/frame_beregninger.h"
#include "controls/widgets/screenshot_program.h"

using namespace korvant;

int main(int argc, char** argv) {
    // The window registers itself and stores its place: into a home of its own here.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    return controls::RunScreenshots(argc, argv, [](const QDir& dir) {
        calc::TCalcManager manager;
        ui::TFormMain form(manager, nullptr, {QStringLiteral(KORVANT_SCREENSHOT_FILE)});
        form.show();
        // The calculations follow a second after the last change.
        QEventLoop wait;
        QTimer::singleShot(1300, &wait, &QEventLoop::quit);
        wait.exec();
        const char* names[] = {"main-kunde.png", "main-leasing.png", "main-laan.png",
                               "main-beregninger.png", "main-utskrifter.png"};
        bool ok = true;
        // "Beregninger" with the year-by-year comparison of the two alternatives.
        form.FrameBeregninger->SetActivePage(ui::TFrameBeregninger::pgCompare);
        for (int i = 0; i < form.tabsMain->count(); ++i) {
            form.tabsMain->setCurrentIndex(i);
            controls::SettleEvents();
            ok = controls::SavePng(form.grab(), dir, names[i]) && ok;
        }
        return ok;
    });
}
