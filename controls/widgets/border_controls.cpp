/*
 * Two small painted widgets: one shows a single line of filtered text with optional frames, the
 * other draws a chosen set of straight lines. Their setters only store state and call update(), so
 * painting happens later, from whatever the fields hold by then. The text lives in the filter in
 * its raw form and is formatted anew on each paint; QString callers pass through Windows-1252
 * conversions on the way in and out.
 */
#include "controls/widgets/border_controls.h"

#include <QPainter>

#include "controls/widgets/qt_text.h"

namespace korvant::controls {

namespace {
constexpr QRgb kGray = 0x808080;
}

// ---- TBorderText -----------------------------------------------------------------------------

TBorderText::TBorderText(QWidget* parent) : QWidget(parent) {
    filter_.SetMask("A");
    resize(102, 24);
}

void TBorderText::SetStr(std::string_view raw) {
    filter_.SetStr(raw);
    update();
}

QString TBorderText::RawText() const { return FromCp1252(GetStr()); }
void TBorderText::SetRawText(const QString& raw) { SetStr(ToCp1252(raw)); }

void TBorderText::SetInteger(int value) {
    filter_.SetAsInteger(value);
    update();
}

void TBorderText::SetFloat(double value) {
    filter_.SetAsFloat(value);
    update();
}

void TBorderText::SetMask(std::string_view mask) {
    filter_.SetMask(mask);
    update();
}

QString TBorderText::MaskProperty() const { return FromCp1252(Mask()); }
void TBorderText::SetMaskProperty(const QString& mask) { SetMask(ToCp1252(mask)); }

void TBorderText::SetCtl3D(bool on) {
    ctl3D_ = on;
    update();
}

void TBorderText::SetTransparent(bool on) {
    transparent_ = on;
    update();
}

void TBorderText::SetSingleBorder(bool on) {
    singleBorder_ = on;
    update();
}

void TBorderText::SetAlignment(Qt::Alignment alignment) {
    // Vertical flags are dropped because paintEvent adds AlignTop itself, and two vertical
    // alignments would conflict.
    alignment_ = alignment & Qt::AlignHorizontal_Mask;
    update();
}

// Exact inverse of SetPublishedGeometry; change the offsets in both or a saved position drifts
// with each round trip. Published (10, 20, 100, 22) becomes widget geometry (11, 19, 102, 24) and
// reads back unchanged.
QRect TBorderText::PublishedGeometry() const {
    return {x() - 1, y() + 1, width() - 2, height() - 2};
}

void TBorderText::SetPublishedGeometry(const QRect& p) {
    setGeometry(p.x() + 1, p.y() - 1, p.width() + 2, p.height() + 2);
}

// A font 16 pixels high still fits the minimum of 24; one of 20 asks for 28.
QSize TBorderText::sizeHint() const { return {102, std::max(24, fontMetrics().height() + 8)}; }

void TBorderText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    // When transparent, the fill is skipped and what the parent painted stays visible behind the
    // text.
    if (!transparent_) p.fillRect(r, palette().color(QPalette::Window));
    p.setPen(isEnabled() ? palette().color(QPalette::WindowText)
                         : palette().color(QPalette::Disabled, QPalette::WindowText));
    const QRect text = r.adjusted(4, 3, -4, 0);
    p.drawText(text, static_cast<int>(alignment_ | Qt::AlignTop) | Qt::TextSingleLine,
               FromCp1252(filter_.GetFmtStr()));
    if (ctl3D_) {
        // The outer frame: gray on the left and top, white on the right and bottom.
        p.setPen(QColor(kGray));
        p.drawLine(0, 0, r.width() - 1, 0);
        p.drawLine(0, 0, 0, r.height() - 1);
        // White comes second, so it owns the top right and bottom left corner pixels that both
        // colours touch.
        p.setPen(Qt::white);
        p.drawLine(r.width() - 1, 0, r.width() - 1, r.height() - 1);
        p.drawLine(0, r.height() - 1, r.width() - 1, r.height() - 1);
    }
    // This frame lies one pixel inside the outer one. With ctl3D_ on, only its left and top are
    // drawn, deepening the gray edge; alone, it closes on all four sides.
    if (singleBorder_) {
        p.setPen(QColor(kGray));
        p.drawLine(1, 1, 1, r.height() - 2);
        p.drawLine(1, 1, r.width() - 2, 1);
        if (!ctl3D_) {
            p.drawLine(r.width() - 2, 1, r.width() - 2, r.height() - 2);
            p.drawLine(1, r.height() - 2, r.width() - 2, r.height() - 2);
        }
    }
}

// ---- TBorderLines ----------------------------------------------------------------------------

TBorderLines::TBorderLines(QWidget* parent) : QWidget(parent), pen_(QColor(kGray), 1) {
    // Mouse events go to whatever lies beneath, so the lines can be laid over other controls.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TBorderLines::SetLines(Lines lines) {
    lines_ = lines;
    update();
}

void TBorderLines::SetPen(const QPen& pen) {
    pen_ = pen;
    update();
}

QVector<QLine> TBorderLines::Segments(Lines lines, QSize size, int penWidth) {
    // Lines are moved in by half the pen so that thick ones are not cut at the edge: width 3 in a
    // 100 pixel wide widget gives left 1 and right 98, covering 0 to 2 and 97 to 99. A pen width
    // of 0 counts as 1.
    const int half = std::max(penWidth, 1) / 2;
    const int left = half, top = half;
    const int right = size.width() - 1 - half, bottom = size.height() - 1 - half;
    const int midX = size.width() / 2, midY = size.height() / 2;
    QVector<QLine> out;
    if (lines & lnLeft) out.append(QLine(left, top, left, bottom));
    if (lines & lnTop) out.append(QLine(left, top, right, top));
    if (lines & lnBtm) out.append(QLine(left, bottom, right, bottom));
    if (lines & lnRight) out.append(QLine(right, top, right, bottom));
    if (lines & lnHorzCentered) out.append(QLine(left, midY, right, midY));
    if (lines & lnVertCentered) out.append(QLine(midX, top, midX, bottom));
    // Both halves end at midY, so together they cover the same stretch as lnLeft.
    if (lines & lnTopHalfLeft) out.append(QLine(left, top, left, midY));
    if (lines & lnBtmHalfLeft) out.append(QLine(left, midY, left, bottom));
    return out;
}

void TBorderLines::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(pen_);
    p.drawLines(Segments(lines_, size(), pen_.width()));
}

}  // namespace korvant::controls
