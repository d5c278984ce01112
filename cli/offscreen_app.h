// The Qt application object for the commands that draw (render, calc --chart), made only when
// one of them runs: the offscreen platform when there is no display, Qt's own notices in the
// program log rather than on the terminal. One object per run; the first call decides its kind.
#pragma once

namespace korvant::cli {

// Fonts and images (QGuiApplication).
void EnsureGuiApplication();
// Widgets drawn offscreen, such as the chart view (QApplication).
void EnsureWidgetApplication();

}  // namespace korvant::cli
