// Writes the calculator's PNG into the folder given as the argument; run under Xvfb by
// scripts/screenshots with the real fonts.
#include "calculator/form_kalkulator.h"
#include "controls/widgets/screenshot_program.h"

int main(int argc, char** argv) {
    using namespace korvant::controls;
    return RunScreenshots(argc, argv, [](const QDir& dir) {
        korvant::calculator::TFormKalkulator form;
        form.show();
        form.activateWindow();
        SettleEvents();
        // As opened from a price field with Ctrl + "+", then a term fee typed.
        form.SetExpression(
            "250000\x95"
            "0,8+(12500-2500)");
        SettleEvents();
        bool ok = SavePng(form.grab(), dir, "calculator.png");
        form.SetExpression(
            "250000\x95"
            "0,8+(12500");
        SettleEvents();
        return SavePng(form.grab(), dir, "calculator-provisional.png") && ok;
    });
}
