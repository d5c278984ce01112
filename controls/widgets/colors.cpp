/*
 * Derives the control colours from the application palette and applies them to widgets. TintRgb
 * does the arithmetic on plain 24-bit values; rgbOf drops the alpha and colorOf puts an opaque one
 * back. ScreenColorDepth and ReadOnlyColor are computed at the first call and then fixed, while
 * the window and button colours are read from the palette each time.
 */
#include "controls/widgets/colors.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPalette>
#include <QScreen>
#include <QWidget>

#include "controls/edit_rules.h"

namespace korvant::controls {

namespace {

std::uint32_t rgbOf(const QColor& c) { return c.rgb() & 0xFFFFFFu; }

QColor colorOf(std::uint32_t rgb) { return QColor::fromRgb(static_cast<QRgb>(rgb | 0xFF000000u)); }

bool hasEditColour(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractScrollArea*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w);
}

void setBase(QWidget* w, const QColor& color) {
    QPalette p = w->palette();
    // The Disabled group is what a greyed control paints with, and the Active one is what
    // SetControlEnabled compares later, so they are set alike.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(g, QPalette::Base, color);
    w->setPalette(p);
}

}  // namespace

int ScreenColorDepth() {
    static const int depth = [] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->depth() : 24;
    }();
    return depth;
}

QColor WindowColor() { return QApplication::palette().color(QPalette::Active, QPalette::Base); }

QColor ButtonFaceColor() {
    return QApplication::palette().color(QPalette::Active, QPalette::Button);
}

QColor ReadOnlyColor() {
    // No read-only colour to avoid is given here, since asking for it would call this function
    // during its own initialisation.
    static const QColor color =
        colorOf(TintRgb(rgbOf(ButtonFaceColor()), 15, 15, 15, ScreenColorDepth(), std::nullopt,
                        rgbOf(WindowColor())));
    return color;
}

QColor TintColor(const QColor& color, int redChange, int greenChange, int blueChange) {
    return colorOf(TintRgb(rgbOf(color), redChange, greenChange, blueChange, ScreenColorDepth(),
                           rgbOf(ReadOnlyColor()), rgbOf(WindowColor())));
}

void SetTintedBackground(QWidget* widget, int change) {
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, TintColor(ButtonFaceColor(), change, change, change));
    widget->setPalette(p);
    // Without this a plain child widget does not paint its Window colour.
    widget->setAutoFillBackground(true);
}

void SetControlEnabled(QWidget* control, bool enabled) {
    if (!control) return;
    control->setEnabled(enabled);
    if (hasEditColour(control)) {
        const QColor base = control->palette().color(QPalette::Active, QPalette::Base);
        // A control with a base colour of its own keeps it in both directions.
        if (!enabled && base == WindowColor())
            setBase(control, ReadOnlyColor());
        else if (enabled && base == ReadOnlyColor())
            setBase(control, WindowColor());
    }
    for (QObject* child : control->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow())
            SetControlEnabled(w, enabled);
}

}  // namespace korvant::controls
