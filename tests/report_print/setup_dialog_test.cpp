/*
 * Checks the printer setup dialog, from its controls to the ini file. The test fills a
 * TPrinterSetup, opens the form on it with a made-up printer list and tray lookup, and works the
 * combo boxes as a user would. Apply moves the choices into the setup and Save writes them, so
 * both are needed before a second setup can read them back. The last test covers a setup with no
 * job types.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QTabWidget>
#include <QTableWidget>

#include "controls/widgets/dialogs.h"
#include "print_test_util.h"
#include "report/qt/print/printer_setup_dialog.h"

using namespace korvant::reportqt;

TEST(PrinterSetupDialog, TabPerJobTypeAndOkSavesTheChoices) {
    printtest::EnsureApp();
    QTemporaryDir dir;
    const std::filesystem::path program = dir.filePath("korvant.ini").toStdString();
    const std::filesystem::path user = dir.filePath("user.ini").toStdString();
    {
        TPrinterSetup setup(program, user);
        RegisterJobTypes(setup);
        // "Borte" is missing from the printer list given to the form, so it stands for a printer
        // that has been removed.
        setup.OptionsFor(2)->PrinterName = "Borte";
        setup.OptionsFor(1)->SetMaxPageNumber(2);
        setup.OptionsFor(1)->Page(2).SourceSet = true;
        setup.OptionsFor(1)->Page(2).Source = 7;  // from a printer that had more trays
        // "Lager" has two trays, the others none.
        TFormPrinterSetup form(setup, {"Kontor", "Lager"}, nullptr, [](const std::string& p) {
            return p == "Lager"
                       ? std::vector<TPaperSource>{{"tray-1", "Skuff 1"}, {"tray-2", "Skuff 2"}}
                       : std::vector<TPaperSource>{};
        });
        // Row 0 is page 1; column 1 holds the paper source and column 2 the orientation.
        auto* first = static_cast<QComboBox*>(form.Tabs[0].grOptions->cellWidget(0, 1));
        auto* next = static_cast<QComboBox*>(form.Tabs[0].grOptions->cellWidget(1, 1));
        EXPECT_EQ(first->count(), 1);  // only "Standard" on the default printer
        EXPECT_EQ(next->currentText(), QStringLiteral("Papirkilde 7 (finnes ikke)"));
        ASSERT_EQ(form.tabPrintJobs->count(), 3);
        EXPECT_EQ(form.tabPrintJobs->tabText(1), QStringLiteral("Tilbudsbrev"));
        // A printer that no longer exists is shown as such, not silently replaced.
        EXPECT_TRUE(form.Tabs[1].edPrinters->currentText().contains(QStringLiteral("finnes ikke")));
        // Choosing a printer refills the source boxes in place, so the pointers taken above stay
        // valid.
        form.Tabs[0].edPrinters->setCurrentIndex(form.Tabs[0].edPrinters->findData("Lager"));
        form.Tabs[0].edDuplex->setChecked(true);
        // The printer's own trays, by name.
        ASSERT_EQ(first->count(), 3);
        EXPECT_EQ(first->itemText(2), QStringLiteral("Skuff 2"));
        // Entry 0 is "Standard", so the index equals the source number: 2 is "Skuff 2".
        first->setCurrentIndex(2);
        // A stored source the printer does not offer stays until changed.
        EXPECT_EQ(next->currentData().toInt(), 7);
        static_cast<QComboBox*>(form.Tabs[0].grOptions->cellWidget(1, 2))->setCurrentIndex(2);
        form.Apply();
        setup.Save();
    }
    TPrinterSetup again(program, user);
    auto& job = again.AddJobType(1, "Rapport/Beregninger");
    EXPECT_EQ(job.PrinterName, "Lager");
    EXPECT_EQ(job.Duplex, 1);
    EXPECT_TRUE(job.Page(1).SourceSet);
    EXPECT_EQ(job.Page(1).Source, 2);
    // Source 7 survives the change of printer and the save, although "Lager" has only two trays.
    EXPECT_EQ(job.Page(2).Source, 7);
    EXPECT_FALSE(job.Page(1).OrientationSet);
    EXPECT_EQ(job.Page(2).Orientation, TOrientation::Landscape);
    // The missing printer's name is kept too, since that tab was left alone.
    EXPECT_EQ(again.AddJobType(2, "Tilbudsbrev").PrinterName, "Borte");
}

TEST(PrinterSetupDialog, NoJobTypesSaysSo) {
    printtest::EnsureApp();
    QTemporaryDir dir;
    TPrinterSetup setup(dir.filePath("a.ini").toStdString(), dir.filePath("b.ini").toStdString());
    korvant::controls::TModalScript modal;
    // Queued first, because the call below opens its message box and waits for an answer.
    modal.Then(QMessageBox::Ok);
    EXPECT_FALSE(ExecutePrinterSetup(setup));
    ASSERT_EQ(modal.Shown().size(), 1u);
}
