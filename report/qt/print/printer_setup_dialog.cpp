/*
 * Lets the user edit the printer settings in a dialog with one tab per job type. The constructor
 * copies the options into widgets, and FillSources rebuilds a tab's paper source lists whenever
 * its printer changes. Nothing is written back until Apply, so cancelling leaves the options as
 * they were. ExecutePrinterSetup runs the whole sequence: show the dialog, apply, then save to the
 * INI file.
 */
#include "report/qt/print/printer_setup_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "controls/widgets/dialogs.h"
#include "platform/cp1252.h"
#include "report/qt/print/printing.h"

namespace korvant::reportqt {

namespace {

// Rows of the grid: every page, then the first page, the following pages, up to 3.
constexpr int kGridPages = 3;

// Stored texts are Windows-1252 and Qt's are Unicode, so printer and job names pass through this
// pair in both directions, with UTF-8 in between.
QString FromIni(const std::string& s) { return QString::fromStdString(platform::cp1252ToUtf8(s)); }
std::string ToIni(const QString& s) { return platform::utf8ToCp1252(s.toStdString()); }

}  // namespace

// The tabs keep plain pointers to the job types, so setup must outlive the dialog and no job type
// may be replaced while it is open.
TFormPrinterSetup::TFormPrinterSetup(TPrinterSetup& setup, const std::vector<std::string>& printers,
                                     QWidget* parent, TSourcesLookup sourcesOf)
    : QDialog(parent), setup_(setup), sourcesOf_(std::move(sourcesOf)) {
    // Without a lookup from the caller the installed printers are asked; an empty name stands for
    // the system's default printer.
    if (!sourcesOf_)
        sourcesOf_ = [](const std::string& printer) {
            return PaperSourcesOf(printer.empty() ? TInstalledPrinters().DefaultName() : printer);
        };
    setWindowTitle(QStringLiteral("Skriveroppsett"));
    auto* box = new QVBoxLayout(this);
    tabPrintJobs = new QTabWidget(this);
    box->addWidget(tabPrintJobs, 1);
    for (const auto& job : setup.JobTypes()) {
        auto* page = new QWidget;
        auto* v = new QVBoxLayout(page);
        auto* printer = new QComboBox(page);
        printer->setToolTip(QStringLiteral("Velger blant tilgjengelige skrivere"));
        // The item data, not the shown text, is what Apply stores: empty data becomes an empty
        // PrinterName.
        printer->addItem(QStringLiteral("Standardskriver"), QString());
        for (const auto& p : printers)
            printer->addItem(QString::fromStdString(p), QString::fromStdString(p));
        // A stored printer that is not in the list gets an entry of its own, so pressing OK does
        // not silently switch the job type to the default printer.
        const QString current = FromIni(job->PrinterName);
        if (!current.isEmpty() && printer->findData(current) < 0)
            printer->addItem(current + QStringLiteral(" (finnes ikke)"), current);
        printer->setCurrentIndex(std::max(0, printer->findData(current)));
        auto* duplex =
            new QCheckBox(QStringLiteral("Aktiver tosidig utskrift (dersom støttet av skriveren)"));
        duplex->setChecked(job->Duplex > 0);
        auto* grid = new QTableWidget(kGridPages, 3, page);
        grid->setHorizontalHeaderLabels(
            {QStringLiteral("Side"), QStringLiteral("Papirkilde"), QStringLiteral("Retning")});
        grid->verticalHeader()->hide();
        grid->horizontalHeader()->setStretchLastSection(true);
        for (int row = 0; row < kGridPages; ++row) {
            const int n = row + 1;
            auto* label = new QTableWidgetItem(n == 1   ? QStringLiteral("Første side")
                                               : n == 2 ? QStringLiteral("Neste sider")
                                                        : QStringLiteral("Side %1").arg(n));
            // Enabled only, so the page label can be neither edited nor selected.
            label->setFlags(Qt::ItemIsEnabled);
            grid->setItem(row, 0, label);
            // A page number not configured yet is shown with defaults; the options are not
            // enlarged here, since the user may still cancel.
            const TPageOptions rec = n <= job->MaxPageNumber() ? job->Page(n) : TPageOptions{};
            auto* source = new QComboBox;
            // The number as stored, until the printer's list gives it a name.
            source->setProperty("source", rec.SourceSet ? rec.Source : 0);
            grid->setCellWidget(row, 1, source);
            auto* orient = new QComboBox;
            orient->addItems({QStringLiteral("Standard"), QStringLiteral("Stående"),
                              QStringLiteral("Liggende")});
            // The order of the items matches TOrientation (0 default, 1 portrait, 2 landscape),
            // and Apply casts the index straight back.
            orient->setCurrentIndex(rec.OrientationSet ? static_cast<int>(rec.Orientation) : 0);
            grid->setCellWidget(row, 2, orient);
        }
        v->addWidget(new QLabel(QStringLiteral("Skriver:")));
        v->addWidget(printer);
        v->addWidget(duplex);
        v->addWidget(grid, 1);
        tabPrintJobs->addTab(page, FromIni(job->Name()));
        Tabs.push_back({job.get(), printer, duplex, grid});
        // A copy, because Tabs grows with the next job type and a reference into it could dangle
        // by the time the printer changes. The pointers inside stay good, as the dialog owns the
        // widgets.
        const TTab tab = Tabs.back();
        FillSources(tab);
        connect(printer, &QComboBox::currentIndexChanged, this, [this, tab] { FillSources(tab); });
    }
    auto* net = new QGroupBox(QStringLiteral("&Nettverksoppsett"), this);
    auto* netBox = new QVBoxLayout(net);
    edSharedSetup = new QCheckBox(QStringLiteral("Felles skriveroppsett med andre brukere"), net);
    edSharedSetup->setToolTip(
        QStringLiteral("Skal dette skriveroppsettet deles med alle brukere på nettverket?"));
    edSharedSetup->setChecked(setup.CommonSetup());
    netBox->addWidget(edSharedSetup);
    box->addWidget(net);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setToolTip(QStringLiteral("Avslutter og lagrer endringer i skriveroppsett"));
    buttons->addButton(QStringLiteral("Avbryt"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    box->addWidget(buttons);
    resize(520, 420);
}

// A paper source is known by its position in the printer's list, counted from 1, with 0 for
// "Standard". A choice is therefore carried to a new printer by number, not by name: source 2
// stays 2 even if it is called something else there.
void TFormPrinterSetup::FillSources(const TTab& tab) {
    const std::vector<TPaperSource> sources =
        sourcesOf_(tab.edPrinters->currentData().toString().toStdString());
    for (int row = 0; row < tab.grOptions->rowCount(); ++row) {
        auto* box = static_cast<QComboBox*>(tab.grOptions->cellWidget(row, 1));
        // What is chosen now (or stored) stays chosen when the new printer offers it.
        const int chosen =
            box->count() > 0 ? box->currentData().toInt() : box->property("source").toInt();
        // The choice must be read before this, as clearing the box discards it. On the first call
        // the box is still empty and the number comes from the "source" property.
        box->clear();
        box->addItem(QStringLiteral("Standard"), 0);
        for (std::size_t i = 0; i < sources.size(); ++i)
            box->addItem(QString::fromStdString(sources[i].Name), static_cast<int>(i + 1));
        // With three sources and a choice of 5, an extra entry keeps the 5, so it survives both
        // saving and a later change of printer.
        if (chosen > static_cast<int>(sources.size()))
            box->addItem(QStringLiteral("Papirkilde %1 (finnes ikke)").arg(chosen), chosen);
        // findData gives -1 for a number without an entry, such as a negative one from the file;
        // "Standard" is chosen then.
        box->setCurrentIndex(std::max(0, box->findData(chosen)));
    }
}

void TFormPrinterSetup::Apply() {
    // Set before Save runs, because the flag takes part in choosing the file the job types are
    // written to.
    setup_.SetCommonSetup(edSharedSetup->isChecked());
    for (const auto& t : Tabs) {
        TPrintJobOptions& job = *t.Job;
        job.PrinterName = ToIni(t.edPrinters->currentData().toString());
        job.Duplex = t.edDuplex->isChecked() ? 1 : 0;
        // Makes room for the rows of the grid without dropping higher page numbers: a maximum of 5
        // stays 5, and records 4 and 5 are left alone.
        job.SetMaxPageNumber(std::max(job.MaxPageNumber(), kGridPages));
        for (int row = 0; row < kGridPages; ++row) {
            TPageOptions& rec = job.Page(row + 1);
            const int source =
                static_cast<QComboBox*>(t.grOptions->cellWidget(row, 1))->currentData().toInt();
            // "Standard" has the number 0 and turns the setting off, which makes WriteTo delete
            // the key. Orientation below works the same way.
            rec.SourceSet = source > 0;
            rec.Source = source;
            const int o = static_cast<QComboBox*>(t.grOptions->cellWidget(row, 2))->currentIndex();
            rec.OrientationSet = o > 0;
            rec.Orientation = static_cast<TOrientation>(o);
        }
        job.Modified = true;
    }
}

// True only when the settings were both accepted and saved. After a failed save the new options
// remain in memory, still marked as modified, though the result is false.
bool ExecutePrinterSetup(TPrinterSetup& setup, QWidget* parent) {
    if (setup.JobTypes().empty()) {
        controls::ShowInfo(QStringLiteral("Skriveroppsett"),
                           QStringLiteral("Ingen utskriftsjobbtyper definert"));
        return false;
    }
    std::vector<std::string> names;
    const TInstalledPrinters installed;
    for (const auto& p : installed.Printers()) names.push_back(p.Name);
    TFormPrinterSetup dialog(setup, names, parent);
    if (controls::ExecModal(dialog) != QDialog::Accepted) return false;
    dialog.Apply();
    // Save raises an exception when the file cannot be written; it is turned into a message here
    // so that it does not reach the caller.
    try {
        setup.Save();
    } catch (const std::exception& e) {
        controls::ShowError(QStringLiteral("Skriveroppsett"),
                            QStringLiteral("Kunne ikke lagre skriveroppsettet:\n%1")
                                .arg(QString::fromStdString(e.what())));
        return false;
    }
    return true;
}

}  // namespace korvant::reportqt
