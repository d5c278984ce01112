// Writes the PNG of the depreciation-rate picker into the folder given as the argument, with
// the rate 20 preselected; run under Xvfb by scripts/screenshots with the real fonts.
#include "app/ui/form_avskrivning.h"
#include "controls/widgets/screenshot_program.h"

int main(int argc, char** argv) {
    return korvant::controls::RunScreenshots(argc, argv, [](const QDir& dir) {
        korvant::ui::TFormAvskrivning form;
        form.Preselect(20);
        form.show();
        form.activateWindow();
        korvant::controls::SettleEvents();
        return korvant::controls::SavePng(form.grab(), dir, "avskrivning.png");
    });
}
