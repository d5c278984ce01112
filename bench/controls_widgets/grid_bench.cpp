// The course grids: a 30-year monthly course is 400 rows of 12 amount columns, filled and
// painted whenever the page is entered. Drawn offscreen (the platform is set here when the
// environment names none), so the figures include Qt's own painting.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <memory>

#include "controls/widgets/advanced_grid.h"

namespace {

QApplication& App() {
    static std::unique_ptr<QApplication> app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "grid_bench";
        static char* argv[] = {name, nullptr};
        return std::make_unique<QApplication>(argc, argv);
    }();
    return *app;
}

constexpr int kRows = 400;
constexpr int kCols = 12;

void Setup(korvant::controls::TAdvancedGrid& grid, int height) {
    grid.SetColCount(kCols);
    for (int c = 0; c < kCols; ++c) {
        auto& column = grid.Columns()[c];
        column.SetTitle(QStringLiteral("Kolonne %1").arg(c + 1));
        column.SetWidth(c == 0 ? 60 : 72);
        column.SetAlignment(c < 2 ? Qt::AlignHCenter : Qt::AlignRight);
        if (c >= 2) column.SetEditMask(QStringLiteral("T0"));
    }
    grid.resize(788, height);
    grid.show();
}

void Fill(korvant::controls::TAdvancedGrid& grid) {
    auto& model = grid.Model();
    model.SetRowCount(kRows + 1);
    for (int r = 1; r <= kRows; ++r) {
        model.SetCells(0, r, QStringLiteral("Termin %1").arg(r));
        model.SetCells(
            1, r,
            QStringLiteral("01.%1.%2").arg(r % 12 + 1, 2, 10, QLatin1Char('0')).arg(2025 + r / 12));
        for (int c = 2; c < kCols; ++c) model.SetCellValue(c, r, 1000.0 * r + 37 * c - 12000);
    }
}

// A fresh grid the size of a page (about 20 rows visible): fill, then paint.
void BM_GridFillAndPaint400x12(benchmark::State& state) {
    App();
    QImage image(788, 440, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        korvant::controls::TAdvancedGrid grid;
        Setup(grid, 440);
        Fill(grid);
        grid.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_GridFillAndPaint400x12)->Unit(benchmark::kMillisecond);

// The page entered again: the same grid cleared and refilled, then painted.
void BM_GridRefillAndPaint400x12(benchmark::State& state) {
    App();
    QImage image(788, 440, QImage::Format_ARGB32_Premultiplied);
    korvant::controls::TAdvancedGrid grid;
    Setup(grid, 440);
    for (auto _ : state) {
        grid.Model().Clear();
        Fill(grid);
        grid.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_GridRefillAndPaint400x12)->Unit(benchmark::kMillisecond);

// Every row on the paint: the worst case of a grid tall enough to show the whole course.
void BM_GridPaintAllRows400x12(benchmark::State& state) {
    App();
    korvant::controls::TAdvancedGrid grid;
    Setup(grid, 21 * (kRows + 2));
    Fill(grid);
    QImage image(grid.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        grid.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_GridPaintAllRows400x12)->Unit(benchmark::kMillisecond);

}  // namespace
