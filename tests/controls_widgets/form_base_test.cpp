/*
 * Exercises the form helpers and the application setup on real Qt widgets, and reads the results
 * back from geometry, palettes, focus and a temporary ini file. Modal dialogs never wait for a
 * user: a TModalScript takes queued steps, runs one per dialog shown and records each dialog's
 * geometry, icon and title for the checks afterwards. A script must therefore be filled before the
 * call that opens the dialog. The application font and the message hook are process-wide, so the
 * test that changes them also puts the font back and clears the hook.
 */
#include "controls/widgets/form_base.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include "controls/widgets/app_setup.h"
#include "controls/widgets/colors.h"
#include "controls/widgets/fast_edit.h"
#include "support/ini.h"
#include "support/message.h"
#include "widget_test_support.h"

namespace korvant::controls {
namespace {

using test_support::TestWindow;

TEST(ModalCascade, NestedDialogsAppearFortyPixelsApart) {
    TModalScript modal;
    QDialog outer, inner;
    outer.setObjectName("outer");
    inner.setObjectName("inner");
    outer.resize(300, 200);
    inner.resize(300, 200);
    int innerLevel = 0;
    // Steps are used in the order queued. This one runs while outer is open and itself opens
    // inner, which uses up the second step, so ModalNesting() is read there as 2.
    modal.Then([&](TModalRequest&) {
        return ShowModalCascaded(inner, 7);  // opened from the outer one
    });
    modal.Then([&](TModalRequest& r) {
        innerLevel = ModalNesting();
        // The size set while inner is open must not outlast the call: it is 10 x 10 here and 300 x
        // 200 again once the dialog has closed.
        inner.resize(10, 10);  // put back afterwards
        r.dialog->accept();
        return static_cast<int>(QDialog::Accepted);
    });
    EXPECT_EQ(ShowModalCascaded(outer), QDialog::Accepted);
    ASSERT_EQ(modal.Shown().size(), 2u);
    const QRect a = modal.Shown()[0].geometry, b = modal.Shown()[1].geometry;
    EXPECT_EQ(b.topLeft() - a.topLeft(), QPoint(40, 40));
    EXPECT_EQ(innerLevel, 2);
    EXPECT_EQ(ModalNesting(), 0);
    EXPECT_EQ(inner.size(), QSize(300, 200));
    EXPECT_EQ(inner.property("Tag").toInt(), 7);
}

TEST(FitFormOnScreen, LimitsAndCentres) {
    const QRect screen = UsableScreen();
    QDialog big;
    // Larger than the usable screen both ways, so the form is cut to the screen's size, which
    // leaves the top left corner as the only place it fits.
    big.resize(screen.width() + 300, screen.height() + 100);
    big.move(-50, -50);
    FitFormOnScreen(&big);
    EXPECT_EQ(big.size(), screen.size());
    EXPECT_EQ(big.pos(), screen.topLeft());
    QDialog small;
    small.resize(200, 100);
    // QRect::right() is the last pixel column inside, so a form 200 wide starting 20 before it
    // ends 179 pixels beyond the screen.
    small.move(screen.right() - 20, 10);  // placed as designed, partly off the screen
    FitFormOnScreen(&small);
    EXPECT_TRUE(screen.contains(QRect(small.pos(), small.size())));
    // A centred form already on the screen stays where it is.
    QDialog centred;
    centred.resize(200, 100);
    centred.move(screen.left() + 5, screen.top() + 5);
    SetFormPosition(&centred, TFormPosition::poScreenCenter);
    FitFormOnScreen(&centred);
    EXPECT_EQ(centred.pos(), screen.topLeft() + QPoint(5, 5));
}

TEST(FormPlace, StoredPlaceIsAppliedOnlyWithASize) {
    QTemporaryDir dir;
    const std::filesystem::path file = dir.filePath("Korvant.ini").toStdString();
    QDialog form;
    form.setObjectName("frmOppsett");
    form.resize(200, 150);
    form.move(10, 20);
    SetFormPosition(&form, TFormPosition::poScreenCenter);
    // Width and height of 0 make the stored place unusable as a whole: even the valid position
    // 100,100 is not applied, and the form keeps its poScreenCenter setting.
    ASSERT_TRUE(support::IniWriteKey(file, "frmOppsett", "xywh", "100,100,0,0"));
    EXPECT_FALSE(RestoreFormPlace(&form, file, true, true));
    EXPECT_EQ(form.pos(), QPoint(10, 20));
    EXPECT_EQ(FormPosition(&form), TFormPosition::poScreenCenter);
    form.move(30, 40);
    form.resize(320, 240);
    SaveFormPlace(&form, file);
    std::string stored;
    ASSERT_TRUE(support::IniReadKey(file, "frmOppsett", "xywh", "", stored));
    EXPECT_EQ(stored, "30,40,320,240");
    QDialog again;
    // The object name is the ini section, so the second form must carry the same name to find what
    // the first one saved.
    again.setObjectName("frmOppsett");
    again.resize(100, 100);
    EXPECT_TRUE(RestoreFormPlace(&again, file, false, true));
    EXPECT_EQ(again.size(), QSize(320, 240));
    EXPECT_EQ(FormPosition(&again), TFormPosition::poDesigned);
}

TEST(Colours, TintAndGreyingOut) {
    // White does not come through as 236: the expected 235 agrees with 255 * 236 / 256 = 235.07
    // with the fraction dropped.
    EXPECT_EQ(TintColor(Qt::white, 236, 236, 236), QColor(235, 235, 235));
    // If the two colours were equal, the palette checks below could not tell a greyed edit from a
    // normal one.
    EXPECT_NE(ReadOnlyColor(), WindowColor());
    QWidget panel;
    auto* edit = new TAlfaEdit(&panel);
    // A plain widget in between shows that enabling and colouring reach edits deeper than the
    // panel's direct children.
    auto* inner = new QWidget(&panel);
    auto* innerEdit = new TNumEdit(inner);
    SetControlEnabled(&panel, false);
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(innerEdit->isEnabled());
    EXPECT_EQ(edit->palette().color(QPalette::Base), ReadOnlyColor());
    EXPECT_EQ(innerEdit->palette().color(QPalette::Base), ReadOnlyColor());
    SetControlEnabled(&panel, true);
    EXPECT_TRUE(innerEdit->isEnabled());
    EXPECT_EQ(innerEdit->palette().color(QPalette::Base), WindowColor());
}

TEST(BrixForm, HintMemoFollowsTheFocusAndFirstActivationRunsOnce) {
    TBrixForm form;
    form.setObjectName("frmHoved");
    auto* memo = new QPlainTextEdit(&form);
    auto* price = new TNumEdit(&form);
    auto* name = new TAlfaEdit(&form);
    // One edit has only a status tip and the other only a tool tip, so the memo is seen to accept
    // either as its source.
    price->setStatusTip("Pris inkl. mva");
    name->setToolTip("Kundens navn");
    price->move(0, 50);
    name->move(0, 80);
    form.SetHintMemo(memo);
    int activations = 0;
    form.OnFirstActivate = [&](TBrixForm&) { ++activations; };
    form.resize(300, 200);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QCoreApplication::processEvents();
    TestWindow::Focus(price);
    EXPECT_EQ(memo->toPlainText(), "Pris inkl. mva");
    TestWindow::Focus(name);
    EXPECT_EQ(memo->toPlainText(), "Kundens navn");
    TestWindow::Focus(memo);  // the memo itself keeps its text
    EXPECT_EQ(memo->toPlainText(), "Kundens navn");
    form.hide();
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QCoreApplication::processEvents();
    EXPECT_EQ(activations, 1);
}

TEST(AppSetup, FontAndMessageHook) {
    // Kept so that the global font can be put back before other tests measure or draw with it.
    const QFont before = QApplication::font();
    SetApplicationFont(*qApp);
    EXPECT_EQ(QApplication::font().family(), "Liberation Sans");
    EXPECT_EQ(QApplication::font().pointSize(), 8);
    QApplication::setFont(before);
    TModalScript modal;
    InstallMessageHook();
    support::ShowMessage(support::TMessageKind::Warning, "Advarsel",
                         "Angitt katalog for applikasjonsdata og konfigurasjon eksisterer ikke!");
    support::SetMessageHook(nullptr);
    ASSERT_EQ(modal.Shown().size(), 1u);
    EXPECT_EQ(modal.Shown()[0].icon, QMessageBox::Warning);
    EXPECT_EQ(modal.Shown()[0].title, "Advarsel");
}

}  // namespace
}  // namespace korvant::controls
