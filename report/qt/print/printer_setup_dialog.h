// The printer setup dialog "Skriveroppsett": a tab per registered job type with the printer,
// duplex and the per-page grid (page, paper source, orientation), and the shared-setup choice.
#pragma once

#include <QDialog>
#include <vector>

#include "report/qt/print/print_options.h"

class QCheckBox;
class QComboBox;
class QTabWidget;
class QTableWidget;

namespace korvant::reportqt {

class TFormPrinterSetup : public QDialog {
    Q_OBJECT
public:
    TFormPrinterSetup(TPrinterSetup& setup, const std::vector<std::string>& printers,
                      QWidget* parent = nullptr);
    // Copies the dialog's choices into the setup (what OK does before saving).
    void Apply();
    QTabWidget* tabPrintJobs = nullptr;
    QCheckBox* edSharedSetup = nullptr;
    struct TTab {
        TPrintJobOptions* Job;
        QComboBox* edPrinters;
        QCheckBox* edDuplex;
        QTableWidget* grOptions;
    };
    std::vector<TTab> Tabs;

private:
    TPrinterSetup& setup_;
};

// Shows the dialog for the program's setup and the installed printers; OK saves. False when
// cancelled or when there are no job types (then "Ingen utskriftsjobbtyper definert" is shown).
bool ExecutePrinterSetup(TPrinterSetup& setup, QWidget* parent = nullptr);

}  // namespace korvant::reportqt
