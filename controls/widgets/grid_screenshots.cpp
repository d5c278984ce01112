// Writes the PNGs of the advanced grid into the folder given as the argument: a filled course
// grid (amounts through T0, a hidden column, a cell with its own colour) and the printer
// set-up's editable options grid with its drop-down list open. Run under Xvfb by
// scripts/screenshots with the real fonts.
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

#include "controls/widgets/advanced_grid.h"
#include "controls/widgets/screenshot_program.h"

namespace {

using korvant::controls::TAdvancedGrid;
using korvant::controls::TButtonStyle;
using korvant::controls::TVertAlignment;

// The leasing course as the calculations page shows it.
void FillCourse(TAdvancedGrid& grid) {
    const struct {
        const char* title;
        int width;
        Qt::Alignment alignment;
    } columns[] = {{"Beskrivelse", 60, Qt::AlignLeft},
                   {"Dato", 62, Qt::AlignHCenter},
                   {"Betalt inkl.mva", 81, Qt::AlignRight},
                   {"Betalt eks.mva", 83, Qt::AlignRight},
                   {"Skatteeffekt renter/gebyr", 72, Qt::AlignRight},
                   {"Skatteeffekt forskudd", 72, Qt::AlignRight},
                   {"Skatteeffekt avskr/salg", 72, Qt::AlignRight},
                   {"Mva-oppgjør", 72, Qt::AlignRight},
                   {"Netto", 71, Qt::AlignRight},
                   {"Netto nåverdi", 76, Qt::AlignRight}};
    // The count must match the ten entries of columns, which the loop below indexes by column
    // number.
    grid.SetColCount(10);
    grid.Model().SetRowHeight(0, 30);
    for (int c = 0; c < 10; ++c) {
        auto& column = grid.Columns()[c];
        column.SetTitle(QString::fromUtf8(columns[c].title));
        column.SetWidth(columns[c].width);
        column.SetAlignment(columns[c].alignment);
        column.SetTitleAlignment(columns[c].alignment);
        column.SetTitleMultiLine(true);
        column.SetTitleVertAlignment(TVertAlignment::vaCenter);
        // Columns 0 and 1 hold text and a date, so only the amount columns get the mask.
        if (c >= 2) column.SetEditMask(QStringLiteral("T0"));
    }
    const int months = 18;
    // With 18 months this makes 21 rows: the titles in row 0, the advance in row 1, the months in
    // rows 2 to 19 and the sum in row 20.
    grid.SetRowCount(months + 3);
    auto& m = grid.Model();
    m.SetCells(0, 1, QStringLiteral("Forskudd"));
    m.SetCells(1, 1, QStringLiteral("01.01.2025"));
    // The advance falls by 9000 per column, from 107000 in column 2 to 44000 in column 9, with
    // column 4 left at zero.
    for (int c = 2; c < 10; ++c) m.SetCellValue(c, 1, c == 4 ? 0.0 : 125000.0 - 9000 * c);
    for (int i = 0; i < months; ++i) {
        const int row = i + 2;
        m.SetCells(0, row, QStringLiteral("Leie"));
        // The first month is the one after the advance: i = 0 gives 01.02.2025, i = 10 gives
        // 01.12.2025, i = 11 rolls over to 01.01.2026 and i = 17 ends at 01.07.2026.
        m.SetCells(1, row,
                   QStringLiteral("01.%1.%2")
                       .arg((i + 1) % 12 + 1, 2, 10, QLatin1Char('0'))
                       .arg(2025 + (i + 1) / 12));
        const double paid = 12437.0;
        m.SetCellValue(2, row, paid);
        // 12437 / 1.25 is 9949.6, stored as 9950.
        m.SetCellValue(3, row, std::round(paid / 1.25));
        m.SetCellValue(4, row, -2736.0 + 11 * i);
        m.SetCellValue(5, row, -1181.0);
        m.SetCellValue(6, row, 0.0);
        m.SetCellValue(7, row, -2487.0);
        // The net is the payment plus columns 4, 5 and 7, so 6033 in the first month. The 11 * i
        // must follow the one in column 4, or the row no longer adds up.
        m.SetCellValue(8, row, paid - 2736 - 1181 - 2487 + 11 * i);
        // 6404 is 2736 + 1181 + 2487, so this discounts the net of column 8. It gives 6033 for i =
        // 0 and 6220 / 1.068, rounded to 5824, for i = 17.
        m.SetCellValue(9, row, std::round((paid - 6404 + 11 * i) / (1.0 + 0.004 * i)));
    }
    const int sum = months + 2;
    m.SetCells(0, sum, QStringLiteral("Sum"));
    for (int c = 2; c < 10; ++c) {
        double total = 0;
        // Starts at 1 to pass over the title row and stops before the sum row itself. Column 4
        // comes to -47565.
        for (int r = 1; r < sum; ++r) total += m.CellValue(c, r).toDouble();
        m.SetCellValue(c, sum, total);
        // The cell's present font is read and changed, so that its family and size stay as they
        // were.
        QFont bold = m.CellFont(c, sum);
        bold.setBold(true);
        m.SetCellFont(c, sum, bold);
        m.SetCellColor(c, sum, QColor(0xff, 0xff, 0xe1));
    }
    // A lessee not registered for VAT: the VAT column goes without leaving a gap.
    grid.Columns()[7].SetVisible(false);
}

void FillOptions(TAdvancedGrid& grid) {
    // Editing is added to the options the grid already has; setting goEditing alone would drop the
    // lines and the rest.
    grid.SetOptions(grid.Options() | korvant::controls::goEditing);
    grid.SetAutoAppend(korvant::controls::TAutoAppendType::aaOnDownKey);
    grid.SetColCount(3);
    grid.SetRowCount(4);
    auto& c = grid.Columns();
    c[0].SetTitle(QStringLiteral("Side"));
    c[0].SetWidth(50);
    c[0].SetEditMask(QStringLiteral("N0"));
    c[0].SetAlignment(Qt::AlignRight);
    c[1].SetTitle(QStringLiteral("Papirkilde"));
    c[1].SetWidth(130);
    c[1].SetButtonStyle(TButtonStyle::bsDropDownList);
    c[1].SetPickList({QStringLiteral("Automatisk"), QStringLiteral("Skuff 1"),
                      QStringLiteral("Skuff 2"), QStringLiteral("Manuell mating")});
    c[2].SetTitle(QStringLiteral("Retning"));
    c[2].SetWidth(110);
    // The cells of this column hold the part before the equals sign, such as P, and the list pairs
    // it with a text.
    c[2].SetButtonStyle(TButtonStyle::bsDropDownMappedList);
    c[2].SetPickList(
        {QStringLiteral("S=Standard"), QStringLiteral("P=Stående"), QStringLiteral("L=Liggende")});
    auto& m = grid.Model();
    m.SetCells(0, 1, QStringLiteral("1"));
    m.SetCells(1, 1, QStringLiteral("Skuff 1"));
    m.SetCells(2, 1, QStringLiteral("P"));
    m.SetCells(0, 2, QStringLiteral("2"));
    m.SetCells(1, 2, QStringLiteral("Automatisk"));
    m.SetCells(2, 2, QStringLiteral("L"));
}

bool Shoot(const QDir& dir) {
    using korvant::controls::SavePng;
    using korvant::controls::SettleEvents;

    TAdvancedGrid course;
    FillCourse(course);
    // The visible columns add up to 649 pixels (721 less the hidden 72), which leaves 27 of the
    // width for the rest. The 30 is the height given to row 0.
    course.resize(676, 30 + 21 * 20 + 4);
    course.show();
    course.activateWindow();
    SettleEvents();
    course.Model().SetCurrent(2, 3);
    course.setFocus();
    SettleEvents();
    bool ok = SavePng(course.grab(), dir, "grid-course.png");
    // The second picture is read from the screen, where this window could otherwise lie over or
    // under the other one.
    course.hide();

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* options = new TAdvancedGrid(&window);
    layout->addWidget(options);
    FillOptions(*options);
    window.resize(320, 200);
    window.show();
    window.activateWindow();
    SettleEvents();
    options->Model().SetCurrent(2, 2);
    options->setFocus();
    // Focus and the current cell must have taken effect before the list is opened on that cell.
    SettleEvents();
    options->OpenList();
    SettleEvents();
    // Taken from the screen so that the open list is on it.
    const QRect area = window.frameGeometry().adjusted(-4, -4, 4, 4);
    // SavePng stands before ok in the expression, so the second picture is written even when the
    // first one failed.
    ok = SavePng(window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()),
                 dir, "grid-options.png") &&
         ok;
    return ok;
}

}  // namespace

int main(int argc, char** argv) { return korvant::controls::RunScreenshots(argc, argv, Shoot); }
