// The page "&Beregninger": the full course of the leasing alternative, the full course of the
// loan, the year-by-year comparison of the two and the comparison as a chart, behind flat tab
// buttons. The grids are filled only when their sub-page is shown or the page is entered.
#pragma once

#include <QWidget>

#include "app/calc/calc_manager.h"
#include "app/calc/error_mng.h"
#include "app/ui/calc_grids.h"

class QPushButton;
class QTabWidget;

namespace korvant::controls {
class TAdvancedGrid;
}

namespace korvant::ui {

class TCompareChart;

class TFrameBeregninger : public QWidget {
    Q_OBJECT
public:
    enum TSubPage { pgLeasing, pgLaan, pgCompare, pgDiagram };

    // The status manager gets the page's filter of the calculation messages.
    TFrameBeregninger(calc::TCalcManager& manager, calc::TErrorMng& status,
                      QWidget* parent = nullptr);

    // Empties the three grids and the chart.
    void ClearGrids();
    // Fills the active sub-page (when the page is entered).
    void FillActiveGrid() { tabBeregningerChange(); }
    // The sub-page change: clear, set the status filter, fill the active sub-page.
    void tabBeregningerChange();

    QTabWidget* tabsBeregninger() const { return tabs_; }
    TSubPage ActivePage() const;
    void SetActivePage(TSubPage page);
    controls::TAdvancedGrid* grLeasing() const { return grLeasing_; }
    controls::TAdvancedGrid* grLaan() const { return grLaan_; }
    controls::TAdvancedGrid* grCompare() const { return grCompare_; }
    TCompareChart* chCompare() const { return chart_; }

    // The chart's commands (the buttons of the chart's sub-page).
    void CopyChart();
    void SaveChartAs();

private:
    void fillLeasing();
    void fillLaan();
    void fillComparison(bool focusGrid);
    static void showFill(controls::TAdvancedGrid& grid, const TGridFill& fill);

    calc::TCalcManager& manager_;
    calc::TErrorMng& status_;
    QTabWidget* tabs_;
    controls::TAdvancedGrid* grLeasing_;
    controls::TAdvancedGrid* grLaan_;
    controls::TAdvancedGrid* grCompare_;
    TCompareChart* chart_;
};

}  // namespace korvant::ui
