// The comparison as a chart: the yearly net cost of leasing and of the loan as bars side by
// side, the present value of each summed up year by year as lines. Drawn from the comparison
// rows the grid shows, never from a computation of its own.
#pragma once

#include <QByteArray>
#include <QChartView>
#include <QImage>
#include <QString>

#include "app/ui/calc_grids.h"

namespace korvant::ui {

class TCompareChart : public QChartView {
    Q_OBJECT
public:
    explicit TCompareChart(QWidget* parent = nullptr);

    // Draws the data; empty data leave an empty chart.
    void SetData(const TCompareChartData& data);
    void Clear() { SetData({}); }
    const TCompareChartData& Data() const { return data_; }

    // The chart at its current size.
    QImage ToImage() const;
    void CopyToClipboard() const;
    // PNG or SVG by the file name's suffix (".svg" for SVG, PNG otherwise); false when the file
    // cannot be written.
    bool SaveTo(const QString& fileName) const;

private:
    TCompareChartData data_;
};

// The chart drawn offscreen at the given size as the content of a file: SVG when the name's
// suffix is ".svg", PNG otherwise; empty when it cannot be drawn. The figures go with the
// picture as text (CompareChartTable): the PNG's "Description", the SVG's description.
QByteArray CompareChartBytes(const TCompareChartData& data, const QString& fileName,
                             QSize size = QSize(900, 560));

// CompareChartBytes written to the file through the safe write (a failed write leaves the old
// file); false with the reason in `error` when it cannot be written.
bool WriteCompareChart(const TCompareChartData& data, const QString& fileName,
                       QSize size = QSize(900, 560), QString* error = nullptr);

// The years whose labels are shown on the axis: every step-th one, so that labels of long
// courses do not overlap (at most `most` labels), always the first.
int YearLabelStep(int years, int most = 12);

}  // namespace korvant::ui
