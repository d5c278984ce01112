/*
 * Draws the comparison's yearly figures as bars and lines and delivers the drawing on screen, as
 * an image, on the clipboard or as a PNG or SVG file. buildChart alone defines the drawing;
 * SetData runs it on a fresh QChart, both for the visible widget and for the temporary one in
 * CompareChartBytes. Saving draws again from the stored data and completes the bytes in memory
 * before the file is touched. The four value vectors must be at least as long as Years, because
 * one index reads them all.
 */
#include "app/ui/compare_chart.h"

#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QBuffer>
#include <QCategoryAxis>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QLegend>
#include <QLineSeries>
#include <QPainter>
#include <QSvgGenerator>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "controls/widgets/qt_text.h"
#include "platform/safe_file.h"

namespace korvant::ui {

namespace {

const QColor kLeasingColor(31, 90, 160);
const QColor kLaanColor(200, 110, 30);

// Fills a chart with the data; the chart owns everything it is given.
void buildChart(QChart& chart, const TCompareChartData& data) {
    // CompareChartBytes renders shortly after building; an animation would be caught halfway.
    chart.setAnimationOptions(QChart::NoAnimation);
    chart.setLocale(QLocale(QLocale::NorwegianBokmal, QLocale::Norway));
    chart.setLocalizeNumbers(true);
    chart.setTitle(QString::fromUtf8("Leasing mot lån"));
    chart.legend()->setVisible(true);
    chart.legend()->setAlignment(Qt::AlignBottom);

    auto* axisX = new QCategoryAxis;
    axisX->setTitleText(QString::fromUtf8("År"));
    axisX->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    auto* axisY = new QValueAxis;
    axisY->setTitleText(QString::fromUtf8("Kroner"));
    axisY->setLabelFormat("%.0f");
    chart.addAxis(axisX, Qt::AlignBottom);
    chart.addAxis(axisY, Qt::AlignLeft);

    const int years = static_cast<int>(data.Years.size());
    auto* bars = new QBarSeries;
    auto* leasingNet = new QBarSet(QString::fromUtf8("Netto kostnad leasing"));
    auto* laanNet = new QBarSet(QString::fromUtf8("Netto kostnad lån"));
    leasingNet->setColor(kLeasingColor);
    laanNet->setColor(kLaanColor);
    auto* leasingNpv = new QLineSeries;
    auto* laanNpv = new QLineSeries;
    leasingNpv->setName(QString::fromUtf8("Nåverdi leasing, akkumulert"));
    laanNpv->setName(QString::fromUtf8("Nåverdi lån, akkumulert"));
    leasingNpv->setPen(QPen(kLeasingColor.darker(140), 2));
    laanNpv->setPen(QPen(kLaanColor.darker(140), 2));

    // Both limits start at 0, so the zero line that the bars stand on stays in view: values from
    // 20000 to 50000 give 0 to 50000, and a value of -3000 moves the lower limit down to -3000.
    double low = 0, high = 0;
    for (int i = 0; i < years; ++i) {
        const size_t n = static_cast<size_t>(i);
        leasingNet->append(data.LeasingNet[n]);
        laanNet->append(data.LaanNet[n]);
        // The x value is the year's index, not its text, because bar sets are placed by index too.
        // That keeps each line point centred on its pair of bars.
        leasingNpv->append(i, data.LeasingNpvSum[n]);
        laanNpv->append(i, data.LaanNpvSum[n]);
        for (double v :
             {data.LeasingNet[n], data.LaanNet[n], data.LeasingNpvSum[n], data.LaanNpvSum[n]}) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    bars->append(leasingNet);
    bars->append(laanNet);
    chart.addSeries(bars);
    chart.addSeries(leasingNpv);
    chart.addSeries(laanNpv);
    // attachAxis works only for a series and an axis that are already in the same chart, so this
    // follows every addAxis and addSeries.
    for (QAbstractSeries* series : chart.series()) {
        series->attachAxis(axisX);
        series->attachAxis(axisY);
    }

    // Bars sit on the year's index; a label on every step-th year keeps long courses legible.
    axisX->setStartValue(-0.5);
    const int step = YearLabelStep(years);
    for (int i = 0; i < years; i += step)
        axisX->append(controls::FromCp1252(data.Years[static_cast<size_t>(i)]), i);
    // Half a step of room on both sides keeps the outer bars whole: five years give -0.5 to 4.5.
    // No years count as one, so the range never becomes empty.
    axisX->setRange(-0.5, std::max(years, 1) - 0.5);
    // Without a course (a refused comparison, a calculation in fault) the axis has no years;
    // its title would stand alone in a corner.
    axisX->setTitleVisible(years > 0);
    // A range of whole kroner: one krone would label its fractional ticks "0" and "1" twice.
    if (high == low) high = low + 100000;
    // applyNiceNumbers rounds the range that is already set, so setRange has to come first.
    axisY->setRange(low, high);
    axisY->applyNiceNumbers();
}

}  // namespace

// Divides rounding up: 12 years give step 1, 13 give 24 / 12 = 2 and thus seven labels, 30 give 41
// / 12 = 3 and ten labels. A `most` below 1 returns before it could be a divisor of zero.
int YearLabelStep(int years, int most) {
    if (years <= most || most < 1) return 1;
    return (years + most - 1) / most;
}

TCompareChart::TCompareChart(QWidget* parent) : QChartView(parent) {
    setObjectName("chCompare");
    setRenderHint(QPainter::Antialiasing);
    SetData({});
}

void TCompareChart::SetData(const TCompareChartData& data) {
    data_ = data;
    // A new chart each time: axes taken out of a chart leave their items behind.
    auto* fresh = new QChart;
    buildChart(*fresh, data_);
    QChart* old = chart();
    // setChart hands the previous chart back to the caller, who must delete it. Swapping before
    // deleting means the view never holds a dead chart.
    setChart(fresh);
    delete old;
}

QImage TCompareChart::ToImage() const { return const_cast<TCompareChart*>(this)->grab().toImage(); }

void TCompareChart::CopyToClipboard() const { QApplication::clipboard()->setImage(ToImage()); }

bool TCompareChart::SaveTo(const QString& fileName) const {
    return WriteCompareChart(data_, fileName, size());
}

QByteArray CompareChartBytes(const TCompareChartData& data, const QString& fileName, QSize size) {
    TCompareChart view;
    view.SetData(data);
    view.resize(size);
    // The chart lays its axes and series out on posted events.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    // Shown with WA_DontShowOnScreen set beforehand: the view gets its layout without a window
    // appearing.
    view.show();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const QString title = QString::fromUtf8("Leasing mot lån");
    const QString figures = controls::FromCp1252(CompareChartTable(data));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (QFileInfo(fileName).suffix().compare("svg", Qt::CaseInsensitive) == 0) {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(size);
        svg.setViewBox(QRectF(QPointF(0, 0), QSizeF(size)));
        svg.setTitle(title);
        svg.setDescription(figures);
        QPainter painter;
        if (!painter.begin(&svg)) return {};
        view.render(&painter);
        // The generator finishes the document when painting ends, so the bytes are complete only
        // after this call.
        painter.end();
        return bytes;
    }
    QImage image = view.grab().toImage();
    image.setText("Title", title);
    image.setText("Description", figures);
    image.setText("Software", "Korvant");
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return {};
    return bytes;
}

bool WriteCompareChart(const TCompareChartData& data, const QString& fileName, QSize size,
                       QString* error) {
    const QByteArray bytes = CompareChartBytes(data, fileName, size);
    if (bytes.isEmpty()) {
        if (error) *error = QString::fromUtf8("diagrammet kunne ikke tegnes");
        return false;
    }
    // An EFileError becomes the false result with its text in `error`; other exceptions pass on to
    // the caller.
    try {
        platform::SafeWriteFile(QFile::encodeName(fileName).toStdString(),
                                std::string_view(bytes.constData(), bytes.size()));
    } catch (const platform::EFileError& e) {
        if (error) *error = QString::fromStdString(e.what());
        return false;
    }
    return true;
}

}  // namespace korvant::ui
