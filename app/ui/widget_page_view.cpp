#include "app/ui/widget_page_view.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

#include <stdexcept>
#include <string>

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
                                 QTableWidget* grid)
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

void TWidgetPageView::SetUpSummaryGrid(QTableWidget* grid) {
    static const int kWidths[] = {36, 67, 68, 63};
    grid->setColumnCount(4);
    grid->setHorizontalHeaderLabels({QStringLiteral("År"), QStringLiteral("Brutto"),
                                     QStringLiteral("Netto"), QStringLiteral("Nåverdi")});
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    grid->horizontalHeader()->setFixedHeight(18);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    for (int c = 0; c < 4; ++c) grid->setColumnWidth(c, kWidths[c]);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(18);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setRowCount(1);
}

int TWidgetPageView::GridRowCount() const { return grid_->rowCount(); }

void TWidgetPageView::AppendGridRow() { grid_->setRowCount(grid_->rowCount() + 1); }

void TWidgetPageView::SetGridCell(int row, int col, std::string_view text) {
    if (row < 0 || col < 0 || col >= grid_->columnCount()) return;
    if (row >= grid_->rowCount()) grid_->setRowCount(row + 1);
    auto* item = new QTableWidgetItem(FromCp1252(text));
    item->setTextAlignment(col == 0 ? (Qt::AlignLeft | Qt::AlignVCenter)
                                    : (Qt::AlignRight | Qt::AlignVCenter));
    grid_->setItem(row, col, item);
}

void TWidgetPageView::ClearGrid() {
    grid_->clearContents();
    grid_->setRowCount(1);
}

}  // namespace korvant::ui
