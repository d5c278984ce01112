#include "controls/widgets/demo/controls_demo.h"

#include <gtest/gtest.h>

#include <QTest>

#include "controls/widgets/clock.h"
#include "ui_controls_demo.h"

namespace korvant::controls {
namespace {

// The demo form as later pages use theirs: properties from the .ui, handlers on OnChange.
TEST(ControlsDemo, FormPropertiesAndHandlers) {
    TManualClock clock;
    TModalScript modal;
    TControlsDemo form;
    Ui::TControlsDemo& ui = form.Form();
    EXPECT_EQ(ui.edRntSats->Mal(), "N3;%");
    EXPECT_EQ(ui.edJustering->Mal(), "T2-H0");
    EXPECT_EQ(ui.edTelefon->Mal(), "## ## ## ##");
    EXPECT_EQ(ui.edOrgNr->CDVKind(), TCDVKind::cdvOrgnr);
    EXPECT_EQ(ui.rgKundetype->MaxColCount(), 2);
    EXPECT_EQ(ui.cbSivilstand->count(), 5);
    form.FillExample();
    EXPECT_EQ(ui.lbPrisEksMva->GetFmtStr(), "500.000");
    EXPECT_EQ(ui.edOrgNr->GetFmtStr(), "NO 123456785 MVA");
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ui.edPrisInklMva->setFocus(Qt::TabFocusReason);
    ui.edPrisInklMva->selectAll();
    QTest::keyClicks(ui.edPrisInklMva, "250000");
    EXPECT_EQ(ui.lbPrisEksMva->GetFmtStr(), "500.000");  // ChangeDelay: not yet
    clock.Advance(1200);
    EXPECT_EQ(ui.lbPrisEksMva->GetFmtStr(), "200.000");
    EXPECT_EQ(ui.memHint->toPlainText(), "Objektets pris med merverdiavgift, i hele kroner");
    modal.Then(QMessageBox::Yes);
    QTest::mouseClick(ui.btnOk, Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    ASSERT_EQ(modal.Shown().size(), 1u);
    EXPECT_EQ(modal.Shown()[0].text, "Lagre endringene?");
}

}  // namespace
}  // namespace korvant::controls
