/*
 * Drives the choice box, drop-down edit, radio group and check box through key presses, mouse
 * clicks and setters, then compares the selection with the number of change signals. A QSignalSpy
 * is attached just before the steps it has to count, so its total shows which steps really changed
 * something. Tests that depend on focus or layout build their widgets in a TestWindow and show it
 * first. Time-dependent behaviour runs on a manual clock that moves only when a test advances it.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "controls/widgets/choice_box.h"
#include "controls/widgets/clock.h"
#include "controls/widgets/select_edits.h"
#include "widget_test_support.h"

namespace korvant::controls {
namespace {

using test_support::TestWindow;

TEST(ChoiceBox, CodesAndTexts) {
    TChoiceBox box;
    // A backslash separates the items and brackets hold the code, so this gives two items with the
    // texts Ja and Nei and the codes J and N.
    box.ChoiceItems().SetText("Ja[J]\\Nei[N]");
    ASSERT_EQ(box.count(), 2);
    EXPECT_EQ(box.itemText(1), "Nei");
    EXPECT_EQ(box.currentIndex(), -1);
    EXPECT_EQ(box.Choice(), "");
    QSignalSpy changes(&box, &TChoiceBox::OnChange);
    // Matching ignores case, and Choice returns the code as the list spells it: "n" selects Nei
    // and reads back as "N".
    box.SetChoice("n");
    EXPECT_EQ(box.Choice(), "N");
    box.SetChoice("Nei");  // the current value again: no change
    box.SetChoice("X");    // no match: nothing selected
    EXPECT_EQ(box.currentIndex(), -1);
    // The two changes are from nothing to N and from N to nothing; setting "Nei" in between adds
    // none.
    EXPECT_EQ(changes.count(), 2);
    // A list without codes: the item is its own code.
    box.setProperty("ChoiceItems", QStringLiteral("Ugift\\Gift\\Samboer\\Skilt\\Enke/enkemann"));
    box.SetChoice("samboer");
    EXPECT_EQ(box.Choice(), "Samboer");
}

TEST(ChoiceBox, CanDeleteDecidesWhetherTheSelectionMayBeEmpty) {
    TestWindow w;
    auto* deletable = w.Add<TChoiceBox>("cbSivilstand");
    auto* fixed = w.Add<TChoiceBox>("cbKjonn");
    deletable->ChoiceItems().SetText("Ugift\\Gift");
    // Set before the items here, so filling the list must select the first one; the box named
    // later takes the two calls in the opposite order and must end the same way.
    fixed->SetCanDelete(false);
    fixed->ChoiceItems().SetText("Mann\\Kvinne");
    EXPECT_EQ(fixed->Choice(), "Mann");  // never empty while it has items
    w.Show();
    deletable->SetChoice("Gift");
    // Attached after SetChoice, so it counts the Delete key alone.
    QSignalSpy changes(deletable, &TChoiceBox::OnChange);
    TestWindow::Focus(deletable);
    QTest::keyClick(deletable, Qt::Key_Delete);
    EXPECT_EQ(deletable->currentIndex(), -1);
    EXPECT_EQ(changes.count(), 1);
    TestWindow::Focus(fixed);
    QTest::keyClick(fixed, Qt::Key_Delete);
    QTest::keyClick(fixed, Qt::Key_Backspace);
    EXPECT_EQ(fixed->Choice(), "Mann");
    // The list changes under the selection: an invalid index falls back to the first item.
    fixed->SetChoice("Kvinne");
    // Kvinne stood at index 1, and the new list has only index 0.
    fixed->ChoiceItems().SetText("Mann");
    EXPECT_EQ(fixed->Choice(), "Mann");
    TChoiceBox later;
    later.ChoiceItems().SetText("A\\B");
    later.SetCanDelete(false);
    EXPECT_EQ(later.Choice(), "A");
}

TEST(ChoiceBox, DelayedChangeComesOnceOnLeaving) {
    // Declared before the window, so it is destroyed after the window and its widgets.
    TManualClock clock;
    TestWindow w;
    auto* box = w.Add<TChoiceBox>();
    auto* other = w.Add<TChoiceBox>();
    box->ChoiceItems().SetText("A\\B\\C");
    box->SetChangeDelay(true);
    w.Show();
    TestWindow::Focus(box);
    QSignalSpy changes(box, &TChoiceBox::OnChange);
    // Both steps are held back while the box has the focus, and leaving it sends a single change
    // for the two.
    box->setCurrentIndex(1);  // as the arrow keys would
    box->setCurrentIndex(2);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(box->ChangePending());
    TestWindow::Focus(other);
    EXPECT_EQ(changes.count(), 1);
    // Nothing may still be waiting once the change is sent: letting time pass must not send it
    // twice.
    clock.Advance(5000);
    EXPECT_EQ(changes.count(), 1);
}

// Gives each test a shown, focused edit with two items and nothing selected. The clock is declared
// before the window and so outlives the edit, which the window owns as its Qt parent.
class DropDown : public testing::Test {
protected:
    void SetUp() override {
        edit_ = w_.Add<TDropDownMenuEdit>("edLanetype");
        edit_->SetItems({"Annuitet", "Serie"});
        w_.Show();
        TestWindow::Focus(edit_);
    }
    TManualClock clock_;
    TestWindow w_;
    TDropDownMenuEdit* edit_ = nullptr;
};

TEST_F(DropDown, ArrowKeysStepThroughTheItems) {
    QSignalSpy changes(edit_, &TCustomSelectEdit::OnChange);
    QTest::keyClick(edit_, Qt::Key_Down);
    EXPECT_EQ(edit_->ShownText(), "Annuitet");
    // Up on the first item stays there: the index does not wrap round or go back to -1.
    QTest::keyClick(edit_, Qt::Key_Up);
    EXPECT_EQ(edit_->ItemIndex(), 0);
    QTest::keyClick(edit_, Qt::Key_Down);
    // This second Down meets the end of the list and stays on Serie.
    QTest::keyClick(edit_, Qt::Key_Down);
    EXPECT_EQ(edit_->SelectValue(), QVariant("Serie"));
    QTest::keyClick(edit_, Qt::Key_Delete);
    EXPECT_TRUE(edit_->SelectValue().isNull());
    // Five arrow keys and deletes give three changes: -1 to 0, 0 to 1 and 1 to -1. The Up at the
    // start and the Down at the end move nothing.
    EXPECT_EQ(changes.count(), 3);
    QTest::keyClicks(edit_, "abc");  // nothing is typed into it
    EXPECT_EQ(edit_->ItemIndex(), -1);
    edit_->SetReadOnly(true);
    QTest::keyClick(edit_, Qt::Key_Down);
    EXPECT_EQ(edit_->ItemIndex(), -1);
}

TEST_F(DropDown, ClickOnTheOpenMenuClosesItWithoutReopening) {
    QTest::mouseClick(edit_, Qt::LeftButton);
    ASSERT_TRUE(edit_->MenuOpen());
    QMenu* menu = edit_->Menu();
    ASSERT_EQ(menu->actions().size(), 2);
    // The action's name is built from the edit's name and the item index, so renaming the edit
    // renames its menu entries too.
    EXPECT_EQ(menu->actions()[1]->objectName(), "edLanetype_items1");
    // A press on the edit goes to the open menu first, which closes on a press outside
    // itself; the press then handed on to the edit must not open it again.
    int shows = 0;
    // Connected after the first opening, so it counts reopenings only.
    QObject::connect(menu, &QMenu::aboutToShow, [&] { ++shows; });
    QTest::mousePress(menu, Qt::LeftButton, {},
                      menu->mapFromGlobal(edit_->mapToGlobal(QPoint(5, 5))));
    EXPECT_FALSE(edit_->MenuOpen());
    // Stands for the press handed on to the edit. The manual clock has not moved since the menu
    // closed, so the reopen guard is still in force.
    QTest::mousePress(edit_, Qt::LeftButton);
    EXPECT_EQ(shows, 0);
    EXPECT_FALSE(edit_->MenuOpen());
    QTest::mouseRelease(edit_, Qt::LeftButton);
    // Once the guard time has passed, a click opens the menu again as usual.
    clock_.Advance(TDropDownMenuEdit::kReopenGuardMs);
    QTest::mouseClick(edit_, Qt::LeftButton);
    EXPECT_TRUE(edit_->MenuOpen());
    edit_->Menu()->close();
}

TEST_F(DropDown, ChoosingAnEntrySelectsItsItem) {
    // The part before "=" is the key that SelectValue returns, the part after it is the text
    // shown.
    edit_->SetItems({"A=Annuitet", "-", "S=Serie", "-"});
    QSignalSpy clicked(edit_, &TDropDownMenuEdit::OnItemClicked);
    int dropDowns = 0;
    edit_->OnDropDown = [&](TDropDownMenuEdit&, QStringList&) { ++dropDowns; };
    edit_->OpenMenu();
    QMenu* menu = edit_->Menu();
    ASSERT_EQ(menu->actions().size(), 3);  // the trailing separator is dropped
    EXPECT_TRUE(menu->actions()[1]->isSeparator());
    // The separator keeps its place in the menu, so action 2 is item 2, S=Serie.
    menu->actions()[2]->trigger();
    menu->close();
    EXPECT_EQ(edit_->SelectValue(), QVariant("S"));
    EXPECT_EQ(edit_->ShownText(), "Serie");
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(dropDowns, 1);
    // Index 1 is the separator, which cannot be selected.
    EXPECT_THROW(edit_->SetItemIndex(1), ESelectEditError);
    // New items keep the selection by its key.
    edit_->SetItems({"S=Serielån", "A=Annuitetslån"});
    EXPECT_EQ(edit_->ItemIndex(), 0);
    EXPECT_EQ(edit_->ShownText(), "Serielån");
}

TEST(RadioGroup, TwoItemsInOneRowSizeTheGroup) {
    TestWindow w;
    auto* group = w.Add<TRadioGroupEdit>("rgKundetype");
    group->SetItems({"P=Privatkunde", "B=Bedriftskunde"});
    group->SetMaxColCount(2);
    w.Show();
    // Delivers the calls queued for the group, so that the buttons are read after them; the same
    // is needed after each change to the layout.
    QCoreApplication::sendPostedEvents(group, QEvent::MetaCall);
    ASSERT_EQ(group->Buttons().size(), 2u);
    EXPECT_TRUE(group->AutoSized());
    const auto& b = group->Buttons();
    EXPECT_EQ(b[0]->y(), b[1]->y());
    // x + width - 1 is the last pixel column of the first button, so the second may start right
    // after it but not overlap it.
    EXPECT_GT(b[1]->x(), b[0]->x() + b[0]->width() - 1);
    EXPECT_EQ(b[0]->text(), "Privatkunde");
    EXPECT_GE(group->sizeHint().width(), b[1]->geometry().right());
    group->SetMaxColCount(1);
    QCoreApplication::sendPostedEvents(group, QEvent::MetaCall);
    EXPECT_GT(group->Buttons()[1]->y(), group->Buttons()[0]->y());
}

TEST(RadioGroup, ClicksSelectUnlessReadOnly) {
    TestWindow w;
    auto* group = w.Add<TRadioGroupEdit>();
    group->SetItems({"P=Privatkunde", "B=Bedriftskunde"});
    group->SetMaxColCount(2);
    w.Show();
    QCoreApplication::sendPostedEvents(group, QEvent::MetaCall);
    QSignalSpy changes(group, &TCustomSelectEdit::OnChange);
    QTest::mouseClick(group->Buttons()[1], Qt::LeftButton);
    EXPECT_EQ(group->SelectValue(), QVariant("B"));
    EXPECT_TRUE(group->Buttons()[1]->isChecked());
    EXPECT_FALSE(group->Buttons()[0]->isChecked());
    group->SetReadOnly(true);
    QCoreApplication::sendPostedEvents(group, QEvent::MetaCall);
    // A refused click must leave the check marks alone as well as the value, or the two would
    // disagree.
    QTest::mouseClick(group->Buttons()[0], Qt::LeftButton);
    EXPECT_EQ(group->SelectValue(), QVariant("B"));
    EXPECT_FALSE(group->Buttons()[0]->isChecked());
    EXPECT_TRUE(group->Buttons()[1]->isChecked());
    group->SetSelectValue("P");
    EXPECT_TRUE(group->Buttons()[0]->isChecked());
    // The click on B and the value P set from code count; read-only stops the user's click but not
    // SetSelectValue.
    EXPECT_EQ(changes.count(), 2);
}

TEST(RadioGroup, FocusGoesToTheSelectedButtonAndShiftTabLeavesBackwards) {
    TestWindow w;
    auto* before = w.Add<TAlfaEdit>("edFoer");
    auto* group = w.Add<TRadioGroupEdit>();
    group->SetItems({"A", "B", "C"});
    group->SetMaxColCount(3);
    w.Show();
    QCoreApplication::sendPostedEvents(group, QEvent::MetaCall);
    group->SetItemIndex(2);
    TestWindow::Focus(group);
    EXPECT_TRUE(group->Buttons()[2]->hasFocus());
    // The step back must leave the whole group for the edit before it, not stop at button 1 or 0.
    QTest::keyClick(group->Buttons()[2], Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(before->hasFocus());
}

TEST(BoxCheck, ClickComesWithEveryChange) {
    TBoxCheck box;
    QSignalSpy clicks(&box, &TBoxCheck::OnClick);
    box.SetChecked(true);
    box.click();
    EXPECT_FALSE(box.Checked());
    // One signal comes from SetChecked and one from the click: setting the state from code reports
    // it just as the user does.
    EXPECT_EQ(clicks.count(), 2);
    EXPECT_EQ(box.TrueText(), "True");
}

}  // namespace
}  // namespace korvant::controls
