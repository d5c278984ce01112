#include "app/ui/widget_page_view.h"

#include <QCheckBox>
#include <QLabel>

#include <stdexcept>
#include <string>

#include "controls/widgets/advanced_grid.h"
#include "controls/widgets/border_controls.h"
#include "controls/widgets/colors.h"
#include "controls/widgets/fast_edit.h"
#include "controls/widgets/qt_text.h"
#include "controls/widgets/select_edits.h"
#include "controls/widgets/special_edits.h"

namespace korvant::ui {

using controls::FromCp1252;
using controls::ToCp1252;

TWidgetPageView::TWidgetPageView(QWidget* frame, std::span<const TPageCtl> controls,
                                 controls::TAdvancedGrid* grid)
    : controls_(static_cast<size_t>(TPageCtl::calcNettoNV) + 1, nullptr), grid_(grid) {
    for (TPageCtl ctl : controls) {
        auto* w = frame->findChild<QWidget*>(QString::fromLatin1(Spec(ctl).Name));
        if (!w)
            throw std::logic_error(std::string(Spec(ctl).Name) + " is missing on " +
                                   frame->objectName().toStdString());
        controls_[static_cast<size_t>(ctl)] = w;
    }
    if (!grid_)
        throw std::logic_error("grForlop is missing on " + frame->objectName().toStdString());
}

QWidget* TWidgetPageView::Control(TPageCtl ctl) const {
    QWidget* w = controls_[static_cast<size_t>(ctl)];
    if (!w) throw std::logic_error(std::string(Spec(ctl).Name) + " is not a control of the page");
    return w;
}

template <class T>
T* TWidgetPageView::As(TPageCtl ctl) const {
    T* w = qobject_cast<T*>(Control(ctl));
    if (!w) throw std::logic_error(std::string(Spec(ctl).Name) + " is not of the expected class");
    return w;
}

std::string TWidgetPageView::Raw(TPageCtl ctl) const {
    return As<controls::TFastEdit>(ctl)->GetStr();
}

int TWidgetPageView::Integer(TPageCtl ctl) const {
    return As<controls::TFastEdit>(ctl)->AsInteger();
}

double TWidgetPageView::Float(TPageCtl ctl) const {
    return As<controls::TFastEdit>(ctl)->AsFloat();
}

controls::TPackedDate TWidgetPageView::Date(TPageCtl ctl) const {
    return As<controls::TDatetimeEdit>(ctl)->AsPackedDate();
}

bool TWidgetPageView::Checked(TPageCtl ctl) const { return As<QCheckBox>(ctl)->isChecked(); }

std::string TWidgetPageView::Selected(TPageCtl ctl) const {
    const QVariant v = As<controls::TCustomSelectEdit>(ctl)->SelectValue();
    return v.isNull() ? std::string() : ToCp1252(v.toString());
}

void TWidgetPageView::SetRaw(TPageCtl ctl, std::string_view raw) {
    As<controls::TFastEdit>(ctl)->SetStr(raw);
}

void TWidgetPageView::SetChecked(TPageCtl ctl, bool on) { As<QCheckBox>(ctl)->setChecked(on); }

void TWidgetPageView::SetEnabled(TPageCtl ctl, bool on) {
    controls::SetControlEnabled(Control(ctl), on);
}

void TWidgetPageView::SetVisible(TPageCtl ctl, bool on) { Control(ctl)->setVisible(on); }

void TWidgetPageView::SetCaption(TPageCtl ctl, std::string_view text) {
    As<QLabel>(ctl)->setText(FromCp1252(text));
}

void TWidgetPageView::SetResult(TPageCtl ctl, std::string_view raw) {
    As<controls::TBorderText>(ctl)->SetStr(raw);
}

void TWidgetPageView::SetUpSummaryGrid(controls::TAdvancedGrid* grid) {
    static const struct {
        const char* title;
        int width;
        Qt::Alignment alignment;
    } kColumns[] = {{"År", 36, Qt::AlignLeft},
                    {"Brutto", 67, Qt::AlignRight},
                    {"Netto", 68, Qt::AlignRight},
                    {"Nåverdi", 63, Qt::AlignRight}};
    grid->SetColCount(4);
    grid->SetFixedCols(0);
    grid->SetFixedRows(1);
    grid->SetDefaultRowHeight(18);
    grid->SetOptions(grid->Options() & ~controls::TGridOptions(controls::goEditing));
    for (int c = 0; c < 4; ++c) {
        controls::TGridColumn& column = grid->Columns()[c];
        column.SetTitle(QString::fromUtf8(kColumns[c].title));
        column.SetTitleAlignment(Qt::AlignHCenter);
        column.SetWidth(kColumns[c].width);
        column.SetAlignment(kColumns[c].alignment);
        column.SetReadOnly(true);
    }
    grid->SetRowCount(2);
}

int TWidgetPageView::GridRowCount() const { return grid_->Model().DataRowCount(); }

void TWidgetPageView::AppendGridRow() { grid_->SetRowCount(grid_->RowCount() + 1); }

void TWidgetPageView::SetGridCell(int row, int col, std::string_view text) {
    if (row < 0 || col < 0 || col >= grid_->ColCount()) return;
    const int gridRow = row + grid_->FixedRows();
    if (gridRow >= grid_->RowCount()) grid_->SetRowCount(gridRow + 1);
    grid_->Model().SetCells(col, gridRow, FromCp1252(text));
}

void TWidgetPageView::ClearGrid() { grid_->Model().Clear(); }

}  // namespace korvant::ui
