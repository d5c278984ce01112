// Display fields for computed results (TBorderText) and decorative lines (TBorderLines).
#pragma once

#include <QPen>
#include <QWidget>
#include <string>
#include <string_view>

#include "controls/filters.h"

namespace korvant::controls {

// A read-only value shown through a mask ("T0" for amounts, "N3" for rates). Its published
// geometry differs from its real bounds: it lies 1 pixel right of and 1 pixel above the
// published place and is 2 pixels wider and taller (the form layouts rely on this).
class TBorderText : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Text READ RawText WRITE SetRawText)
    Q_PROPERTY(QString Mask READ MaskProperty WRITE SetMaskProperty)
    Q_PROPERTY(bool Ctl3D READ Ctl3D WRITE SetCtl3D)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(bool SingleBorder READ SingleBorder WRITE SetSingleBorder)
    Q_PROPERTY(Qt::Alignment Alignment READ Alignment WRITE SetAlignment)
public:
    explicit TBorderText(QWidget* parent = nullptr);

    // The raw value and the shown text.
    std::string GetStr() const { return filter_.GetStr(); }
    void SetStr(std::string_view raw);
    std::string GetFmtStr() const { return filter_.GetFmtStr(); }
    QString RawText() const;
    void SetRawText(const QString& raw);
    void SetInteger(int value);
    void SetFloat(double value);
    int AsInteger() const { return filter_.AsInteger(); }
    double AsFloat() const { return filter_.AsFloat(); }

    const std::string& Mask() const { return filter_.Mask(); }
    void SetMask(std::string_view mask);
    bool Ctl3D() const { return ctl3D_; }
    void SetCtl3D(bool on);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool on);
    // The single border (BorderStyle bsSingle) or none.
    bool SingleBorder() const { return singleBorder_; }
    void SetSingleBorder(bool on);
    Qt::Alignment Alignment() const { return alignment_; }
    void SetAlignment(Qt::Alignment alignment);

    QRect PublishedGeometry() const;
    void SetPublishedGeometry(const QRect& published);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString MaskProperty() const;
    void SetMaskProperty(const QString& mask);

    TTextFilter filter_;
    bool ctl3D_ = true;
    bool transparent_ = true;
    bool singleBorder_ = true;
    Qt::Alignment alignment_ = Qt::AlignLeft;
};

// Lines drawn inside the control's rectangle.
class TBorderLines : public QWidget {
    Q_OBJECT
    Q_PROPERTY(Lines Lines READ LinesProperty WRITE SetLines)
    Q_PROPERTY(QPen Pen READ Pen WRITE SetPen)
public:
    enum TLine {
        lnLeft = 0x01,
        lnTop = 0x02,
        lnBtm = 0x04,
        lnRight = 0x08,
        lnHorzCentered = 0x10,
        lnVertCentered = 0x20,
        lnTopHalfLeft = 0x40,
        lnBtmHalfLeft = 0x80,
    };
    Q_DECLARE_FLAGS(Lines, TLine)
    Q_FLAG(Lines)

    explicit TBorderLines(QWidget* parent = nullptr);

    Lines LinesProperty() const { return lines_; }
    void SetLines(Lines lines);
    // Solid gray (0x808080), width 1 by default.
    const QPen& Pen() const { return pen_; }
    void SetPen(const QPen& pen);

    // The segments drawn in a rectangle of the given size (inset by half the pen width).
    static QVector<QLine> Segments(Lines lines, QSize size, int penWidth);

    QSize sizeHint() const override { return {100, 10}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Lines lines_ = lnBtm;
    QPen pen_;
};

}  // namespace korvant::controls

Q_DECLARE_OPERATORS_FOR_FLAGS(korvant::controls::TBorderLines::Lines)
