// The depreciation-rate picker: the preselection by the current rate and the result of OK, a
// double click and Avbryt, through the modal seam (nothing waits on a window).
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPushButton>

#include "app/ui/avskrivning.h"
#include "app/ui/form_avskrivning.h"
#include "controls/widgets/dialogs.h"
#include "ui_form_avskrivning.h"

namespace korvant::ui {
namespace {

using controls::TModalRequest;
using controls::TModalScript;

// The texts are compared with their padding: one-digit rates carry two leading spaces, so code
// that reads an item has to cope with them.
TEST(Avskrivning, ItemsInOrder) {
    const QStringList& items = DepreciationRateItems();
    ASSERT_EQ(items.size(), 9);
    EXPECT_EQ(items.front(), QStringLiteral("  0 %"));
    EXPECT_EQ(items[4], QStringLiteral("14 % - Skip, fartøy, rigger, mv"));
    EXPECT_EQ(items.back(), QStringLiteral("  1 % - Forretningsbygg"));
}

TEST(Avskrivning, PreselectionComparesTheTrimmedItemWithTheRate) {
    struct Case {
        int rate;
        int selected;  // index, -1 for none
    };
    // Several rates begin with the same digit, which is where a loose match would go wrong. Rate 2
    // must pick index 7 ("  2 %") and leave 20 and 25 alone, and rate 1 must leave 15, 14 and 12
    // alone.
    const Case cases[] = {{20, 2}, {2, 7},  {25, 1},  {0, 0},   {6, 6},
                          {1, 8},  {7, -1}, {-5, -1}, {100, -1}};
    const QStringList& items = DepreciationRateItems();
    // Each rate is held against all the items, so a second match fails as well as a missing one.
    // With selected at -1 no index is equal, and every item must answer false.
    for (const Case& c : cases)
        for (int i = 0; i < items.size(); ++i)
            EXPECT_EQ(PreselectsItem(items[i], c.rate), i == c.selected)
                << "rate " << c.rate << " item " << i;
}

TEST(Avskrivning, RateOfAnItemIsTheNumberBeforeThePercent) {
    const QStringList& items = DepreciationRateItems();
    const int rates[] = {0, 25, 20, 15, 14, 12, 6, 2, 1};
    for (int i = 0; i < items.size(); ++i) EXPECT_EQ(RateOfItem(items[i]), rates[i]) << i;
    // A text without a number gives no value instead of 0, because 0 is itself a rate in the list.
    EXPECT_EQ(RateOfItem(QStringLiteral("Bygg")), std::nullopt);
    EXPECT_EQ(RateOfItem(QString()), std::nullopt);
}

TEST(Avskrivning, FormPreselectsAndReportsTheSelectedRate) {
    TFormAvskrivning form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Avskrivningssatser"));
    EXPECT_EQ(form.size(), QSize(320, 192));
    QListWidget* list = form.Form().listSatser;
    form.Preselect(2);
    ASSERT_EQ(list->selectedItems().size(), 1);
    EXPECT_EQ(list->selectedItems().front()->text(),
              QStringLiteral("  2 % - Bygg (>= 20 års levetid), Anlegg, hotell, losjihus"));
    // The argument is the fallback for an empty selection. Here an item is selected, so 99 is
    // ignored and 2 comes back; further down, with nothing selected, the 7 passed in is returned.
    EXPECT_EQ(form.SelectedRate(99), 2);
    form.Preselect(7);  // deselects the item of the last rate
    EXPECT_TRUE(list->selectedItems().isEmpty());
    EXPECT_EQ(form.SelectedRate(7), 7);
}

// Presses one of the dialog's buttons.
TModalScript& Press(TModalScript& modal, const char* button, int row = -1) {
    // The lambda runs later, when the picker opens its dialog, so it captures button and row by
    // value.
    return modal.Then([button, row](TModalRequest& r) {
        auto& form = static_cast<TFormAvskrivning&>(*r.dialog);
        // The row is chosen before the button is clicked, so a cancelled case has a new selection
        // to discard: current 20 with row 3 must still give 20, not 15.
        if (row >= 0) form.Form().listSatser->setCurrentRow(row);
        form.findChild<QPushButton*>(QString::fromLatin1(button))->click();
        return r.dialog->result();
    });
}

TEST(Avskrivning, PickReturnsTheChosenRateWithOk) {
    struct Case {
        const char* name;
        int current;
        const char* button;
        int row;  // chosen by the user, -1 for none
        int result;
    };
    const Case cases[] = {
        {"20 preselected", 20, "btnOk", -1, 20}, {"2 preselected", 2, "btnOk", -1, 2},
        {"7 has no item", 7, "btnOk", -1, 7},    {"another chosen", 20, "btnOk", 3, 15},
        {"cancelled", 20, "btnAvbryt", 3, 20},   {"cancelled without item", 7, "btnAvbryt", -1, 7},
    };
    for (const Case& c : cases) {
        // A new script for each case keeps the counts of shown and unanswered dialogs from adding
        // up across cases.
        TModalScript modal;
        Press(modal, c.button, c.row);
        EXPECT_EQ(PickDepreciationRate(c.current), c.result) << c.name;
        ASSERT_EQ(modal.Shown().size(), 1u) << c.name;
        EXPECT_EQ(modal.Shown()[0].title, QStringLiteral("Avskrivningssatser")) << c.name;
        EXPECT_EQ(modal.Unanswered(), 0) << c.name;
    }
}

TEST(Avskrivning, ClosingTheWindowKeepsTheRate) {
    TModalScript modal;  // no answer: closed as a user closes it
    EXPECT_EQ(PickDepreciationRate(14), 14);
    // One unanswered dialog proves that the picker did open; the returned 14 alone would also fit
    // a picker that showed nothing.
    EXPECT_EQ(modal.Unanswered(), 1);
}

TEST(Avskrivning, DoubleClickOnAnItemClosesWithIt) {
    TModalScript modal;
    modal.Then([](TModalRequest& r) {
        auto& form = static_cast<TFormAvskrivning&>(*r.dialog);
        QListWidget* list = form.Form().listSatser;
        // visualItemRect is in viewport coordinates, so the events are sent to the viewport and
        // the global position is mapped from it, not from the list.
        const QPoint at = list->visualItemRect(list->item(6)).center();
        // Press, release, double click, release, as the window system delivers them.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                  QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
            // Qt reports the buttons still held after the event, so a release names the left
            // button as its cause but has none held.
            const Qt::MouseButtons buttons =
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
            QMouseEvent e(type, QPointF(at), QPointF(list->viewport()->mapToGlobal(at)),
                          Qt::LeftButton, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(list->viewport(), &e);
        }
        // The double click must already have closed the dialog here, before the answer returns its
        // result.
        EXPECT_FALSE(r.dialog->isVisible());
        return r.dialog->result();
    });
    EXPECT_EQ(PickDepreciationRate(20), 6);
}

TEST(Avskrivning, CentredOnItsOwner) {
    QWidget owner;
    owner.setGeometry(40, 60, 600, 500);
    owner.show();
    TModalScript modal;
    modal.Then(QDialog::Rejected);
    PickDepreciationRate(20, &owner);
    ASSERT_EQ(modal.Shown().size(), 1u);
    const QRect placed = modal.Shown()[0].geometry;
    // Integer centres round differently for odd and even sizes, hence the tolerance of two pixels.
    EXPECT_NEAR(placed.center().x(), owner.frameGeometry().center().x(), 2);
    EXPECT_NEAR(placed.center().y(), owner.frameGeometry().center().y(), 2);
}

}  // namespace
}  // namespace korvant::ui
