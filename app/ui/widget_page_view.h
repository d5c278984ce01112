// The page view of a Qt frame: the rules' controls found by their object names on the form,
// values through the program's edits, enabling with the disabled colour, the result fields
// and the yearly-summary grid.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "app/ui/page_view.h"

class QWidget;

namespace korvant::controls {
class TAdvancedGrid;
}

namespace korvant::ui {

class TWidgetField;

class TWidgetPageView : public TFieldPageView {
public:
    // Throws std::logic_error when the frame lacks one of the controls.
    TWidgetPageView(QWidget* frame, std::span<const TPageCtl> controls,
                    controls::TAdvancedGrid* grid);
    ~TWidgetPageView() override;

    QWidget* Control(TPageCtl ctl) const;
    controls::TAdvancedGrid* Grid() const { return grid_; }

    int GridRowCount() const override;
    void AppendGridRow() override;
    void SetGridCell(int row, int col, std::string_view text) override;
    void ClearGrid() override;

    // The grid's columns: "År" 36, "Brutto" 67, "Netto" 68, "Nåverdi" 63, titles centred, the
    // amounts right-aligned, rows 18 high, no fixed column, one title row.
    static void SetUpSummaryGrid(controls::TAdvancedGrid* grid);

protected:
    TPageField& FieldOf(TPageCtl ctl) const override;

private:
    std::vector<std::unique_ptr<TWidgetField>> fields_;  // by TPageCtl
    controls::TAdvancedGrid* grid_;
};

}  // namespace korvant::ui
