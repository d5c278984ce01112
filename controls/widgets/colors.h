// Colour helpers: tinting a window darker than the button face, the read-only colour, and
// greying out a group of controls together.
#pragma once

#include <QColor>

class QWidget;

namespace korvant::controls {

// The colour with each channel changed by a signed byte (236 darkens by 20, 241 by 15), clamped;
// unchanged on a display of 15 bits of colour or less. Never returns exactly ReadOnlyColor or
// the window colour (they are nudged by one).
QColor TintColor(const QColor& color, int redChange, int greenChange, int blueChange);

// The button face lightened by 15 on each channel (computed once).
QColor ReadOnlyColor();
// The background of edits and lists (the toolkit's window colour).
QColor WindowColor();
// The face of dialogs and buttons.
QColor ButtonFaceColor();

// A panel or window's background tinted from the button face by the same change on every
// channel (the usual darkening of a dialog, a tool bar or a footer).
void SetTintedBackground(QWidget* widget, int change);

// Enables or disables the control and everything inside it. Disabling gives the edit colour
// of controls that have the window colour ReadOnlyColor; enabling gives it back.
void SetControlEnabled(QWidget* control, bool enabled);

// The display's colour depth in bits (read once).
int ScreenColorDepth();

}  // namespace korvant::controls
