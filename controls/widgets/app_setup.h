// What a Qt program of Korvant does once its QApplication exists.
#pragma once

class QApplication;

namespace korvant::controls {

// Liberation Sans 8 pt, the font the forms were laid out for (fixed sizes then scale with the
// screen's device pixel ratio, so nothing clips on a desktop with a larger default font).
void SetApplicationFont(QApplication& app);

// Routes the support library's messages (start-up warnings, failed saves) to ShowMessageBox.
void InstallMessageHook();

// Both, in that order.
void SetupApplication(QApplication& app);

}  // namespace korvant::controls
