// The page view of a Qt frame: the rules' controls found by their object names on the form,
// values through the program's edits, enabling with the disabled colour, the result fields
// and the yearly-summary grid.
#pragma once

#include <span>
#include <vector>

#include "app/ui/page_view.h"

class QWidget;

namespace korvant::controls {
class TAdvancedGrid;
}

namespace korvant::ui {

class TWidgetPageView : public TPageView {
public:
    // Throws std::logic_error when the frame lacks one of the controls.
    TWidgetPageView(QWidget* frame, std::span<const TPageCtl> controls,
                    controls::TAdvancedGrid* grid);

    QWidget* Control(TPageCtl ctl) const;
    controls::TAdvancedGrid* Grid() const { return grid_; }

    std::string Raw(TPageCtl ctl) const override;
    int Integer(TPageCtl ctl) const override;
    double Float(TPageCtl ctl) const override;
    controls::TPackedDate Date(TPageCtl ctl) const override;
    bool Checked(TPageCtl ctl) const override;
    std::string Selected(TPageCtl ctl) const override;
    void SetRaw(TPageCtl ctl, std::string_view raw) override;
    void SetChecked(TPageCtl ctl, bool on) override;
    void SetEnabled(TPageCtl ctl, bool on) override;
    void SetVisible(TPageCtl ctl, bool on) override;
    void SetCaption(TPageCtl ctl, std::string_view text) override;
    void SetResult(TPageCtl ctl, std::string_view raw) override;
    int GridRowCount() const override;
    void AppendGridRow() override;
    void SetGridCell(int row, int col, std::string_view text) override;
    void ClearGrid() override;

    // The grid's columns: "År" 36, "Brutto" 67, "Netto" 68, "Nåverdi" 63, titles centred, the
    // amounts right-aligned, rows 18 high, no fixed column, one title row.
    static void SetUpSummaryGrid(controls::TAdvancedGrid* grid);

private:
    template <class T>
    T* As(TPageCtl ctl) const;

    std::vector<QWidget*> controls_;  // by TPageCtl
    controls::TAdvancedGrid* grid_;
};

}  // namespace korvant::ui
