/*
 * Shows a coded list in a combo box and raises OnChange at once or through the shared change
 * timer. A change by the user goes through UserChanged, which starts the timer when this box is
 * bound to it; focus in binds, focus out unbinds and delivers what is pending. Selections made by
 * the class itself go through Select, whose selecting_ flag keeps the combo's own signal from
 * counting as the user's.
 */
#include "controls/widgets/choice_box.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include "controls/widgets/qt_text.h"
#include "text/cp1252_case.h"

namespace korvant::controls {

TChoiceBox::TChoiceBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    filter_.List().SetOnChange([this](TChoiceList&) { RebuildItems(); });
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        if (!selecting_) UserChanged();
    });
}

TChoiceBox::~TChoiceBox() {
    // Exists is asked first, so that a box destroyed late does not make a new timer.
    if (TChangeEventTimer::Exists()) TChangeEventTimer::Instance().Forget(this);
}

std::string TChoiceBox::Choice() const {
    if (isEditable()) return filter_.UnformatText(ToCp1252(currentText()));
    const int index = currentIndex();
    if (index < 0 || index >= filter_.List().Count()) return {};
    return filter_.CodeAt(index);
}

void TChoiceBox::SetChoice(std::string_view code) {
    int found = -1;
    const TChoiceList& list = filter_.List();
    for (int i = 0; i < list.Count() && found < 0; ++i) {
        const std::string item = list.Item(i);
        if (text::SameTextCp1252(TChoiceList::TextOf(item), code) ||
            text::SameTextCp1252(TChoiceList::CodeOf(item), code))
            found = i;
    }
    // With Ja[J]\Nei[N], "n" finds index 1 by its code; if that is already selected, no event
    // follows.
    if (found == currentIndex()) return;
    Select(found);
    // Direct, not by UserChanged: a value set by code is not delayed, and a pending delay ends
    // here.
    FireChange();
}

void TChoiceBox::Select(int index) {
    selecting_ = true;
    setCurrentIndex(index);
    selecting_ = false;
}

void TChoiceBox::RebuildItems() {
    const int index = currentIndex();
    // clear and the first addItem move the current index themselves; those signals must not reach
    // UserChanged.
    selecting_ = true;
    clear();
    for (const std::string& item : filter_.List().Items())
        addItem(FromCp1252(TChoiceList::TextOf(item)));
    selecting_ = false;
    // The selection is kept by position: index 2 in a list cut to two items becomes 0 when
    // CanDelete is off, else -1, without OnChange.
    if (index >= 0 && index < count())
        Select(index);
    else if (!canDelete_ && count() > 0)
        Select(0);
    else
        Select(-1);
}

void TChoiceBox::SetChangeDelay(bool on) {
    changeDelay_ = on;
    if (on) TChangeEventTimer::Instance();
}

void TChoiceBox::SetCanDelete(bool on) {
    canDelete_ = on;
    if (!on && currentIndex() < 0 && count() > 0) Select(0);
}

QString TChoiceBox::ChoiceItemsProperty() const { return FromCp1252(filter_.List().Packed()); }
void TChoiceBox::SetChoiceItemsProperty(const QString& items) {
    filter_.List().SetText(ToCp1252(items));
}
QString TChoiceBox::ChoiceProperty() const { return FromCp1252(Choice()); }
void TChoiceBox::SetChoiceProperty(const QString& code) { SetChoice(ToCp1252(code)); }

void TChoiceBox::UserChanged() {
    if (changeDelay_ && TChangeEventTimer::Exists() &&
        TChangeEventTimer::Instance().Bound() == this) {
        changePending_ = true;
        TChangeEventTimer::Instance().Start();
    } else {
        FireChange();
    }
}

void TChoiceBox::FireChange() {
    changePending_ = false;
    if (TChangeEventTimer::Exists() && TChangeEventTimer::Instance().Bound() == this)
        TChangeEventTimer::Instance().Stop();
    emit OnChange();
}

void TChoiceBox::keyPressEvent(QKeyEvent* event) {
    QComboBox::keyPressEvent(event);  // a blank opens the list here
    const int key = event->key();
    if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && canDelete_) {
        event->accept();
        // With nothing selected the key changes nothing, so no event follows.
        if (currentIndex() >= 0) {
            Select(-1);
            UserChanged();
        }
    }
}

void TChoiceBox::focusInEvent(QFocusEvent* event) {
    QComboBox::focusInEvent(event);
    // Coming back from the list or another window, a running delay goes on.
    if (changeDelay_ && TChangeEventTimer::Instance().Bound() != this)
        TChangeEventTimer::Instance().Bind(this);
}

void TChoiceBox::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    // Unbound first, so the timer can't raise the same change again after FireChange.
    if (TChangeEventTimer::Exists()) TChangeEventTimer::Instance().Forget(this);
    if (changePending_ && !QCoreApplication::closingDown()) FireChange();
}

// ---- TBoxCheck -------------------------------------------------------------------------------

TBoxCheck::TBoxCheck(QWidget* parent) : QCheckBox(parent) {
    connect(this, &QCheckBox::toggled, this, &TBoxCheck::OnClick);
}

}  // namespace korvant::controls
