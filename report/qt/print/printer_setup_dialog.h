// The printer setup dialog "Skriveroppsett": a tab per registered job type with the printer,
// duplex and the per-page grid (page, paper source, orientation), and the shared-setup choice.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "report/qt/print/paper_sources.h"
#include "report/qt/print/print_options.h"

class QCheckBox;
class QComboBox;
class QTabWidget;
class QTableWidget;

namespace korvant::reportqt {

// The paper sources of a printer by name (empty: the default printer).
using TSourcesLookup = std::function<std::vector<TPaperSource>(const std::string& printer)>;

class TFormPrinterSetup : public QDialog {
    Q_OBJECT
public:
    // The paper-source column offers the chosen printer's own sources (PaperSourcesOf unless
    // `sourcesOf` is given), and follows the printer choice.
    TFormPrinterSetup(TPrinterSetup& setup, const std::vector<std::string>& printers,
                      QWidget* parent = nullptr, TSourcesLookup sourcesOf = {});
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
    void FillSources(const TTab& tab);
    TPrinterSetup& setup_;
    TSourcesLookup sourcesOf_;
};

// Shows the dialog for the program's setup and the installed printers; OK saves. False when
// cancelled or when there are no job types (then "Ingen utskriftsjobbtyper definert" is shown).
bool ExecutePrinterSetup(TPrinterSetup& setup, QWidget* parent = nullptr);

}  // namespace korvant::reportqt
