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

// A control of the form: the value through the program's edits, enabling with the disabled
// colour.
class TWidgetField final : public TPageField {
public:
    explicit TWidgetField(QWidget* widget) : widget_(widget) {}
    QWidget* Widget() const { return widget_; }

    std::string GetStr() const override { return As<controls::TFastEdit>()->GetStr(); }
    void SetStr(std::string_view raw) override { As<controls::TFastEdit>()->SetStr(raw); }
    int AsInteger() const override { return As<controls::TFastEdit>()->AsInteger(); }
    double AsFloat() const override { return As<controls::TFastEdit>()->AsFloat(); }
    controls::TPackedDate AsDate() const override {
        return As<controls::TDatetimeEdit>()->AsPackedDate();
    }
    bool Checked() const override { return As<QCheckBox>()->isChecked(); }
    void SetChecked(bool on) override { As<QCheckBox>()->setChecked(on); }
    std::string Selected() const override {
        const QVariant v = As<controls::TCustomSelectEdit>()->SelectValue();
        return v.isNull() ? std::string() : ToCp1252(v.toString());
    }
    void SetEnabled(bool on) override { controls::SetControlEnabled(widget_, on); }
    void SetVisible(bool on) override { widget_->setVisible(on); }
    void SetCaption(std::string_view text) override { As<QLabel>()->setText(FromCp1252(text)); }
    void SetResult(std::string_view raw) override { As<controls::TBorderText>()->SetStr(raw); }

private:
    template <class T>
    T* As() const {
        T* w = qobject_cast<T*>(widget_);
        if (!w)
            throw std::logic_error(widget_->objectName().toStdString() +
                                   " is not of the expected class");
        return w;
    }

    QWidget* widget_;
};

TWidgetPageView::TWidgetPageView(QWidget* frame, std::span<const TPageCtl> controls,
                                 controls::TAdvancedGrid* grid)
    : fields_(static_cast<size_t>(TPageCtl::calcNettoNV) + 1), grid_(grid) {
    for (TPageCtl ctl : controls) {
        auto* w = frame->findChild<QWidget*>(QString::fromLatin1(Spec(ctl).Name));
        if (!w)
            throw std::logic_error(std::string(Spec(ctl).Name) + " is missing on " +
                                   frame->objectName().toStdString());
        fields_[static_cast<size_t>(ctl)] = std::make_unique<TWidgetField>(w);
    }
    if (!grid_)
        throw std::logic_error("grForlop is missing on " + frame->objectName().toStdString());
}

TWidgetPageView::~TWidgetPageView() = default;

TPageField& TWidgetPageView::FieldOf(TPageCtl ctl) const {
    TWidgetField* f = fields_[static_cast<size_t>(ctl)].get();
    if (!f) throw std::logic_error(std::string(Spec(ctl).Name) + " is not a control of the page");
    return *f;
}

QWidget* TWidgetPageView::Control(TPageCtl ctl) const {
    return static_cast<TWidgetField&>(FieldOf(ctl)).Widget();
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
