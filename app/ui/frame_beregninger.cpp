/*
 * Builds a tabbed view of calculation results: a leasing course, a loan course, a comparison of
 * the two and a chart of that comparison. Column tables describe the three grids, and the
 * constructor turns them into widgets and pages. A change of tab clears the grids and the chart,
 * sets the hide flags on the shared error manager and refills only what the new page needs from
 * the calculation manager. Grid text arrives as ready-made rows in code page 1252, and one routine
 * writes them into whichever grid is given. The comparison page and the chart page take the same
 * path and differ only in which widget ends up with the focus.
 */
#include "app/ui/frame_beregninger.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/ui/compare_chart.h"
#include "controls/widgets/advanced_grid.h"
#include "controls/widgets/dialogs.h"
#include "controls/widgets/qt_text.h"

namespace korvant::ui {

using controls::TAdvancedGrid;

namespace {

// One column as makeGrid sets it up. Titles are narrow literals decoded as UTF-8, so this source
// must stay in that encoding for the Norwegian letters to come out right.
struct TColumnSpec {
    const char* title;
    int width;
    Qt::Alignment alignment;
};

constexpr Qt::Alignment kLeft = Qt::AlignLeft;
constexpr Qt::Alignment kCentre = Qt::AlignHCenter;
constexpr Qt::Alignment kRight = Qt::AlignRight;

// The order matters here and in the two tables below: showFill writes cell c of a row, and applies
// visibility flag c, to grid column c. Moving an entry here without moving it in the fill puts
// figures under the wrong title.
const TColumnSpec kLeasingColumns[kLeasingCols] = {{"Beskrivelse", 60, kLeft},
                                                   {"Dato", 62, kCentre},
                                                   {"Betalt inkl.mva", 81, kRight},
                                                   {"Betalt eks.mva", 83, kRight},
                                                   {"Skatteeffekt renter/gebyr", 72, kRight},
                                                   {"Skatteeffekt forskudd", 72, kRight},
                                                   {"Skatteeffekt avskr/salg", 72, kRight},
                                                   {"Mva-oppgjør", 72, kRight},
                                                   {"Netto", 71, kRight},
                                                   {"Netto nåverdi", 76, kRight}};

const TColumnSpec kLaanColumns[kLaanCols] = {{"Beskrivelse", 66, kLeft},
                                             {"Dato", 64, kCentre},
                                             {"Betalt", 81, kRight},
                                             {"Renter/Gebyr", 83, kRight},
                                             {"Skatteeffekt renter/gebyr", 83, kRight},
                                             {"Skatteeffekt avskr/salg", 86, kRight},
                                             {"Mva-oppgjør", 81, kRight},
                                             {"Netto", 87, kRight},
                                             {"Netto nåverdi", 89, kRight}};

const TColumnSpec kCompareColumns[kCompareCols] = {{"År", 50, kCentre},
                                                   {"Finansiering", 72, kLeft},
                                                   {"Betalt inkl. mva", 88, kRight},
                                                   {"Betalt eks. mva", 86, kRight},
                                                   {"Skatteeffekt", 88, kRight},
                                                   {"Mva-oppgjør", 86, kRight},
                                                   {"Netto", 87, kRight},
                                                   {"Nåverdi av netto", 92, kRight}};

// Expects `columns` to hold at least `count` entries. The parent given here is temporary, as
// makePage's layout later moves the grid under its page.
TAdvancedGrid* makeGrid(const char* name, const TColumnSpec* columns, int count, const char* hint,
                        QWidget* parent) {
    auto* grid = new TAdvancedGrid(parent);
    grid->setObjectName(name);
    grid->SetColCount(count);
    grid->SetRowCount(2);
    // Row 0 carries the titles and is made taller because long ones such as "Skatteeffekt
    // renter/gebyr" wrap in a narrow column.
    grid->Model().SetRowHeight(0, 30);
    for (int c = 0; c < count; ++c) {
        auto& column = grid->Columns()[c];
        column.SetTitle(QString::fromUtf8(columns[c].title));
        column.SetWidth(columns[c].width);
        column.SetAlignment(columns[c].alignment);
        column.SetTitleAlignment(Qt::AlignHCenter);
        column.SetTitleMultiLine(true);
        column.SetReadOnly(true);
    }
    grid->setStatusTip(QString::fromUtf8(hint));
    return grid;
}

QWidget* makePage(const char* name, QWidget* content, QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(name);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    // Adding the content to the layout also makes the page its parent, so the page then owns it.
    layout->addWidget(content);
    return page;
}

}  // namespace

TFrameBeregninger::TFrameBeregninger(calc::TCalcManager& manager, calc::TErrorMng& status,
                                     QWidget* parent)
    : QWidget(parent), manager_(manager), status_(status) {
    setObjectName("FrameBeregninger");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("tabsBeregninger");
    tabs_->setDocumentMode(true);
    tabs_->tabBar()->setExpanding(false);
    tabs_->setStyleSheet("QTabBar::tab { width: 150px; height: 20px; }");
    layout->addWidget(tabs_);

    grLeasing_ = makeGrid(
        "grLeasing", kLeasingColumns, kLeasingCols,
        "Beregningsrapport der det vises leasingforløp og effekt av videreleie, kjøp og evt "
        "fremtidig salg. Rapporten viser skatteeffekt, netto og nåverdi av netto.",
        this);
    grLaan_ = makeGrid("grLaan", kLaanColumns, kLaanCols,
                       "Beregningsrapport der det vises låneforløp og effekt evt fremtidig salg. "
                       "Rapporten viser skatteeffekt, netto og nåverdi av netto.",
                       this);
    grCompare_ = makeGrid(
        "grCompare", kCompareColumns, kCompareCols,
        "Beregningsrapport der det sammenlignes effekten mellom lånefinansiering og leasing av "
        "objekt, Det vises periodiske kostnader, kjøp/salg, skatteeffekt, netto og nåverdi av "
        "netto.",
        this);
    // Also the lower bound for rows of several lines, since showFill never sets such a row below
    // the grid's default height.
    grCompare_->SetDefaultRowHeight(26);
    // Comparison cells stack several values, for instance leasing over loan, so each column must
    // be able to show more than one line.
    for (int c = 0; c < kCompareCols; ++c) grCompare_->Columns()[c].SetMultiLine(true);

    auto* pgLeasingPage = makePage("pgLeasing", grLeasing_, tabs_);
    // A dynamic property on the page itself; the loan page gets its own number below, while the
    // comparison and diagram pages are given none here.
    pgLeasingPage->setProperty("HelpContext", 22);
    auto* pgLaanPage = makePage("pgLaan", grLaan_, tabs_);
    pgLaanPage->setProperty("HelpContext", 32);
    // Tabs must be added in the order of the TSubPage values, because ActivePage and SetActivePage
    // convert directly between tab index and enum. The ampersand makes each digit a shortcut with
    // Alt.
    tabs_->addTab(pgLeasingPage, "&1 - Leasing");
    tabs_->addTab(pgLaanPage, QString::fromUtf8("&2 - Lån"));
    tabs_->addTab(makePage("pgCompare", grCompare_, tabs_),
                  QString::fromUtf8("&3 - Leasing vs Lån"));

    auto* diagram = new QWidget(tabs_);
    diagram->setObjectName("pgDiagram");
    auto* diagramLayout = new QVBoxLayout(diagram);
    diagramLayout->setContentsMargins(2, 2, 2, 2);
    chart_ = new TCompareChart(diagram);
    auto* buttons = new QHBoxLayout;
    auto* btnCopy = new QPushButton(QString::fromUtf8("&Kopier"), diagram);
    btnCopy->setObjectName("btnKopierDiagram");
    btnCopy->setStatusTip(QString::fromUtf8("Kopier diagrammet til utklippstavlen"));
    auto* btnSave = new QPushButton(QString::fromUtf8("&Lagre som..."), diagram);
    btnSave->setObjectName("btnLagreDiagram");
    btnSave->setStatusTip(QString::fromUtf8("Lagre diagrammet som PNG- eller SVG-bilde"));
    buttons->addStretch(1);
    buttons->addWidget(btnCopy);
    buttons->addWidget(btnSave);
    diagramLayout->addWidget(chart_, 1);
    diagramLayout->addLayout(buttons);
    tabs_->addTab(diagram, "&4 - Diagram");
    connect(btnCopy, &QPushButton::clicked, this, &TFrameBeregninger::CopyChart);
    connect(btnSave, &QPushButton::clicked, this, &TFrameBeregninger::SaveChartAs);

    // Connected last on purpose: QTabWidget emits currentChanged when its first tab is added, and
    // a handler running then would reach ClearGrids before chart_ exists. As a result nothing is
    // filled during construction.
    connect(tabs_, &QTabWidget::currentChanged, this, [this] { tabBeregningerChange(); });
}

TFrameBeregninger::TSubPage TFrameBeregninger::ActivePage() const {
    return static_cast<TSubPage>(tabs_->currentIndex());
}

// Selecting the page that is already current emits no signal, so this alone does not refresh its
// figures.
void TFrameBeregninger::SetActivePage(TSubPage page) { tabs_->setCurrentIndex(page); }

// Empties all the grids and the chart, not just the visible one, so a page left behind keeps no
// old figures.
void TFrameBeregninger::ClearGrids() {
    for (TAdvancedGrid* grid : {grLeasing_, grLaan_, grCompare_}) grid->Model().Clear();
    chart_->Clear();
}

// Also serves as the refresh of the current page, since it rereads the manager each time it runs.
void TFrameBeregninger::tabBeregningerChange() {
    ClearGrids();
    const TSubPage page = ActivePage();
    // Each flag is set only on the other financing form's page. On the comparison and diagram
    // pages both are false, as both forms are in use there.
    status_.SetHideLeasing(page == pgLaan);
    status_.SetHideLaan(page == pgLeasing);
    switch (page) {
        case pgLeasing: fillLeasing(); break;
        case pgLaan: fillLaan(); break;
        case pgCompare: fillComparison(true); break;
        case pgDiagram: fillComparison(false); break;
    }
}

// Expects a grid already cleared, as it does not remove old content itself. Column visibility is
// applied even when there are no rows; in that case the grid is otherwise left alone and does not
// take the focus.
void TFrameBeregninger::showFill(TAdvancedGrid& grid, const TGridFill& fill) {
    for (size_t c = 0; c < fill.Visible.size(); ++c)
        grid.Columns()[static_cast<int>(c)].SetVisible(fill.Visible[c]);
    if (fill.Rows.empty()) return;
    // Data starts below the fixed rows: with one fixed row and five rows of data the grid gets six
    // rows, and the data goes into rows 1 to 5.
    const int first = grid.FixedRows();
    grid.SetRowCount(first + static_cast<int>(fill.Rows.size()));
    for (size_t r = 0; r < fill.Rows.size(); ++r)
        for (size_t c = 0; c < fill.Rows[r].size(); ++c)
            grid.Model().SetCells(static_cast<int>(c), first + static_cast<int>(r),
                                  controls::FromCp1252(fill.Rows[r][c]));
    // Cells of several lines (leasing over loan, the difference under the total) get the
    // height of their lines.
    const int line = grid.fontMetrics().lineSpacing();
    // The tallest cell decides the row's height. Lines are separated by a carriage return, so a
    // cell with two of them has three lines; at a line spacing of 16 the row becomes 3 * 16 + 10 =
    // 58 high. Rows of single-line cells are not touched.
    for (size_t r = 0; r < fill.Rows.size(); ++r) {
        qsizetype lines = 1;
        for (const std::string& cell : fill.Rows[r])
            lines = std::max(
                lines, static_cast<qsizetype>(std::count(cell.begin(), cell.end(), '\r')) + 1);
        if (lines > 1)
            grid.Model().SetRowHeight(
                first + static_cast<int>(r),
                std::max(grid.DefaultRowHeight(), static_cast<int>(lines) * line + 10));
    }
    // Taking the focus may fail (the page hidden, another window active); that is no error.
    grid.setFocus();
}

void TFrameBeregninger::fillLeasing() {
    showFill(*grLeasing_, FillLeasingCourse(manager_.Leasing));
}

void TFrameBeregninger::fillLaan() { showFill(*grLaan_, FillLaanCourse(manager_.Laan)); }

// Fills the comparison grid even when the chart page is showing. `focusGrid` is false for that
// page.
void TFrameBeregninger::fillComparison(bool focusGrid) {
    const std::vector<calc::TCourseRow> rows = ComparisonRows(manager_);
    // One reading of the comparison feeds the grid and the chart.
    showFill(*grCompare_, FillComparison(manager_, rows));
    chart_->SetData(CompareChartData(rows));
    // Must come after showFill, which asks for the focus on the grid whenever there are rows.
    if (!focusGrid) chart_->setFocus();
}

void TFrameBeregninger::CopyChart() { chart_->CopyToClipboard(); }

void TFrameBeregninger::SaveChartAs() {
    QString fileName =
        controls::GetSaveFileName(this, QString::fromUtf8("Lagre diagram"), QString(),
                                  QString::fromUtf8("PNG-bilde (*.png);;SVG-bilde (*.svg)"));
    // An empty name means the dialog was cancelled.
    if (fileName.isEmpty()) return;
    // The ending is compared in lower case, so "kurve.SVG" is kept as it is, while "kurve" becomes
    // "kurve.png" and "kurve.v2" becomes "kurve.v2.png".
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix != "png" && suffix != "svg") fileName += ".png";
    if (!chart_->SaveTo(fileName))
        controls::ShowError(QString::fromUtf8("Lagre diagram"),
                            QString::fromUtf8("Kunne ikke lagre diagrammet i %1.").arg(fileName));
}

}  // namespace korvant::ui
