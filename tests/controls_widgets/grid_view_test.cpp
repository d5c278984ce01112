// The grid on screen (offscreen platform): layout of hidden columns, the keys through the view,
// the cell editors, the drop-down list, the popup button, check boxes and the clipboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QTest>

#include "controls/widgets/advanced_grid.h"
#include "controls/widgets/clock.h"
#include "controls/widgets/qt_text.h"

namespace korvant::controls {
namespace {

// Handling one event can post another, such as a layout or repaint request, so the queue is run
// several times before a test looks at the result. It does not wait for time to pass.
void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Keys as a user types them: to whatever has the focus (the grid, its editor or its list).
void type(const QString& text) {
    // One character at a time with the events run in between, because the first key may open an
    // editor or a list and move the focus. The null widget makes QTest look up the receiver afresh
    // for each key, so the next character lands in whatever has just opened.
    for (QChar c : text) {
        QTest::keyClicks(nullptr, QString(c));
        settle();
    }
}

// A double click as the window system delivers it: press, release, double click, release.
void doubleClick(QWidget* widget, QPoint pos) {
    // pos is in the widget's own coordinates. For a cell the widget has to be the grid's viewport,
    // since CellRect is used with viewport positions.
    const QPointF local(pos), global(widget->mapToGlobal(pos));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                              QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        // A mouse event's buttons are those still held after it, so a release carries none,
        // although its own button is still the left one.
        const Qt::MouseButtons buttons =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &e);
    }
    settle();
}

// Goes to the focused widget like type(), but for keys without a character and for shortcuts. The
// cast is needed because keyClick has overloads for both QWidget and QWindow, and a bare nullptr
// would fit either.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(static_cast<QWidget*>(nullptr), key, modifiers);
    settle();
}

// A shown, active grid.
struct ShownGrid {
    // Editing is added to the options the grid starts with instead of replacing them. The window
    // has to be active before setFocus, because the key helpers name no widget and rely on the
    // focus. The wait is checked with EXPECT, since an ASSERT returns from the function and cannot
    // be used in a constructor.
    ShownGrid() {
        grid.resize(640, 300);
        grid.SetOptions(grid.Options() | goEditing);
        grid.show();
        grid.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&grid));
        grid.setFocus();
        settle();
    }
    TAdvancedGrid grid;
};

// The comparison grid's columns.
void CompareColumns(TAdvancedGrid& grid) {
    // The widths count in the tests: HiddenColumnLeavesNoGap expects exactly the 86 of column 5.
    // Titles are UTF-8 bytes, hence fromUtf8 below.
    const struct {
        const char* title;
        int width;
    } columns[] = {{"År", 50},
                   {"Finansiering", 62},
                   {"Betalt inkl. mva", 88},
                   {"Betalt eks. mva", 86},
                   {"Skatteeffekt", 88},
                   {"Mva-oppgjør", 86},
                   {"Netto", 87},
                   {"Nåverdi av netto", 92}};
    grid.SetColCount(8);
    for (int c = 0; c < 8; ++c) {
        grid.Columns()[c].SetTitle(QString::fromUtf8(columns[c].title));
        grid.Columns()[c].SetWidth(columns[c].width);
        grid.Columns()[c].SetEditMask(c >= 2 ? QStringLiteral("T0") : QString());
    }
}

// Row 0 is the title row, so row 1 is the first data row. Cells are addressed as column, then row.
TEST(GridView, HiddenColumnLeavesNoGap) {
    ShownGrid s;
    CompareColumns(s.grid);
    s.grid.SetRowCount(3);
    s.grid.Model().SetCells(6, 1, QStringLiteral("1234567"));
    settle();
    const int mvaX = s.grid.columnViewportPosition(5);
    const int nettoX = s.grid.columnViewportPosition(6);
    // The distance is just the width of column 5, so nothing extra is added between columns.
    EXPECT_EQ(nettoX - mvaX, 86);
    s.grid.Columns()[5].SetVisible(false);
    settle();
    EXPECT_TRUE(s.grid.isColumnHidden(5));
    // Column 6 must move to where column 5 began. The view, CellRect and the header are asked
    // separately, as cells and titles would be drawn out of line if they disagreed.
    EXPECT_EQ(s.grid.columnViewportPosition(6), mvaX);
    EXPECT_EQ(s.grid.CellRect(6, 1).left(), mvaX);
    EXPECT_EQ(s.grid.horizontalHeader()->sectionViewportPosition(6), mvaX);
    // A hidden column has no place on screen, so its cell gives an invalid rectangle, not an empty
    // one at the old position.
    EXPECT_FALSE(s.grid.CellRect(5, 1).isValid());
    // Shown again, with its width.
    s.grid.Columns()[5].SetVisible(true);
    settle();
    EXPECT_EQ(s.grid.columnWidth(5), 86);
    EXPECT_EQ(s.grid.columnViewportPosition(6), nettoX);
    EXPECT_EQ(s.grid.Model().data(s.grid.Model().IndexOf(6, 1)).toString(),
              QStringLiteral("1.234.567"));
}

// setProperty returns true only for a declared property whose value could be converted, so each
// EXPECT_TRUE also checks that the text was understood as an enum, a flag set or a column list.
// The grid is not shown here.
TEST(GridView, PropertiesSetByNameAsAFormFileSetsThem) {
    TAdvancedGrid grid;
    EXPECT_TRUE(grid.setProperty("AutoAppend", QStringLiteral("aaOnDownKey")));
    EXPECT_TRUE(grid.setProperty("ListSeekType", QStringLiteral("lsStepThrough")));
    EXPECT_TRUE(grid.setProperty("Options", QStringLiteral("goEditing|goVertLine|goTabs")));
    EXPECT_TRUE(grid.setProperty("DefaultRowHeight", 26));
    // Each bracketed index starts a column. SetColCount is not called, so the ColCount of 2 below
    // comes from this text alone.
    EXPECT_TRUE(grid.setProperty(
        "Columns", QStringLiteral("[0]\nTitle=År\nWidth=50\n[1]\nTitle=Netto\nEditMask=T0\n")));
    EXPECT_EQ(grid.AutoAppend(), TAutoAppendType::aaOnDownKey);
    EXPECT_EQ(grid.ListSeekType(), TListSeekType::lsStepThrough);
    // The whole set is compared: setting the property replaces the default options and does not
    // add to them.
    EXPECT_EQ(grid.Options(), TGridOptions(goEditing | goVertLine | goTabs));
    EXPECT_EQ(grid.DefaultRowHeight(), 26);
    ASSERT_EQ(grid.ColCount(), 2);
    EXPECT_EQ(grid.columnWidth(0), 50);
    grid.Model().SetCells(1, 1, QStringLiteral("1234567"));
    EXPECT_EQ(grid.Model().ShownText(1, 1), QStringLiteral("1.234.567"));
    // Reading the property gives the same text as Save().
    EXPECT_EQ(grid.property("Columns").toString(), grid.Columns().Save());
}

TEST(GridView, RowHeightsAndTheTitleRow) {
    ShownGrid s;
    s.grid.SetDefaultRowHeight(26);
    s.grid.SetRowCount(4);
    // Model rows count the title row and view rows do not, so model row 2 is view row 1 and gets
    // the 40. Model row 0 is the header, whose height is therefore set through the same call
    // further down.
    s.grid.Model().SetRowHeight(2, 40);
    settle();
    EXPECT_EQ(s.grid.rowHeight(0), 26);
    EXPECT_EQ(s.grid.rowHeight(1), 40);
    EXPECT_EQ(s.grid.horizontalHeader()->height(), 26);
    s.grid.Model().SetRowHeight(0, 34);
    settle();
    EXPECT_EQ(s.grid.horizontalHeader()->height(), 34);
    // Without fixed rows there is no title row to show, so the header goes away.
    s.grid.SetFixedRows(0);
    settle();
    EXPECT_FALSE(s.grid.horizontalHeader()->isVisible());
}

// The printer set-up's options grid: page, paper source, orientation.
void OptionsColumns(TAdvancedGrid& grid) {
    // Column 1 stores the chosen text itself. Column 2 is mapped: of "L=Liggende" the cell stores
    // L and shows Liggende.
    grid.SetColCount(3);
    grid.SetRowCount(2);
    grid.SetAutoAppend(TAutoAppendType::aaOnDownKey);
    grid.Columns()[0].SetTitle(QStringLiteral("Side"));
    grid.Columns()[0].SetEditMask(QStringLiteral("N0"));
    grid.Columns()[1].SetTitle(QStringLiteral("Papirkilde"));
    grid.Columns()[1].SetButtonStyle(TButtonStyle::bsDropDownList);
    grid.Columns()[1].SetPickList({QStringLiteral("Automatisk"), QStringLiteral("Skuff 1")});
    grid.Columns()[2].SetTitle(QStringLiteral("Retning"));
    grid.Columns()[2].SetButtonStyle(TButtonStyle::bsDropDownMappedList);
    grid.Columns()[2].SetPickList(
        {QStringLiteral("S=Standard"), QStringLiteral("P=Stående"), QStringLiteral("L=Liggende")});
}

TEST(GridView, DownOnTheLastRowOfTheOptionsGrid) {
    ShownGrid s;
    OptionsColumns(s.grid);
    s.grid.Model().SetCurrent(0, 1);
    // Empty last row: nothing is added.
    press(Qt::Key_Down);
    // Two rows are the title row and one data row, so the cursor is already on the last one.
    EXPECT_EQ(s.grid.RowCount(), 2);
    s.grid.Model().SetCells(0, 1, QStringLiteral("1"));
    // The last row now has content, so Down adds a row and moves to it: model row 2, which is view
    // row 1.
    press(Qt::Key_Down);
    EXPECT_EQ(s.grid.RowCount(), 3);
    EXPECT_EQ(s.grid.Model().Row(), 2);
    EXPECT_EQ(s.grid.currentIndex().row(), 1);
    // The added row is empty, so a second Down adds nothing. Holding the key cannot pile up blank
    // rows.
    press(Qt::Key_Down);
    EXPECT_EQ(s.grid.RowCount(), 3);
    // Up and down between the rows move as usual.
    press(Qt::Key_Up);
    EXPECT_EQ(s.grid.Model().Row(), 1);
}

TEST(GridView, TypingEditsThroughTheColumnsFilter) {
    ShownGrid s;
    s.grid.SetColCount(2);
    s.grid.SetRowCount(2);
    s.grid.Columns()[0].SetEditMask(QStringLiteral("T0"));
    s.grid.Columns()[0].SetAlignment(Qt::AlignRight);
    s.grid.Columns()[0].SetWidth(120);
    int edits = 0;
    s.grid.Model().OnEdit = [&](TGridModel&, int, int) { ++edits; };
    s.grid.Model().SetCurrent(0, 1);
    // The first digit opens the editor and is kept as its first character; the rest are typed into
    // it.
    type(QStringLiteral("1234x567"));
    auto* editor = qobject_cast<TGridInplaceEdit*>(s.grid.Editor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("1.234.567"));  // the x was refused
    EXPECT_EQ(editor->Filter().MaxLen(), 9999);
    EXPECT_TRUE(editor->alignment() & Qt::AlignRight);
    press(Qt::Key_Return);
    settle();
    EXPECT_EQ(s.grid.Editor(), nullptr);
    // The separators belong to the display. The cell stores the bare digits, and ShownText puts
    // the dots back.
    EXPECT_EQ(s.grid.Model().CellValue(0, 1), QVariant(QStringLiteral("1234567")));
    EXPECT_EQ(s.grid.Model().ShownText(0, 1), QStringLiteral("1.234.567"));
    // Eight keys and one Return give one call, so OnEdit follows the stored edit and not the
    // keystrokes. The cancelled edit below leaves the count at 1.
    EXPECT_EQ(edits, 1);
    // Escape leaves the value as it was.
    type(QStringLiteral("5"));
    ASSERT_NE(s.grid.Editor(), nullptr);
    press(Qt::Key_Escape);
    settle();
    EXPECT_EQ(s.grid.Model().CellValue(0, 1), QVariant(QStringLiteral("1234567")));
    EXPECT_EQ(edits, 1);
}

TEST(GridView, ReadOnlyAndRefusedCellsOpenNoEditor) {
    ShownGrid s;
    s.grid.SetColCount(2);
    s.grid.Columns()[0].SetReadOnly(true);
    s.grid.Model().SetCurrent(0, 1);
    type(QStringLiteral("7"));
    EXPECT_EQ(s.grid.Editor(), nullptr);
    // The handler refuses through its reference argument. Column 1 is not read-only, so here the
    // refusal comes from the handler alone.
    s.grid.Model().OnCanEdit = [](TGridModel&, bool& may) { may = false; };
    s.grid.Model().SetCurrent(1, 1);
    type(QStringLiteral("7"));
    EXPECT_EQ(s.grid.Editor(), nullptr);
    // Double click is a second way into an editor and must respect the same refusal.
    doubleClick(s.grid.viewport(), s.grid.CellRect(1, 1).center());
    EXPECT_EQ(s.grid.Editor(), nullptr);
    EXPECT_TRUE(s.grid.Model().IsRowEmpty(1));
}

TEST(GridView, MultiLineCellsEditWithoutAFilter) {
    ShownGrid s;
    s.grid.SetColCount(1);
    s.grid.Columns()[0].SetMultiLine(true);
    // The letters typed below are stored in spite of this mask, which shows that a multi-line
    // column does not apply it.
    s.grid.Columns()[0].SetEditMask(QStringLiteral("N0"));
    s.grid.Columns()[0].SetWidth(200);
    s.grid.Model().SetRowHeight(1, 40);
    s.grid.Model().SetCurrent(0, 1);
    type(QStringLiteral("Linje"));
    auto* memo = qobject_cast<TGridInplaceMemo*>(s.grid.Editor());
    ASSERT_NE(memo, nullptr);
    // Shift+Return breaks the line inside the editor; plain Return stores the text and closes it.
    press(Qt::Key_Return, Qt::ShiftModifier);
    type(QStringLiteral("to"));
    press(Qt::Key_Return);
    settle();
    EXPECT_EQ(s.grid.Model().CellValue(0, 1), QVariant(QStringLiteral("Linje\nto")));
}

TEST(GridView, MappedDropDownListOpensSeeksAndStoresTheKey) {
    ShownGrid s;
    OptionsColumns(s.grid);
    s.grid.Model().SetCurrent(2, 1);
    press(Qt::Key_Return);
    ASSERT_TRUE(s.grid.ListOpen());
    TPopupListbox* list = s.grid.List();
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(list->width(), s.grid.CellRect(2, 1).width());
    // Three entries are fewer than the cap of 8, so the list is just high enough for all of them.
    EXPECT_EQ(list->height(), list->ListHeight(3, 8));
    // The search ignores case: "li" finds "Liggende".
    type(QStringLiteral("li"));
    EXPECT_EQ(list->currentItem()->text(), QStringLiteral("Liggende"));
    press(Qt::Key_Return);
    settle();
    EXPECT_FALSE(s.grid.ListOpen());
    EXPECT_EQ(s.grid.Model().CellValue(2, 1), QVariant(QStringLiteral("L")));
    EXPECT_EQ(s.grid.Model().ShownText(2, 1), QStringLiteral("Liggende"));
    // A typed key opens the list and passes the key on.
    type(QStringLiteral("s"));
    ASSERT_TRUE(s.grid.ListOpen());
    // The text is "s" and not "lis", so the search from the previous opening is not carried over.
    EXPECT_EQ(s.grid.List()->Search().Text(), QStringLiteral("s"));
    // The list has to be closed after the second Escape, with the stored key unchanged.
    press(Qt::Key_Escape);
    press(Qt::Key_Escape);
    settle();
    EXPECT_FALSE(s.grid.ListOpen());
    EXPECT_EQ(s.grid.Model().CellValue(2, 1), QVariant(QStringLiteral("L")));
}

TEST(GridView, DropDownListSeeksInTheEditorAndOpensByButtonOrDoubleClick) {
    ShownGrid s;
    OptionsColumns(s.grid);
    s.grid.Model().SetCurrent(1, 1);
    // Unlike the mapped column, typing here opens the cell editor, which completes the text from
    // the pick list.
    type(QStringLiteral("a"));  // only "Automatisk" begins with a
    auto* editor = qobject_cast<TGridInplaceEdit*>(s.grid.Editor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("Automatisk"));
    press(Qt::Key_Return);
    settle();
    EXPECT_EQ(s.grid.Model().CellValue(1, 1), QVariant(QStringLiteral("Automatisk")));

    const QRect cell = s.grid.CellRect(1, 1);
    doubleClick(s.grid.viewport(), cell.center());
    ASSERT_TRUE(s.grid.ListOpen());
    // The list opens on the cell's present value, so a single Down reaches "Skuff 1".
    EXPECT_EQ(s.grid.List()->currentItem()->text(), QStringLiteral("Automatisk"));
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    EXPECT_FALSE(s.grid.ListOpen());
    EXPECT_EQ(s.grid.Model().CellValue(1, 1), QVariant(QStringLiteral("Skuff 1")));
    // The button at the cell's right edge opens it too.
    QTest::mouseClick(s.grid.viewport(), Qt::LeftButton, {},
                      QPoint(cell.right() - 4, cell.center().y()));
    ASSERT_TRUE(s.grid.ListOpen());
    EXPECT_EQ(s.grid.List()->currentItem()->text(), QStringLiteral("Skuff 1"));
    press(Qt::Key_Escape);
    EXPECT_FALSE(s.grid.ListOpen());
}

TEST(GridView, PopupKeysPressTheButtonAndRunThePopupClick) {
    // Time moves only when the test calls Advance. Declared before the grid, the clock is
    // destroyed after it.
    TManualClock clock;
    ShownGrid s;
    s.grid.SetColCount(1);
    s.grid.Columns()[0].SetButtonStyle(TButtonStyle::bsPopup);
    int clicks = 0;
    s.grid.Model().OnPopupClick = [&](TGridModel& sender) {
        ++clicks;
        sender.SetCells(sender.Col(), sender.Row(), QStringLiteral("Valgt"));
    };
    s.grid.Model().SetCurrent(0, 1);
    type(QStringLiteral("k"));
    // The key only presses the button. The handler runs when the press time is up: not at
    // kPopupPressMs - 1, but one millisecond later.
    EXPECT_TRUE(s.grid.ButtonPressed());
    EXPECT_EQ(clicks, 0);
    clock.Advance(TAdvancedGrid::kPopupPressMs - 1);
    EXPECT_EQ(clicks, 0);
    clock.Advance(1);
    settle();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(s.grid.ButtonPressed());
    EXPECT_EQ(s.grid.Model().ShownText(0, 1), QStringLiteral("Valgt"));
    // Enter presses it too; the editor of a popup column is read-only.
    press(Qt::Key_Return);
    clock.Advance(TAdvancedGrid::kPopupPressMs);
    EXPECT_EQ(clicks, 2);
    // edit() opens the editor directly, since keys in this column press the button instead.
    s.grid.edit(s.grid.currentIndex());
    auto* editor = qobject_cast<TGridInplaceEdit*>(s.grid.Editor());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->Readonly());
}

TEST(GridView, CheckBoxesToggleBySpaceAndClick) {
    ShownGrid s;
    s.grid.SetColCount(2);
    s.grid.Columns()[1].SetButtonStyle(TButtonStyle::bsCheckBox);
    s.grid.Columns()[1].SetAlignment(Qt::AlignHCenter);
    s.grid.Model().SetCurrent(1, 1);
    // An empty cell counts as unchecked, so the first toggle stores true. No editor opens for it.
    press(Qt::Key_Space);
    EXPECT_EQ(s.grid.Model().CellValue(1, 1), QVariant(true));
    EXPECT_EQ(s.grid.Editor(), nullptr);
    // The column is centred, so the middle of the cell lies on the square.
    const QPoint centre = s.grid.CellRect(1, 1).center();
    QTest::mouseClick(s.grid.viewport(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(s.grid.Model().CellValue(1, 1), QVariant(false));
    // A click beside the square only moves there.
    s.grid.Model().SetCurrent(0, 1);
    QTest::mouseClick(s.grid.viewport(), Qt::LeftButton, {},
                      QPoint(s.grid.CellRect(1, 1).left() + 2, centre.y()));
    EXPECT_EQ(s.grid.Model().Col(), 1);
    EXPECT_EQ(s.grid.Model().CellValue(1, 1), QVariant(false));
}

TEST(GridView, CtrlCCopiesTheSelectionAsTabSeparatedText) {
    ShownGrid s;
    s.grid.SetColCount(3);
    s.grid.SetRowCount(3);
    s.grid.Columns()[1].SetEditMask(QStringLiteral("T0"));
    s.grid.Columns()[2].SetVisible(false);
    s.grid.Model().SetCells(0, 1, QStringLiteral("2025"));
    s.grid.Model().SetCells(1, 1, QStringLiteral("120000"));
    s.grid.Model().SetCells(0, 2, QStringLiteral("Sum"));
    s.grid.Model().SetCells(1, 2, QStringLiteral("240000"));
    s.grid.Model().SetCurrent(0, 1);
    // The two Shift keys stretch the selection from one cell to columns 0-1 of rows 1-2.
    press(Qt::Key_Down, Qt::ShiftModifier);
    press(Qt::Key_Right, Qt::ShiftModifier);
    // Cleared so that text left from before cannot satisfy the check.
    QApplication::clipboard()->clear();
    press(Qt::Key_C, Qt::ControlModifier);
    // The copy takes the text as shown, 120.000 and not 120000, with a tab between cells and a
    // line break between rows but none at the end.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("2025\t120.000\nSum\t240.000"));
}

TEST(GridView, DeleteRemovesWholeSelectedRows) {
    ShownGrid s;
    s.grid.SetColCount(2);
    s.grid.SetRowCount(4);
    for (int r = 1; r < 4; ++r) s.grid.Model().SetCells(0, r, QString::number(r));
    s.grid.Model().SetCurrent(0, 2);
    // Both columns of row 2 are selected, which makes it a whole row. Delete then removes the row
    // itself: 4 rows become 3, and the old row 3 moves up to row 2.
    s.grid.Model().SelectionModel().select(
        QItemSelection(s.grid.Model().IndexOf(0, 2), s.grid.Model().IndexOf(1, 2)),
        QItemSelectionModel::ClearAndSelect);
    press(Qt::Key_Delete);
    EXPECT_EQ(s.grid.RowCount(), 3);
    EXPECT_EQ(s.grid.Model().ShownText(0, 2), QStringLiteral("3"));
}

TEST(GridView, FillsAndPaintsACourseOfFourHundredRows) {
    ShownGrid s;
    s.grid.SetColCount(12);
    // 400 data rows and the title row.
    s.grid.SetRowCount(401);
    for (int c = 0; c < 12; ++c) s.grid.Columns()[c].SetEditMask(QStringLiteral("T0"));
    for (int r = 1; r <= 400; ++r)
        for (int c = 0; c < 12; ++c) s.grid.Model().SetCellValue(c, r, r * 1000.0 + c);
    s.grid.scrollToBottom();
    // grab() paints the grid into a pixmap at once, so the rows at the bottom are drawn without
    // waiting for a repaint.
    const QImage image = s.grid.grab().toImage();
    EXPECT_FALSE(image.isNull());
    // Row 400, column 11 holds 400 * 1000 + 11 = 400011, a number here and not text, and the mask
    // groups it the same way.
    EXPECT_EQ(s.grid.Model().ShownText(11, 400), QStringLiteral("400.011"));
}

// ---- The list's search ---------------------------------------------------------------------

TEST(GridListSearch, CollectsTypedCharactersUntilAPause) {
    TManualClock clock;
    const QStringList entries = {QStringLiteral("Standard"), QStringLiteral("Stående"),
                                 QStringLiteral("Liggende")};
    TListSearch search;
    EXPECT_EQ(search.Type(u's', entries), 0);
    clock.Advance(500);
    // The 500 ms are within the pause, so the text is now "sT". It still matches entry 0, as case
    // is ignored; the next letter makes it "sTå" and moves the match to entry 1.
    EXPECT_EQ(search.Type(u'T', entries), 0);
    EXPECT_EQ(search.Type(u'å', entries), 1);
    clock.Advance(TListSearch::kPauseMs);  // exactly the pause: the text goes on
    // A character that matches nothing gives -1 but stays in the text.
    EXPECT_EQ(search.Type(u'x', entries), -1);
    EXPECT_EQ(search.Text(), QStringLiteral("sTåx"));
    // One millisecond over the pause starts a new text, so "l" finds entry 2 instead of being
    // added to "sTåx".
    clock.Advance(TListSearch::kPauseMs + 1);
    EXPECT_EQ(search.Type(u'l', entries), 2);
    EXPECT_EQ(search.Text(), QStringLiteral("l"));
    search.Clear();
    // No time has passed since the "l", so without Clear the text would be "ls" and match nothing.
    EXPECT_EQ(search.Type(u's', entries), 0);
    // Characters beyond the limit do not make the text longer.
    for (int i = 0; i < 40; ++i) search.Type(u'a', entries);
    EXPECT_EQ(search.Text().size(), TListSearch::kMaxLength);
}

TEST(GridListSearch, ListHeightIsCappedByTheDropDownCount) {
    TPopupListbox list;
    // The height is the rows plus a fixed 4, so taking 4 off a one-row list leaves the row height.
    // With a row of 17, 3 entries give 55, 20 entries stop at 8 rows and give 140, and an empty
    // list still gets one row, 21.
    const int one = list.ListHeight(1, 8) - 4;
    EXPECT_GT(one, 0);
    EXPECT_EQ(list.ListHeight(3, 8), 3 * one + 4);
    EXPECT_EQ(list.ListHeight(20, 8), 8 * one + 4);
    EXPECT_EQ(list.ListHeight(0, 8), one + 4);
}

}  // namespace
}  // namespace korvant::controls
