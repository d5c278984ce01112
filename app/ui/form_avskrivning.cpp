/*
 * Shows the standard depreciation rates in a modal list and hands the choice back as a number.
 * PickDepreciationRate drives it: the form fills its list, Preselect marks the current rate, and
 * SelectedRate is read only after OK. The form itself knows no rates; PreselectsItem and
 * RateOfItem tie the item texts to numbers.
 */
#include "app/ui/form_avskrivning.h"

#include <QMouseEvent>

#include "app/ui/avskrivning.h"
#include "controls/widgets/dialogs.h"
#include "ui_form_avskrivning.h"

namespace korvant::ui {

TFormAvskrivning::TFormAvskrivning(QWidget* parent)
    : TBrixForm(parent), ui_(std::make_unique<Ui::TFormAvskrivning>()) {
    ui_->setupUi(this);
    // Placed over its owner by PickDepreciationRate, not on the screen's centre.
    SetFormPosition(this, controls::TFormPosition::poDesigned);
    ui_->listSatser->addItems(DepreciationRateItems());
    // A double click anywhere in the list, on an item or not, closes with OK.
    ui_->listSatser->viewport()->installEventFilter(this);
    connect(ui_->btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->btnAvbryt, &QPushButton::clicked, this, &QDialog::reject);
    ui_->listSatser->setFocus(Qt::OtherFocusReason);
}

TFormAvskrivning::~TFormAvskrivning() = default;

void TFormAvskrivning::Preselect(int rate) {
    QListWidget* list = ui_->listSatser;
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        const bool selected = PreselectsItem(item->text(), rate);
        item->setSelected(selected);
        // NoUpdate moves the keyboard position to the item without changing the selection just
        // made.
        if (selected) list->setCurrentItem(item, QItemSelectionModel::NoUpdate);
    }
    if (QListWidgetItem* current = list->currentItem(); current && current->isSelected())
        list->scrollToItem(current);
}

int TFormAvskrivning::SelectedRate(int fallback) const {
    const QList<QListWidgetItem*> selected = ui_->listSatser->selectedItems();
    if (selected.isEmpty()) return fallback;
    // An item whose text yields no rate is treated like no selection, and the caller gets
    // `fallback`.
    return RateOfItem(selected.front()->text()).value_or(fallback);
}

// Mouse events of a list widget arrive at its viewport, so that is the object watched. Returning
// true keeps the list itself from handling the double click.
bool TFormAvskrivning::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->listSatser->viewport() && event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        listSatserDblClick();
        return true;
    }
    return TBrixForm::eventFilter(watched, event);
}

void TFormAvskrivning::listSatserDblClick() {
    // The press before the double click has selected the item under the mouse.
    accept();
}

int PickDepreciationRate(int currentRate, QWidget* owner) {
    TFormAvskrivning form(owner);
    form.Preselect(currentRate);
    // Centred over the owner's whole window rather than the small control that asked, or over the
    // main form when there is no owner.
    controls::CenterOver(&form, owner ? owner->window() : controls::MainForm());
    if (controls::ExecModal(form) != QDialog::Accepted) return currentRate;
    return form.SelectedRate(currentRate);
}

}  // namespace korvant::ui
