// The grid's rules without a view: shown texts, columns, rows and their events, keys, seeking,
// the editor's typing rules and the clipboard text.
#include <gtest/gtest.h>

#include <QPointer>
#include <cmath>
#include <limits>

#include "controls/dates.h"
#include "controls/widgets/grid_model.h"

namespace korvant::controls {
namespace {

// A grid with a title row and `cols` columns of `rows` data rows.
struct Grid {
    // RowCount counts the title row, so three data rows need a count of 4 and data rows are
    // numbered from 1. Editing is switched on because the key tests depend on it; with goEditing
    // off, Down appends nothing.
    explicit Grid(int cols = 3, int rows = 3) {
        model.SetColCount(cols);
        model.SetRowCount(rows + 1);
        model.SetOptions(model.Options() | goEditing);
    }
    // Fills every data cell with "r<row>c<col>".
    void Fill() {
        // Starts at 1 so that the title row stays untouched and titles keep coming from the
        // columns. Row 2, column 0 becomes "r2c0", which lets later tests see which original row a
        // cell came from after rows have moved.
        for (int r = 1; r < model.RowCount(); ++r)
            for (int c = 0; c < model.ColCount(); ++c)
                model.SetCells(c, r, QStringLiteral("r%1c%2").arg(r).arg(c));
    }
    // The text as displayed, after mask, list and hook have been applied, in contrast to
    // CellValue, which gives what is stored.
    QString Text(int c, int r) const { return model.ShownText(c, r); }
    TGridModel model;
};

// ---- Shown text ----------------------------------------------------------------------------

struct ShownCase {
    const char* name;
    const char* mask;
    TButtonStyle style;
    QVariant value;
    const char* shown;
};

TEST(GridShownText, ThroughTheColumnsFilterAndKind) {
    // The same number must look alike whether stored as text, double or integer: "1234567" and
    // 1234567.0 both give "1.234.567" under T0. N3 rounds to three decimals, so "3,4567" becomes
    // "3,457". Text that is no number passes through, while infinity, NaN, an invalid date and the
    // year 12000 show nothing. Without a mask a double uses a decimal comma, and true reads "Ja"
    // unless the column is a check box, where it is "X".
    const ShownCase cases[] = {
        {"T0 text", "T0", TButtonStyle::bsAuto, QStringLiteral("1234567"), "1.234.567"},
        {"T0 number", "T0", TButtonStyle::bsAuto, 1234567.0, "1.234.567"},
        {"T0 integer", "T0", TButtonStyle::bsAuto, 1234567, "1.234.567"},
        {"T0 negative", "T0", TButtonStyle::bsAuto, QStringLiteral("-1234"), "-1.234"},
        {"T0 zero", "T0", TButtonStyle::bsAuto, 0.0, "0"},
        {"N3 rounds", "N3", TButtonStyle::bsAuto, QStringLiteral("3,4567"), "3,457"},
        {"N3 number", "N3", TButtonStyle::bsAuto, 2.5, "2,500"},
        {"text in a number column", "T0", TButtonStyle::bsAuto, QStringLiteral("ukjent"), "ukjent"},
        {"infinite number", "T0", TButtonStyle::bsAuto, std::numeric_limits<double>::infinity(),
         ""},
        {"not a number", "T0", TButtonStyle::bsAuto, std::nan(""), ""},
        {"no mask", "", TButtonStyle::bsAuto, 2.5, "2,5"},
        {"Boolean as text", "", TButtonStyle::bsAuto, true, "Ja"},
        {"date", "DD.MM.YYYY", TButtonStyle::bsAuto, QDate(2025, 2, 1), "01.02.2025"},
        {"date-time", "DD.MM.YYYY", TButtonStyle::bsAuto,
         QDateTime(QDate(2025, 12, 24), QTime(15, 0)), "24.12.2025"},
        {"time", "hh:nn", TButtonStyle::bsAuto, QDateTime(QDate(2025, 1, 1), QTime(8, 5)), "08:05"},
        {"two-digit year", "DD.MM.YY", TButtonStyle::bsAuto, QDate(2025, 3, 9), "09.03.25"},
        {"date out of range", "DD.MM.YYYY", TButtonStyle::bsAuto, QDate(12000, 1, 1), ""},
        {"invalid date", "DD.MM.YYYY", TButtonStyle::bsAuto, QDate(), ""},
        {"date in a text column", "", TButtonStyle::bsAuto, QDate(2025, 2, 1), "01.02.2025"},
        {"check box true", "", TButtonStyle::bsCheckBox, true, "X"},
        {"check box false", "", TButtonStyle::bsCheckBox, false, ""},
        {"check box J", "", TButtonStyle::bsCheckBox, QStringLiteral("J"), "X"},
        {"check box Nei", "", TButtonStyle::bsCheckBox, QStringLiteral("Nei"), ""},
        {"check box number", "", TButtonStyle::bsCheckBox, 1, "X"},
        {"empty", "T0", TButtonStyle::bsAuto, QVariant(), ""},
    };
    for (const ShownCase& c : cases) {
        // A new grid for each case keeps the mask, style and value of one case from affecting the
        // next.
        Grid g(1, 1);
        g.model.Columns()[0].SetEditMask(QString::fromLatin1(c.mask));
        g.model.Columns()[0].SetButtonStyle(c.style);
        g.model.SetCellValue(0, 1, c.value);
        EXPECT_EQ(g.Text(0, 1), QString::fromUtf8(c.shown)) << c.name;
    }
}

// Text that cannot be read as the mask's number or date is still passed to the filter rather than
// blanked by the grid.
TEST(GridShownText, ValuesThatDoNotFitShowAsTheFilterDecides) {
    struct Case {
        const char* mask;
        QVariant value;
    };
    const Case cases[] = {
        {"T0", QStringLiteral("12abc")},         {"N2", QStringLiteral("tekst")},
        {"DD.MM.YYYY", QStringLiteral("snart")}, {"DD.MM.YYYY", QStringLiteral("99.99.9999")},
        {"## ## ## ##", QStringLiteral("abc")},
    };
    for (const Case& c : cases) {
        Grid g(1, 1);
        g.model.Columns()[0].SetEditMask(QString::fromLatin1(c.mask));
        g.model.SetCellValue(0, 1, c.value);
        // The expected text is computed with FormatByMask instead of being written out, so the
        // test ties the grid to the filter's decision and still holds if that decision changes.
        const std::string shown =
            FormatByMask(c.value.toString().toStdString(), std::string(c.mask));
        EXPECT_EQ(g.Text(0, 1), QString::fromStdString(shown)) << c.mask;
    }
}

// The kind is not set directly but worked out from the mask and button style on request. A mask of
// "#" places is still text, and only date or time masks give vkDateTime.
TEST(GridShownText, ValueKindFollowsTheSettings) {
    Grid g(1, 1);
    TGridColumn& col = g.model.Columns()[0];
    EXPECT_EQ(col.ValueKind(), TColumnValueKind::vkText);
    col.SetEditMask(QStringLiteral("DD.MM.YYYY"));
    EXPECT_EQ(col.ValueKind(), TColumnValueKind::vkDateTime);
    col.SetEditMask(QStringLiteral("hh:nn"));
    EXPECT_EQ(col.ValueKind(), TColumnValueKind::vkDateTime);
    col.SetEditMask(QStringLiteral("## ## ## ##"));
    EXPECT_EQ(col.ValueKind(), TColumnValueKind::vkText);
    // The "#" mask is still set at this point, so the check box style is what decides the kind.
    col.SetButtonStyle(TButtonStyle::bsCheckBox);
    EXPECT_EQ(col.ValueKind(), TColumnValueKind::vkCheckBox);
}

// The cell stores the key before "=" and shows the entry after it. Keys are compared without
// regard to case, so "l" finds "L=Liggende", while the unknown key "Q" shows as empty instead of
// showing the key itself.
TEST(GridShownText, MappedListShowsTheEntryOfTheKey) {
    Grid g(1, 3);
    TGridColumn& col = g.model.Columns()[0];
    col.SetButtonStyle(TButtonStyle::bsDropDownMappedList);
    col.SetPickList(
        {QStringLiteral("S=Standard"), QStringLiteral("P=Stående"), QStringLiteral("L=Liggende")});
    g.model.SetCells(0, 1, QStringLiteral("P"));
    g.model.SetCells(0, 2, QStringLiteral("l"));
    g.model.SetCells(0, 3, QStringLiteral("Q"));
    EXPECT_EQ(g.Text(0, 1), QStringLiteral("Stående"));
    EXPECT_EQ(g.Text(0, 2), QStringLiteral("Liggende"));
    EXPECT_EQ(g.Text(0, 3), QString());
    EXPECT_EQ(col.ListEntries(), QStringList({QStringLiteral("Standard"), QStringLiteral("Stående"),
                                              QStringLiteral("Liggende")}));
    // An unmapped list shows its lines as they are.
    col.SetButtonStyle(TButtonStyle::bsDropDownList);
    EXPECT_EQ(col.ListEntries().front(), QStringLiteral("S=Standard"));
}

TEST(GridShownText, DrawCellGetTextSuppliesTheText) {
    Grid g(2, 1);
    g.model.Columns()[0].SetEditMask(QStringLiteral("T0"));
    g.model.SetCells(0, 1, QStringLiteral("1234567"));
    // The hook calls ShownText for the very cell being asked about, so that inner call must return
    // the cell's own text and not enter the hook again. Column 0 gets "1.234.567" back and adds "
    // kr"; column 1 replaces its text with "-" even though the cell is empty.
    g.model.OnDrawCellGetText = [](TGridModel& sender, int col, int row, QString& text) {
        // The cell's own text is there for the asking.
        text = col == 0 ? sender.ShownText(col, row) + QStringLiteral(" kr") : QStringLiteral("-");
    };
    EXPECT_EQ(g.Text(0, 1), QStringLiteral("1.234.567 kr"));
    EXPECT_EQ(g.Text(1, 1), QStringLiteral("-"));
    // Title cells are not asked.
    g.model.Columns()[0].SetTitle(QStringLiteral("Beløp"));
    EXPECT_EQ(g.Text(0, 0), QStringLiteral("Beløp"));
}

// A title cell shows its own text if it has one and otherwise the column's title, which is why
// column 1 reads "Netto nåverdi" and column 0 reads "År".
TEST(GridShownText, TitleRowAndFixedColumns) {
    Grid g(3, 2);
    g.model.Columns()[0].SetTitle(QStringLiteral("År"));
    g.model.Columns()[1].SetTitle(QStringLiteral("Netto"));
    g.model.SetCells(1, 0, QStringLiteral("Netto nåverdi"));
    EXPECT_EQ(g.Text(0, 0), QStringLiteral("År"));
    EXPECT_EQ(g.Text(1, 0), QStringLiteral("Netto nåverdi"));
    EXPECT_EQ(g.model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("År"));
    // A fixed column shows its values as text, without the filter.
    g.model.SetFixedCols(1);
    g.model.Columns()[0].SetEditMask(QStringLiteral("T0"));
    // Four digits are enough to tell the cases apart: through T0 the cell would read "1.234".
    g.model.SetCells(0, 1, QStringLiteral("1234"));
    EXPECT_EQ(g.Text(0, 1), QStringLiteral("1234"));
    EXPECT_FALSE(g.model.IsDataCell(0, 1));
    // A fixed column cannot hold the current cell, so a request for column 0 ends up in column 1,
    // the first one that is not fixed.
    g.model.SetCurrent(0, 1);
    EXPECT_EQ(g.model.Col(), 1);
}

// The colour is looked up in the cell first, then the column, then the grid. Clearing a cell's
// colour therefore brings back the column's yellow, not the grid's colour.
TEST(GridCells, ColoursAndFontsFallBackToTheColumnAndGrid) {
    Grid g(2, 1);
    const QColor gridColor = g.model.Color();
    EXPECT_EQ(g.model.CellColor(0, 1), gridColor);
    g.model.Columns()[0].SetColor(Qt::yellow);
    EXPECT_EQ(g.model.CellColor(0, 1), QColor(Qt::yellow));
    g.model.SetCellColor(0, 1, Qt::red);
    EXPECT_TRUE(g.model.HasCellColor(0, 1));
    EXPECT_EQ(g.model.CellColor(0, 1), QColor(Qt::red));
    g.model.ClearCellColor(0, 1);
    EXPECT_EQ(g.model.CellColor(0, 1), QColor(Qt::yellow));
    // Column 0 is still yellow here, so this shows that the title row takes FixedColor ahead of
    // the column's colour.
    EXPECT_EQ(g.model.CellColor(0, 0), g.model.FixedColor());

    QFont bold = g.model.Font();
    bold.setBold(true);
    g.model.SetCellFont(1, 1, bold);
    EXPECT_TRUE(g.model.CellFont(1, 1).bold());
    EXPECT_FALSE(g.model.CellFont(0, 1).bold());
    g.model.ClearCellFont(1, 1);
    EXPECT_FALSE(g.model.HasCellFont(1, 1));
    // Out of range: defaults, and writes are ignored.
    g.model.SetCellValue(7, 9, 1.0);
    EXPECT_FALSE(g.model.CellValue(7, 9).isValid());
    EXPECT_EQ(g.model.ShownText(-1, 1), QString());
}

// A column with SetOwnCellObjects(true) deletes a cell's object when the row is deleted, the row
// count shrinks, the object is replaced or the column goes. Moving a cell to another row must not
// delete its object.
TEST(GridCells, OwnedObjectsAreFreedWithTheirCells) {
    Grid g(2, 3);
    g.model.Columns()[0].SetOwnCellObjects(true);
    // QPointer turns null by itself when its object is destroyed, which is how each deletion is
    // observed.
    QPointer<QObject> owned1 = new QObject, owned2 = new QObject, owned3 = new QObject;
    // Lives on the stack, so a grid that deleted it would crash the test. It sits in row 1 of the
    // column that does not own its objects, and that row is the first to be deleted.
    QObject kept;
    g.model.SetCellObject(0, 1, owned1);
    g.model.SetCellObject(0, 2, owned2);
    g.model.SetCellObject(0, 3, owned3);
    g.model.SetCellObject(1, 1, &kept);  // column 1 does not own its objects
    // Row 1 takes owned1 with it, and the rows below move up: owned2 is now in row 1 and owned3 in
    // row 2.
    g.model.DeleteRow(1);
    EXPECT_TRUE(owned1.isNull());
    EXPECT_EQ(g.model.CellObject(0, 1), owned2.data());
    // The count includes the title row, so 2 leaves only data row 1.
    g.model.SetRowCount(2);  // row 2 (owned3) goes
    EXPECT_TRUE(owned3.isNull());
    g.model.SetCellObject(0, 1, nullptr);  // replaced
    EXPECT_TRUE(owned2.isNull());
    g.model.SetCellObject(0, 1, new QObject);
    QPointer<QObject> last = g.model.CellObject(0, 1);
    g.model.SetColCount(0);
    EXPECT_TRUE(last.isNull());
}

// ---- Columns -------------------------------------------------------------------------------

TEST(GridColumns, KeptEqualToColCount) {
    // The column list and ColCount are two views of one number: changing either one must change
    // the other, starting with a model nobody has configured.
    TGridModel model;
    EXPECT_EQ(model.Columns().Count(), model.ColCount());
    model.SetColCount(8);
    EXPECT_EQ(model.Columns().Count(), 8);
    // Add returns the new column, which is the last of nine and so has index 8. The reference is
    // used only before the Delete below.
    TGridColumn& added = model.Columns().Add();
    EXPECT_EQ(model.ColCount(), 9);
    EXPECT_EQ(added.Index(), 8);
    EXPECT_EQ(added.Width(), model.DefaultColWidth());
    model.Columns()[2].SetName(QStringLiteral("Netto"));
    // Removing column 1 moves "Netto" from index 2 to 1, and its Index() must follow. The name is
    // then found as "netto", so the search ignores case, and an unknown name gives a null pointer.
    model.Columns().Delete(1);
    EXPECT_EQ(model.ColCount(), 8);
    ASSERT_NE(model.Columns().FindByName(QStringLiteral("netto")), nullptr);
    EXPECT_EQ(model.Columns().FindByName(QStringLiteral("netto"))->Index(), 1);
    EXPECT_EQ(model.Columns().FindByName(QStringLiteral("brutto")), nullptr);
}

// For bsAuto the editor depends on the pick list and the read-only flag: a list gives ekAutoList,
// but a read-only column falls back to ekPlain. The other styles decide by themselves, so bsNone
// stays plain even with a pick list.
TEST(GridColumns, EditorKindFromButtonStyle) {
    struct Case {
        TButtonStyle style;
        bool pickList;
        bool readOnly;
        TEditorKind kind;
    };
    const Case cases[] = {
        {TButtonStyle::bsAuto, false, false, TEditorKind::ekPlain},
        {TButtonStyle::bsAuto, true, false, TEditorKind::ekAutoList},
        {TButtonStyle::bsAuto, true, true, TEditorKind::ekPlain},
        {TButtonStyle::bsPopup, false, false, TEditorKind::ekPopup},
        {TButtonStyle::bsCheckBox, false, false, TEditorKind::ekCheckBox},
        {TButtonStyle::bsDropDownList, true, false, TEditorKind::ekDropDownList},
        {TButtonStyle::bsDropDownMappedList, true, false, TEditorKind::ekMappedDropDownList},
        {TButtonStyle::bsPopupMappedList, true, false, TEditorKind::ekMappedPopup},
        {TButtonStyle::bsNone, true, false, TEditorKind::ekPlain},
    };
    for (const Case& c : cases) {
        Grid g(1, 1);
        TGridColumn& col = g.model.Columns()[0];
        col.SetReadOnly(c.readOnly);
        col.SetButtonStyle(c.style);
        // Set after the style, so the editor kind has to be worked out when asked for rather than
        // fixed when the style is chosen.
        if (c.pickList) col.SetPickList({QStringLiteral("A"), QStringLiteral("B")});
        EXPECT_EQ(col.EditorKind(), c.kind) << static_cast<int>(c.style);
    }
}

// Visibility and width are linked in both directions. Hiding makes the width -1 but remembers 72
// for showing again; writing -1 hides the column, and writing a real width such as 80 shows it.
TEST(GridColumns, HidingSetsWidthMinusOneAndShowingRestoresIt) {
    Grid g(3, 1);
    TGridColumn& col = g.model.Columns()[1];
    col.SetWidth(72);
    col.SetVisible(false);
    EXPECT_EQ(col.Width(), -1);
    col.SetVisible(true);
    EXPECT_EQ(col.Width(), 72);
    col.SetWidth(-1);
    EXPECT_FALSE(col.Visible());
    col.SetWidth(80);
    EXPECT_TRUE(col.Visible());
    EXPECT_EQ(col.Width(), 80);
}

TEST(GridColumns, SaveWritesOnlyWhatDiffersAndLoadReadsItBack) {
    Grid g(2, 1);
    TGridColumn& a = g.model.Columns()[0];
    a.SetTitle(QStringLiteral("Mva-oppgjør"));
    a.SetWidth(72);
    a.SetAlignment(Qt::AlignRight);
    a.SetEditMask(QStringLiteral("T0"));
    a.SetTitleMultiLine(true);
    // Hidden last on purpose: Width() now gives -1, but Save must write the remembered 72 next to
    // Visible=false, or the width would be lost on loading.
    a.SetVisible(false);
    TGridColumn& b = g.model.Columns()[1];
    b.SetButtonStyle(TButtonStyle::bsDropDownMappedList);
    b.SetPickList({QStringLiteral("S=Standard"), QStringLiteral("L=Liggende")});
    b.SetColor(QColor(0xff, 0xff, 0xe0));
    b.SetTitleVertAlignment(TVertAlignment::vaCenter);
    const QString saved = g.model.Columns().Save();
    // Each column gets a section headed by its index. The properties come in a fixed order, not
    // the order they were set: Alignment precedes Width although it was set later. A pick list
    // takes one line per entry, and since entries may hold "=" themselves, only the first "=" on a
    // line separates the name from the value.
    EXPECT_EQ(saved, QStringLiteral("[0]\nTitle=Mva-oppgjør\nTitleMultiLine=true\nAlignment=Right\n"
                                    "Width=72\nVisible=false\nEditMask=T0\n"
                                    "[1]\nTitleVertAlignment=vaCenter\nColor=#ffffe0\n"
                                    "ButtonStyle=bsDropDownMappedList\nPickList=S=Standard\n"
                                    "PickList=L=Liggende\n"));

    // Starts without any setup, so Load itself has to create the two columns. Saving again and
    // comparing with the first text checks all written properties at once.
    TGridModel other;
    other.Columns().Load(saved);
    ASSERT_EQ(other.ColCount(), 2);
    EXPECT_EQ(other.Columns().Save(), saved);
    EXPECT_EQ(other.Columns()[0].Width(), -1);
    // Shows that the hidden column's width survived the round trip: it reads -1 until the column
    // is shown, then 72.
    other.Columns()[0].SetVisible(true);
    EXPECT_EQ(other.Columns()[0].Width(), 72);
    EXPECT_EQ(other.Columns()[1].EditorKind(), TEditorKind::ekMappedDropDownList);
    // A column left at the defaults writes nothing but its section.
    TGridModel plain;
    plain.SetColCount(1);
    EXPECT_EQ(plain.Columns().Save(), QStringLiteral("[0]\n"));
}

// ---- Rows ----------------------------------------------------------------------------------

TEST(GridRows, DeletingTheOnlyDataRowLeavesOneEmptyRow) {
    // With one data row the count is 2, the title row plus the row that must always remain.
    // Deleting that row therefore empties it, colour included, and still counts as a deletion:
    // DeleteRow returns true and both events run with row 1.
    Grid g(3, 1);
    g.Fill();
    g.model.SetCellColor(0, 1, Qt::red);
    int before = 0, after = 0;
    g.model.BeforeDeleteRow = [&](TGridModel&, int row, bool&) { before = row; };
    g.model.AfterDeleteRow = [&](TGridModel&, int row) { after = row; };
    EXPECT_TRUE(g.model.DeleteRow(1));
    EXPECT_EQ(g.model.RowCount(), 2);
    EXPECT_TRUE(g.model.IsRowEmpty(1));
    EXPECT_FALSE(g.model.HasCellColor(0, 1));
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
    // Again on the now empty row: still one row.
    EXPECT_TRUE(g.model.DeleteRow(1));
    EXPECT_EQ(g.model.RowCount(), 2);
    // The title row is never deleted.
    EXPECT_FALSE(g.model.DeleteRow(0));
}

// Everything attached to a row must move with it, not only the texts. After row 2 goes, the old
// row 3 is row 2 and brings along its blue cell and its height of 40.
TEST(GridRows, DeletingMovesTheCellsBelowUp) {
    Grid g(2, 4);
    g.Fill();
    g.model.SetCellColor(1, 3, Qt::blue);
    g.model.SetRowHeight(3, 40);
    EXPECT_TRUE(g.model.DeleteRow(2));
    EXPECT_EQ(g.model.RowCount(), 4);
    EXPECT_EQ(g.Text(0, 1), QStringLiteral("r1c0"));
    EXPECT_EQ(g.Text(0, 2), QStringLiteral("r3c0"));
    EXPECT_EQ(g.Text(1, 3), QStringLiteral("r4c1"));
    EXPECT_EQ(g.model.CellColor(1, 2), QColor(Qt::blue));
    EXPECT_EQ(g.model.RowHeight(2), 40);
    // Qt's own rowCount() leaves out the title row, so it gives 3 where RowCount() gives 4.
    EXPECT_EQ(g.model.rowCount(), 3);
}

// A handler that sets its flag to false stops the deletion before anything changes: the call
// returns false, the rows stay and AfterDeleteRow does not run.
TEST(GridRows, BeforeDeleteRowMayRefuse) {
    Grid g(1, 2);
    g.Fill();
    bool afterRan = false;
    g.model.BeforeDeleteRow = [](TGridModel&, int, bool& may) { may = false; };
    g.model.AfterDeleteRow = [&](TGridModel&, int) { afterRan = true; };
    EXPECT_FALSE(g.model.DeleteRow(1));
    EXPECT_EQ(g.model.RowCount(), 3);
    EXPECT_EQ(g.Text(0, 1), QStringLiteral("r1c0"));
    EXPECT_FALSE(afterRan);
}

TEST(GridRows, OnEditAppendsAnEmptyRowAfterDeletingTheLast) {
    Grid g(1, 3);
    g.Fill();
    g.model.SetAutoAppend(TAutoAppendType::aaOnEdit);
    int appended = 0;
    g.model.AfterInsertRow = [&](TGridModel&, int) { ++appended; };
    // Deleting row 3 brings the count from 4 to 3 and leaves a filled row at the bottom, so
    // aaOnEdit adds an empty one and the count is 4 again.
    g.model.DeleteRow(3);
    EXPECT_EQ(appended, 1);
    EXPECT_EQ(g.model.RowCount(), 4);
    EXPECT_TRUE(g.model.IsRowEmpty(3));
    // Not after a row that was not the last one.
    g.model.DeleteRow(1);
    EXPECT_EQ(appended, 1);
}

// Deleting from the bottom keeps the remaining row numbers valid, since only rows below a deleted
// one move. Here 5, 4 and 3 go, which takes the count from 6 to 3, and one empty row makes it 4.
// Appending after each deletion would put new rows into the range still being deleted.
TEST(GridRows, ARangeIsDeletedFromTheBottomUpWithOneAppendAtTheEnd) {
    Grid g(1, 5);
    g.Fill();
    g.model.SetAutoAppend(TAutoAppendType::aaOnEdit);
    std::vector<int> deleted;
    int appended = 0;
    g.model.AfterDeleteRow = [&](TGridModel&, int row) { deleted.push_back(row); };
    g.model.AfterInsertRow = [&](TGridModel&, int) { ++appended; };
    g.model.DeleteRows(3, 5);
    EXPECT_EQ(deleted, (std::vector<int>{5, 4, 3}));
    EXPECT_EQ(appended, 1);
    EXPECT_EQ(g.model.RowCount(), 4);
    EXPECT_EQ(g.Text(0, 2), QStringLiteral("r2c0"));
    EXPECT_TRUE(g.model.IsRowEmpty(3));
}

TEST(GridRows, AppendAndInsertWithTheirEvents) {
    Grid g(2, 2);
    g.Fill();
    std::vector<int> before, after;
    bool refuse = false;
    // The handler records the row before it answers, so it is told where the new row would go even
    // when it then refuses.
    g.model.BeforeInsertRow = [&](TGridModel&, int row, bool& may) {
        before.push_back(row);
        may = !refuse;
    };
    g.model.AfterInsertRow = [&](TGridModel&, int row) { after.push_back(row); };
    EXPECT_TRUE(g.model.AppendRow());
    EXPECT_EQ(g.model.RowCount(), 4);
    EXPECT_TRUE(g.model.InsertRow(1));
    EXPECT_EQ(g.model.RowCount(), 5);
    EXPECT_TRUE(g.model.IsRowEmpty(1));
    EXPECT_EQ(g.Text(0, 2), QStringLiteral("r1c0"));
    EXPECT_EQ(g.Text(1, 3), QStringLiteral("r2c1"));
    // With rows 0 to 2 present, the appended row is number 3. The later insert takes number 1 and
    // pushes the old row 1 down to 2.
    EXPECT_EQ(before, (std::vector<int>{3, 1}));
    EXPECT_EQ(after, (std::vector<int>{3, 1}));
    refuse = true;
    EXPECT_FALSE(g.model.AppendRow());
    EXPECT_FALSE(g.model.InsertRow(2));
    EXPECT_EQ(g.model.RowCount(), 5);
    // A refused insert runs only the Before event, so the list of finished inserts still has two
    // entries.
    EXPECT_EQ(after.size(), 2u);
}

// The lowest count depends on the title row: 2 with it, 1 once SetFixedRows(0) has removed it.
// Neither SetRowCount(0) nor Clear goes below that, so there is always one data row.
TEST(GridRows, RowCountNeverDropsBelowOneDataRow) {
    Grid g(2, 3);
    g.model.SetRowCount(0);
    EXPECT_EQ(g.model.RowCount(), 2);
    g.model.SetFixedRows(0);
    g.model.SetRowCount(0);
    EXPECT_EQ(g.model.RowCount(), 1);
    g.Fill();
    g.model.Clear();
    EXPECT_EQ(g.model.RowCount(), 1);
    EXPECT_TRUE(g.model.IsRowEmpty(0));
}

// ---- Current cell, hidden columns ----------------------------------------------------------

TEST(GridCurrent, HiddenColumnsAreSkippedInTheLastDirection) {
    Grid g(4, 2);
    g.model.SetCurrent(1, 1);
    // Arrow and Tab keys set the direction used to find a replacement when the current column is
    // hidden. After Right, hiding column 1 moves on to column 2; after Left, asking for the hidden
    // column 1 ends in column 0.
    g.model.KeyDown(Qt::Key_Right, {});
    g.model.Columns()[1].SetVisible(false);  // the current column goes
    EXPECT_EQ(g.model.Col(), 2);
    g.model.KeyDown(Qt::Key_Left, {});
    g.model.SetCurrent(1, 2);
    EXPECT_EQ(g.model.Col(), 0);
    EXPECT_EQ(g.model.Row(), 2);
    // At the edge the search turns back.
    g.model.Columns()[1].SetVisible(true);
    g.model.Columns()[3].SetVisible(false);
    // Tab sets the direction to the right, but nothing visible lies beyond the hidden column 3, so
    // the search goes the other way and stops at column 2.
    g.model.KeyDown(Qt::Key_Tab, {});
    g.model.SetCurrent(3, 1);
    EXPECT_EQ(g.model.Col(), 2);
    // The direction is checked by itself here: Shift turns Tab into a move to the left, and End
    // counts as a move to the right.
    g.model.KeyDown(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(g.model.Direction(), TGridModel::TDirection::Left);
    g.model.KeyDown(Qt::Key_End, {});
    EXPECT_EQ(g.model.Direction(), TGridModel::TDirection::Right);
    // No visible column: no current cell, and nothing breaks.
    for (int c = 0; c < 4; ++c) g.model.Columns()[c].SetVisible(false);
    EXPECT_EQ(g.model.Col(), -1);
    EXPECT_EQ(g.model.SelectionText(), QString());
}

// ---- Keys ----------------------------------------------------------------------------------

TEST(GridKeys, DownOnTheLastRowAppendsOnlyWhenItIsFilled) {
    // Row 2 is filled in only one cell, which is enough for the row to count as filled. Down then
    // appends row 3 and goes there in the same column.
    Grid g(3, 2);
    g.model.SetAutoAppend(TAutoAppendType::aaOnDownKey);
    g.model.SetCells(0, 1, QStringLiteral("1"));
    g.model.SetCells(1, 2, QStringLiteral("Stående"));
    g.model.SetCurrent(1, 2);
    EXPECT_EQ(g.model.KeyDown(Qt::Key_Down, {}), TGridKeyAction::Handled);
    EXPECT_EQ(g.model.RowCount(), 4);
    EXPECT_EQ(g.model.Row(), 3);
    EXPECT_EQ(g.model.Col(), 1);
    // The new last row is empty: Down does nothing more.
    EXPECT_EQ(g.model.KeyDown(Qt::Key_Down, {}), TGridKeyAction::NotHandled);
    EXPECT_EQ(g.model.RowCount(), 4);
    // Not on a row above the last one.
    g.model.SetCurrent(1, 1);
    EXPECT_EQ(g.model.KeyDown(Qt::Key_Down, {}), TGridKeyAction::NotHandled);
    EXPECT_EQ(g.model.RowCount(), 4);
    // A blank text counts as empty.
    g.model.SetCells(2, 3, QStringLiteral("  "));
    g.model.SetCurrent(0, 3);
    EXPECT_EQ(g.model.KeyDown(Qt::Key_Down, {}), TGridKeyAction::NotHandled);
}

TEST(GridKeys, DownAppendsOnlyWithEditingAndWhenAllowed) {
    Grid g(1, 1);
    g.model.SetAutoAppend(TAutoAppendType::aaOnDownKey);
    g.model.SetCells(0, 1, QStringLiteral("x"));
    g.model.SetCurrent(0, 1);
    // A refusal must leave the current row where it was as well; moving on regardless would point
    // at row 2, which does not exist.
    g.model.BeforeInsertRow = [](TGridModel&, int, bool& may) { may = false; };
    g.model.KeyDown(Qt::Key_Down, {});
    EXPECT_EQ(g.model.RowCount(), 2);
    EXPECT_EQ(g.model.Row(), 1);
    // Removed first, so that the missing goEditing is the only thing left that can stop the
    // append. For the same reason editing is switched back on before aaNone is tried.
    g.model.BeforeInsertRow = nullptr;
    g.model.SetOptions(g.model.Options() & ~TGridOptions(goEditing));
    EXPECT_EQ(g.model.KeyDown(Qt::Key_Down, {}), TGridKeyAction::NotHandled);
    EXPECT_EQ(g.model.RowCount(), 2);
    g.model.SetOptions(g.model.Options() | goEditing);
    g.model.SetAutoAppend(TAutoAppendType::aaNone);
    EXPECT_EQ(g.model.KeyDown(Qt::Key_Down, {}), TGridKeyAction::NotHandled);
    EXPECT_EQ(g.model.RowCount(), 2);
}

// Sends 11 keys with 3 modifiers each, 33 presses, to a grid without columns and to one with a
// single empty row. All the automatic row settings are on, so that each path that could touch a
// missing cell or row is open.
TEST(GridKeys, KeysOnAnEmptyGridDoNothingHarmful) {
    const int keys[] = {Qt::Key_Down,  Qt::Key_Up,     Qt::Key_Delete, Qt::Key_Insert,
                        Qt::Key_Space, Qt::Key_Return, Qt::Key_F2,     Qt::Key_Tab,
                        Qt::Key_Home,  Qt::Key_End,    Qt::Key_A};
    const Qt::KeyboardModifiers mods[] = {Qt::NoModifier, Qt::ControlModifier, Qt::ShiftModifier};
    struct Setup {
        const char* name;
        int cols;
    };
    for (const Setup s : {Setup{"no columns", 0}, Setup{"one empty row", 3}}) {
        Grid g(s.cols, 1);
        g.model.SetAutoAppend(TAutoAppendType::aaOnDownKey);
        g.model.SetAutoDelete(TAutoDeleteType::adOnDeleteKey);
        g.model.SetAutoInsert(TAutoInsertType::aiOnInsertKey);
        // In the grid without columns this asks for a cell that does not exist, and the keys then
        // run with no current cell.
        g.model.SetCurrent(0, 1);
        for (int key : keys)
            for (Qt::KeyboardModifiers m : mods) {
                g.model.KeyDown(key, m);
                // Not an exact count, because Insert may have added rows. The floor is the title
                // row plus one data row, even after Ctrl+Delete.
                EXPECT_GE(g.model.RowCount(), 2) << s.name;
                EXPECT_TRUE(g.model.IsRowEmpty(1)) << s.name;
            }
        // Insert adds empty rows on purpose; nothing else appears.
        EXPECT_EQ(g.model.ColCount(), s.cols);
        for (int r = 1; r < g.model.RowCount(); ++r) EXPECT_TRUE(g.model.IsRowEmpty(r)) << s.name;
        // Empty cells still put tabs and line breaks between them, so these are taken out before
        // checking that no text remains.
        EXPECT_EQ(g.model.SelectionText().remove(u'\t').remove(u'\n'), QString()) << s.name;
    }
}

TEST(GridKeys, DeleteClearsTheCellOrDeletesWholeSelectedRows) {
    Grid g(3, 3);
    g.Fill();
    std::vector<std::pair<int, int>> edits;
    g.model.OnEdit = [&](TGridModel&, int col, int row) { edits.emplace_back(col, row); };
    // No selection covers a whole row yet, so Delete only empties the current cell and reports it
    // through OnEdit, and the row count stays at 4.
    g.model.SetCurrent(1, 2);
    EXPECT_EQ(g.model.KeyDown(Qt::Key_Delete, {}), TGridKeyAction::Handled);
    EXPECT_EQ(g.Text(1, 2), QString());
    EXPECT_EQ(g.model.RowCount(), 4);
    EXPECT_EQ(edits, (std::vector<std::pair<int, int>>{{1, 2}}));
    // A read-only column is not cleared.
    g.model.Columns()[2].SetReadOnly(true);
    g.model.SetCurrent(2, 2);
    g.model.KeyDown(Qt::Key_Delete, {});
    EXPECT_EQ(g.Text(2, 2), QStringLiteral("r2c2"));
    // OnCanEdit may forbid it.
    g.model.OnCanEdit = [](TGridModel&, bool& may) { may = false; };
    g.model.SetCurrent(0, 1);
    g.model.KeyDown(Qt::Key_Delete, {});
    EXPECT_EQ(g.Text(0, 1), QStringLiteral("r1c0"));
    g.model.OnCanEdit = nullptr;
    // Whole rows selected: the rows go.
    g.model.SelectionModel().select(QItemSelection(g.model.IndexOf(0, 1), g.model.IndexOf(2, 2)),
                                    QItemSelectionModel::ClearAndSelect);
    // Columns 0 to 2 are all the columns, so rows 1 and 2 are wholly selected. Delete now removes
    // them, with no auto-delete setting needed, and the old row 3 becomes row 1.
    EXPECT_EQ(g.model.WholeSelectedRows(), (std::vector<int>{1, 2}));
    g.model.KeyDown(Qt::Key_Delete, {});
    EXPECT_EQ(g.model.RowCount(), 2);
    EXPECT_EQ(g.Text(0, 1), QStringLiteral("r3c0"));
}

// Selecting the visible columns 0 and 1 is enough for the row to count as whole. Requiring the
// hidden column 2 would ask for something the user cannot select.
TEST(GridKeys, WholeRowsIgnoreHiddenColumns) {
    Grid g(3, 2);
    g.Fill();
    g.model.Columns()[2].SetVisible(false);
    g.model.SelectionModel().select(QItemSelection(g.model.IndexOf(0, 2), g.model.IndexOf(1, 2)),
                                    QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(g.model.WholeSelectedRows(), (std::vector<int>{2}));
}

TEST(GridKeys, CtrlDeleteInsertAndSpace) {
    Grid g(2, 3);
    g.Fill();
    g.model.Columns()[1].SetButtonStyle(TButtonStyle::bsCheckBox);
    g.model.SetCurrent(0, 2);
    // Without the settings these keys do nothing.
    EXPECT_EQ(g.model.KeyDown(Qt::Key_Delete, Qt::ControlModifier), TGridKeyAction::NotHandled);
    EXPECT_EQ(g.model.KeyDown(Qt::Key_Insert, {}), TGridKeyAction::NotHandled);
    EXPECT_EQ(g.model.RowCount(), 4);

    g.model.SetAutoDelete(TAutoDeleteType::adOnDeleteKey);
    g.model.SetAutoInsert(TAutoInsertType::aiOnInsertKey);
    // Ctrl+Delete removes the current row, 2, without any selection, and the old row 3 takes its
    // place.
    EXPECT_EQ(g.model.KeyDown(Qt::Key_Delete, Qt::ControlModifier), TGridKeyAction::Handled);
    EXPECT_EQ(g.model.RowCount(), 3);
    EXPECT_EQ(g.Text(0, 2), QStringLiteral("r3c0"));
    // Set again so that the insert below starts from a known row, whatever the deletion did to the
    // current cell.
    g.model.SetCurrent(0, 2);
    // The empty row goes in above the current one and becomes current itself: "r3c0" moves from
    // row 2 to 3 while Row() stays 2.
    EXPECT_EQ(g.model.KeyDown(Qt::Key_Insert, {}), TGridKeyAction::Handled);
    EXPECT_EQ(g.model.RowCount(), 4);
    EXPECT_TRUE(g.model.IsRowEmpty(2));
    EXPECT_EQ(g.Text(0, 3), QStringLiteral("r3c0"));
    EXPECT_EQ(g.model.Row(), 2);

    int edits = 0;
    g.model.OnEdit = [&](TGridModel&, int, int) { ++edits; };
    g.model.SetCurrent(1, 1);
    // The cell holds "r1c1" from Fill, which counts as not checked, so the first Space checks it
    // and the second clears it. Each change is reported through OnEdit.
    g.model.KeyDown(Qt::Key_Space, {});
    EXPECT_EQ(g.Text(1, 1), QStringLiteral("X"));
    g.model.KeyDown(Qt::Key_Space, {});
    EXPECT_EQ(g.Text(1, 1), QString());
    EXPECT_EQ(edits, 2);
    g.model.Columns()[1].SetReadOnly(true);
    // The key is still reported as handled in a read-only check box column, although neither the
    // value nor the number of edits changes.
    EXPECT_EQ(g.model.KeyDown(Qt::Key_Space, {}), TGridKeyAction::Handled);
    EXPECT_EQ(g.Text(1, 1), QString());
    EXPECT_EQ(edits, 2);
}

TEST(GridKeys, EnterOpensListsAndEditors) {
    Grid g(4, 1);
    g.model.Columns()[1].SetButtonStyle(TButtonStyle::bsDropDownList);
    g.model.Columns()[1].SetPickList({QStringLiteral("A")});
    g.model.Columns()[2].SetButtonStyle(TButtonStyle::bsPopup);
    g.model.Columns()[3].SetButtonStyle(TButtonStyle::bsCheckBox);
    // Entries are matched to columns by index: plain, drop-down list, popup, check box. A check
    // box has no editor to open, so Enter is left unhandled there.
    const TGridKeyAction expected[] = {TGridKeyAction::OpenEditor, TGridKeyAction::OpenList,
                                       TGridKeyAction::OpenList, TGridKeyAction::NotHandled};
    for (int c = 0; c < 4; ++c) {
        g.model.SetCurrent(c, 1);
        EXPECT_EQ(g.model.KeyDown(Qt::Key_Return, {}), expected[c]) << c;
    }
    g.model.Columns()[1].SetReadOnly(true);
    g.model.SetCurrent(1, 1);
    EXPECT_EQ(g.model.KeyDown(Qt::Key_Return, {}), TGridKeyAction::NotHandled);
}

// ---- Seeking and the editor's keys ---------------------------------------------------------

QStringList Orientations() {
    // Two entries begin with S and one with L, which gives the seek tests both an ambiguous letter
    // and a unique one.
    return {QStringLiteral("Standard"), QStringLiteral("Stående"), QStringLiteral("Liggende")};
}

// The third argument is the typed character, compared with the first letter of the entries without
// regard to case. No result, rather than the first hit, is returned when several entries fit.
TEST(GridSeek, DefaultTakesOnlyASingleMatch) {
    Grid g(1, 1);
    g.model.Columns()[0].SetPickList(Orientations());
    EXPECT_EQ(g.model.Seek(0, QString(), u'l'), QStringLiteral("Liggende"));
    EXPECT_EQ(g.model.Seek(0, QString(), u'S'), std::nullopt);  // two begin with S
    EXPECT_EQ(g.model.Seek(0, QString(), u'x'), std::nullopt);
}

TEST(GridSeek, StepThroughWalksTheMatchesAndWrapsAround) {
    Grid g(1, 1);
    g.model.SetListSeekType(TListSeekType::lsStepThrough);
    g.model.Columns()[0].SetPickList(Orientations());
    // From an empty editor the first match comes first.
    EXPECT_EQ(g.model.Seek(0, QString(), u's'), QStringLiteral("Standard"));
    // The current text is the starting point: from "Standard" the next S entry is "Stående", and
    // from there the search wraps back to "Standard". With L there is only one match, so
    // "Liggende" leads back to itself.
    EXPECT_EQ(g.model.Seek(0, QStringLiteral("Standard"), u's'), QStringLiteral("Stående"));
    EXPECT_EQ(g.model.Seek(0, QStringLiteral("Stående"), u's'), QStringLiteral("Standard"));
    EXPECT_EQ(g.model.Seek(0, QStringLiteral("Liggende"), u'L'), QStringLiteral("Liggende"));
    EXPECT_EQ(g.model.Seek(0, QStringLiteral("Liggende"), u'q'), std::nullopt);
}

// In a multi-line column the character may belong to longer text, so an entry is proposed only
// while the editor is empty.
TEST(GridSeek, SkippedInAMultiLineColumnThatHoldsText) {
    Grid g(1, 1);
    g.model.Columns()[0].SetPickList(Orientations());
    g.model.Columns()[0].SetMultiLine(true);
    EXPECT_EQ(g.model.Seek(0, QStringLiteral("L"), u'l'), std::nullopt);
    EXPECT_EQ(g.model.Seek(0, QString(), u'l'), QStringLiteral("Liggende"));
}

TEST(GridEditorKeys, ByEditorKind) {
    struct Case {
        const char* name;
        TButtonStyle style;
        const char* text;
        QChar key;
        TEditorKeyAction action;
        const char* result;
        // Where the cursor and selection go after a SetText. 8 and 0 put the cursor after
        // "Liggende" with nothing selected; 1 and 7 keep the typed letter and select the other
        // seven, so further typing replaces the proposal.
        int selStart;
        int selLength;
    };
    // Filter leaves the key to normal typing, while the other actions take it over. Popup styles
    // press the button on a letter. A drop-down sets the entry on a single match but opens the
    // list when the match is ambiguous or already shown. A mapped drop-down opens even for a
    // unique letter. QChar(8) is backspace, which empties a popup or drop-down whole but edits
    // plain and auto-list text as usual.
    const Case cases[] = {
        {"plain types", TButtonStyle::bsNone, "", u'L', TEditorKeyAction::Filter, "", 0, 0},
        {"plain backspace", TButtonStyle::bsNone, "ab", QChar(8), TEditorKeyAction::Filter, "", 0,
         0},
        {"popup presses", TButtonStyle::bsPopup, "", u'x', TEditorKeyAction::PressButton, "", 0, 0},
        {"mapped popup presses", TButtonStyle::bsPopupMappedList, "", u'x',
         TEditorKeyAction::PressButton, "", 0, 0},
        {"popup backspace empties", TButtonStyle::bsPopup, "ab", QChar(8),
         TEditorKeyAction::SetText, "", 0, 0},
        {"drop-down seeks", TButtonStyle::bsDropDownList, "", u'l', TEditorKeyAction::SetText,
         "Liggende", 8, 0},
        {"drop-down opens", TButtonStyle::bsDropDownList, "", u's', TEditorKeyAction::OpenList, "",
         0, 0},
        {"drop-down same entry opens", TButtonStyle::bsDropDownList, "Liggende", u'l',
         TEditorKeyAction::OpenList, "", 0, 0},
        {"drop-down backspace", TButtonStyle::bsDropDownList, "Liggende", QChar(8),
         TEditorKeyAction::SetText, "", 0, 0},
        {"mapped drop-down opens", TButtonStyle::bsDropDownMappedList, "", u'l',
         TEditorKeyAction::OpenList, "", 0, 0},
        {"auto list proposes", TButtonStyle::bsAuto, "", u'l', TEditorKeyAction::SetText,
         "Liggende", 1, 7},
        {"auto list ambiguous", TButtonStyle::bsAuto, "", u's', TEditorKeyAction::Filter, "", 0, 0},
        {"auto list with text", TButtonStyle::bsAuto, "L", u'i', TEditorKeyAction::Filter, "", 0,
         0},
        {"auto list backspace", TButtonStyle::bsAuto, "Li", QChar(8), TEditorKeyAction::Filter, "",
         0, 0},
    };
    for (const Case& c : cases) {
        Grid g(1, 1);
        TGridColumn& col = g.model.Columns()[0];
        col.SetButtonStyle(c.style);
        col.SetPickList(c.style == TButtonStyle::bsDropDownMappedList
                            ? QStringList{QStringLiteral("L=Liggende")}
                            : Orientations());
        const TEditorKey r = g.model.EditorKeyPress(0, QString::fromUtf8(c.text), c.key);
        EXPECT_EQ(r.action, c.action) << c.name;
        // For actions other than SetText the expected text is empty and the positions are 0, so
        // leftovers in an unused result would also be caught.
        EXPECT_EQ(r.text, QString::fromUtf8(c.result)) << c.name;
        EXPECT_EQ(r.selStart, c.selStart) << c.name;
        EXPECT_EQ(r.selLength, c.selLength) << c.name;
    }
}

// Typing "a" already completes the entry "A", so there is no remainder to propose and select. "b"
// still has "il" to add and gives a proposal.
TEST(GridEditorKeys, AutoListWithAOneCharacterEntryLeavesTheKeyToTheFilter) {
    Grid g(1, 1);
    g.model.Columns()[0].SetPickList({QStringLiteral("A"), QStringLiteral("Bil")});
    EXPECT_EQ(g.model.EditorKeyPress(0, QString(), u'a').action, TEditorKeyAction::Filter);
    EXPECT_EQ(g.model.EditorKeyPress(0, QString(), u'b').action, TEditorKeyAction::SetText);
}

// ---- Storing what was edited ---------------------------------------------------------------

TEST(GridStore, TheEditorsTextBecomesTheValue) {
    Grid g(4, 1);
    g.model.Columns()[0].SetEditMask(QStringLiteral("T0"));
    g.model.Columns()[1].SetButtonStyle(TButtonStyle::bsDropDownMappedList);
    g.model.Columns()[1].SetPickList({QStringLiteral("S=Standard"), QStringLiteral("L=Liggende")});
    g.model.Columns()[2].SetEditMask(QStringLiteral("DD.MM.YYYY"));
    g.model.Columns()[3].SetEditMask(QStringLiteral("T0"));
    g.model.Columns()[3].SetMultiLine(true);
    std::vector<int> edited;
    g.model.OnEdit = [&](TGridModel&, int col, int) { edited.push_back(col); };

    // What is stored is the text without display marks: "1.234.567" is kept as "1234567" and the
    // dots are put back only when it is shown.
    EXPECT_TRUE(g.model.StoreEditorText(0, 1, QStringLiteral("1.234.567")));
    EXPECT_EQ(g.model.CellValue(0, 1), QVariant(QStringLiteral("1234567")));
    EXPECT_EQ(g.Text(0, 1), QStringLiteral("1.234.567"));
    // The editor works with the entry and the cell with the key, so "liggende" is looked up
    // without regard to case and stored as "L". Text outside the list is refused, the call returns
    // false and the old key stays.
    EXPECT_TRUE(g.model.StoreEditorText(1, 1, QStringLiteral("liggende")));
    EXPECT_EQ(g.model.CellValue(1, 1), QVariant(QStringLiteral("L")));
    EXPECT_FALSE(g.model.StoreEditorText(1, 1, QStringLiteral("Skrå")));  // not in the list
    EXPECT_EQ(g.model.CellValue(1, 1), QVariant(QStringLiteral("L")));
    // A date mask stores a QDateTime rather than text, with midnight as the time because the mask
    // has no time part.
    EXPECT_TRUE(g.model.StoreEditorText(2, 1, QStringLiteral("01.02.2025")));
    EXPECT_EQ(g.model.CellValue(2, 1), QVariant(QDateTime(QDate(2025, 2, 1), QTime(0, 0))));
    // The T0 mask is set here too, but a multi-line column stores its text untouched, so the dot
    // in "1.000" remains.
    EXPECT_TRUE(g.model.StoreEditorText(3, 1, QStringLiteral("1.000\nlinje")));
    EXPECT_EQ(g.model.CellValue(3, 1), QVariant(QStringLiteral("1.000\nlinje")));
    // The refused "Skrå" leaves no second 1 in the list: OnEdit runs only for texts that were
    // actually stored.
    EXPECT_EQ(edited, (std::vector<int>{0, 1, 2, 3}));

    // The same value again is no edit, whatever its type.
    g.model.SetCellValue(0, 1, 1234567.0);
    EXPECT_FALSE(g.model.StoreEditorText(0, 1, QStringLiteral("1.234.567")));
    EXPECT_EQ(g.model.CellValue(0, 1).typeId(), QMetaType::Double);
    EXPECT_EQ(edited.size(), 4u);
}

TEST(GridStore, OnEditKeepsAnEmptyRowAtTheBottomAndDropsEmptiedRows) {
    Grid g(2, 2);
    g.model.SetAutoAppend(TAutoAppendType::aaOnEdit);
    g.model.SetAutoDelete(TAutoDeleteType::adOnEdit);
    // Row 2 is the last one, so filling it adds empty row 3 and the count goes from 3 to 4.
    // Filling row 1 afterwards adds nothing, because the bottom row is still empty.
    g.model.StoreEditorText(0, 2, QStringLiteral("2"));
    EXPECT_EQ(g.model.RowCount(), 4);
    EXPECT_TRUE(g.model.IsRowEmpty(3));
    g.model.StoreEditorText(0, 1, QStringLiteral("1"));
    EXPECT_EQ(g.model.RowCount(), 4);
    g.model.StoreEditorText(0, 1, QString());  // row 1 emptied: it goes
    // Title, the row with "2" and the empty bottom row remain. No new row is appended, since the
    // bottom one was already empty.
    EXPECT_EQ(g.model.RowCount(), 3);
    EXPECT_EQ(g.Text(0, 1), QStringLiteral("2"));
}

// ---- Clipboard -----------------------------------------------------------------------------

TEST(GridClipboard, SelectionAsTabSeparatedText) {
    Grid g(4, 3);
    g.Fill();
    g.model.Columns()[0].SetEditMask(QStringLiteral("T0"));
    g.model.SetCells(0, 2, QStringLiteral("1234567"));
    // Texts with a tab, a quote or a line break would split or confuse the cells when pasted, so
    // they are wrapped in quotes and inner quotes are doubled: "sitat" in quotes becomes
    // ""sitat"". The carriage return in column 3 leads to wrapping too, though the text has no
    // quotes of its own.
    g.model.SetCells(1, 2, QStringLiteral("to\tfelt \"sitat\""));
    g.model.SetCells(3, 2, QStringLiteral("Skatteeffekt\rrenter"));
    g.model.Columns()[2].SetVisible(false);
    g.model.SelectionModel().select(QItemSelection(g.model.IndexOf(0, 1), g.model.IndexOf(3, 2)),
                                    QItemSelectionModel::ClearAndSelect);
    // The copy holds the shown text, not the stored value, hence "1.234.567". Hidden column 2 is
    // left out without leaving an empty field, and there is no line break after the last row.
    EXPECT_EQ(g.model.SelectionText(),
              QStringLiteral("r1c0\tr1c1\tr1c3\n"
                             "1.234.567\t\"to\tfelt \"\"sitat\"\"\"\t\"Skatteeffekt\rrenter\""));
    // Nothing selected: the current cell.
    g.model.SetCurrent(1, 3);
    g.model.SelectionModel().clearSelection();
    EXPECT_EQ(g.model.SelectionText(), QStringLiteral("r3c1"));
}

// ---- Date-time masks -----------------------------------------------------------------------

TEST(GridDateTime, ParseByMask) {
    // Two-digit years depend on today's date, so it is fixed within 2026. Under DD.MM.YY, 26 is
    // then read as 2026 but 27 as 1927: a year that would lie after the current one goes back a
    // century.
    ScopedToday today(MakePackedDate(15, 6, 2026));
    struct Case {
        const char* text;
        const char* mask;
        QDateTime expected;  // invalid: no date-time
    };
    // Single digits and dates without dots are accepted, but a missing year, an impossible date
    // such as 31.02 and the hour 25 are not. After "hh" the "mm" means minutes, so "08:05" is five
    // past eight. A time alone gets the date 30.12.1899, day zero of Delphi's TDateTime.
    const Case cases[] = {
        {"01.02.2025", "DD.MM.YYYY", QDateTime(QDate(2025, 2, 1), QTime(0, 0))},
        {"1.2.2025", "DD.MM.YYYY", QDateTime(QDate(2025, 2, 1), QTime(0, 0))},
        {"01022025", "DD.MM.YYYY", QDateTime(QDate(2025, 2, 1), QTime(0, 0))},
        {"01.02.26", "DD.MM.YY", QDateTime(QDate(2026, 2, 1), QTime(0, 0))},
        {"01.02.27", "DD.MM.YY", QDateTime(QDate(1927, 2, 1), QTime(0, 0))},
        {"24.12.2025 15:30", "DD.MM.YYYY hh:nn", QDateTime(QDate(2025, 12, 24), QTime(15, 30))},
        {"08:05", "hh:mm", QDateTime(QDate(1899, 12, 30), QTime(8, 5))},
        {"31.02.2025", "DD.MM.YYYY", QDateTime()},
        {"25:00", "hh:nn", QDateTime()},
        {"01.02", "DD.MM.YYYY", QDateTime()},
        {"abc", "DD.MM.YYYY", QDateTime()},
    };
    for (const Case& c : cases) {
        const auto parsed =
            ParseDateTimeByMask(QString::fromLatin1(c.text), QString::fromLatin1(c.mask));
        if (c.expected.isValid()) {
            // Must be an ASSERT: reading *parsed from an empty optional on the next line is
            // undefined behaviour.
            ASSERT_TRUE(parsed.has_value()) << c.text;
            EXPECT_EQ(*parsed, c.expected) << c.text;
        } else {
            EXPECT_FALSE(parsed.has_value()) << c.text;
        }
    }
}

}  // namespace
}  // namespace korvant::controls
