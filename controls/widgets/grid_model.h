// The advanced grid's cells and rules without a view: the columns with their cells, the shown
// text of every cell, the row rules (append, insert, delete) with their events, the keys, the
// seeking in a column's list, the typing rules of the cell editor and the clipboard text.
// TAdvancedGrid (advanced_grid.h) shows it; tests drive it directly.
//
// Indices are the toolkit grid's: columns 0..ColCount-1, rows 0..RowCount-1 with the fixed
// (title) rows counted, so the first data row is FixedRows. The Qt model's rows are the data
// rows only (the title row is the horizontal header): Qt row r is grid row r + FixedRows.
#pragma once

#include <QAbstractTableModel>
#include <QItemSelectionModel>
#include <QRect>
#include <functional>
#include <optional>
#include <vector>

#include "controls/widgets/grid_columns.h"
#include "controls/widgets/grid_types.h"

namespace korvant::controls {

// What the view does after a key the grid looked at.
enum class TGridKeyAction {
    NotHandled,  // the view's own handling (moving the current cell ...)
    Handled,     // done; the key is consumed
    OpenList,    // open the current cell's list (or press its popup button)
    OpenEditor,  // open the current cell's editor
};

// What the cell editor does with a typed character.
enum class TEditorKeyAction {
    Filter,       // the editor's filter handles the key
    SetText,      // the text becomes `text` with the selection given; the key is consumed
    OpenList,     // the list opens and receives the key
    PressButton,  // the popup button is pressed (OnPopupClick); the key is consumed
};

struct TEditorKey {
    TEditorKeyAction action = TEditorKeyAction::Filter;
    QString text;
    int selStart = 0;
    int selLength = 0;
};

class TGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class TDirection { Right, Left };

    explicit TGridModel(QObject* parent = nullptr);
    ~TGridModel() override;

    // ---- Structure ---------------------------------------------------------------------------
    int ColCount() const;
    // Adds or removes columns (and their cells) at the end.
    void SetColCount(int count);
    int RowCount() const { return rowCount_; }
    // Never below FixedRows + 1: a grid always has one data row.
    void SetRowCount(int count);
    int FixedRows() const { return fixedRows_; }
    // 0 (no title row) or 1.
    void SetFixedRows(int count);
    int FixedCols() const { return fixedCols_; }
    void SetFixedCols(int count);
    int DataRowCount() const { return rowCount_ - fixedRows_; }
    bool IsDataCell(int col, int row) const;

    int DefaultColWidth() const { return defaultColWidth_; }
    // New columns get this width; columns with the old default follow.
    void SetDefaultColWidth(int width);
    int DefaultRowHeight() const { return defaultRowHeight_; }
    void SetDefaultRowHeight(int height);
    // A row's height (the default unless set); row 0 with a title row is the title's.
    int RowHeight(int row) const;
    void SetRowHeight(int row, int height);

    TGridOptions Options() const { return options_; }
    void SetOptions(TGridOptions options);
    bool Editing() const { return options_.testFlag(goEditing); }

    TAutoAppendType AutoAppend() const { return autoAppend_; }
    void SetAutoAppend(TAutoAppendType type) { autoAppend_ = type; }
    TAutoDeleteType AutoDelete() const { return autoDelete_; }
    void SetAutoDelete(TAutoDeleteType type) { autoDelete_ = type; }
    TAutoInsertType AutoInsert() const { return autoInsert_; }
    void SetAutoInsert(TAutoInsertType type) { autoInsert_ = type; }
    TListSeekType ListSeekType() const { return listSeekType_; }
    void SetListSeekType(TListSeekType type) { listSeekType_ = type; }

    // The font and colour of columns and titles that have none of their own.
    QFont Font() const { return font_; }
    void SetFont(const QFont& font);
    QColor Color() const { return color_; }
    void SetColor(const QColor& color);
    // The background of fixed cells.
    QColor FixedColor() const { return fixedColor_; }
    void SetFixedColor(const QColor& color);

    TGridColumns& Columns() { return columns_; }
    const TGridColumns& Columns() const { return columns_; }

    // ---- Cells -------------------------------------------------------------------------------
    // Out-of-range cells read as empty and ignore writes.
    QVariant CellValue(int col, int row) const;
    void SetCellValue(int col, int row, const QVariant& value);
    // The toolkit's Cells: the value as a string.
    void SetCells(int col, int row, const QString& text) { SetCellValue(col, row, text); }
    // What the cell shows: fixed cells their value as text (the title row the column's Title
    // while its cell is empty); data cells OnDrawCellGetText's text when that is assigned,
    // else the column's shown text of the value.
    QString ShownText(int col, int row) const;
    QColor CellColor(int col, int row) const;  // the cell's own, else the column's
    bool HasCellColor(int col, int row) const;
    void SetCellColor(int col, int row, const QColor& color);
    void ClearCellColor(int col, int row);
    QFont CellFont(int col, int row) const;  // the cell's own, else the column's
    bool HasCellFont(int col, int row) const;
    void SetCellFont(int col, int row, const QFont& font);
    void ClearCellFont(int col, int row);
    QObject* CellObject(int col, int row) const;
    // An owned object replaced here is deleted.
    void SetCellObject(int col, int row, QObject* object);

    // Every cell of the row is empty (IsEmptyValue).
    bool IsRowEmpty(int row) const;
    // Values, colours, fonts and objects of the row's cells.
    void ClearRow(int row);
    // One empty data row, the title row kept.
    void Clear();

    // Many changes as one: the view is told once at the end.
    void BeginUpdate();
    void EndUpdate();

    // ---- Rows --------------------------------------------------------------------------------
    // BeforeInsertRow may refuse; then RowCount grows by one and AfterInsertRow reports the new
    // last row.
    bool AppendRow();
    // An empty row at `row` (a data row, or RowCount to append); the rows from there move down.
    bool InsertRow(int row);
    // BeforeDeleteRow may refuse; the only data row is cleared instead of removed; otherwise
    // the cells below move up. AfterDeleteRow follows. With aaOnEdit a deleted last row
    // (not the only one) is replaced by an empty one.
    bool DeleteRow(int row);
    // From the bottom up; the automatic append waits for the last deletion.
    void DeleteRows(std::vector<int> rows);
    void DeleteRows(int top, int bottom);

    // ---- Current cell and selection ----------------------------------------------------------
    QItemSelectionModel& SelectionModel() { return selection_; }
    // The current cell (-1 when there is none).
    int Col() const;
    int Row() const;
    // Moves the current cell (the selection becomes that cell); a hidden or fixed column
    // gives way to the nearest visible one in the last direction.
    void SetCurrent(int col, int row);
    TDirection Direction() const { return direction_; }
    void SetDirection(TDirection direction) { direction_ = direction; }
    // When the current column is hidden or fixed: on to the nearest visible data column in the
    // last direction, turning back at the edge.
    void MoveToVisibleColumn();
    // The bounding rectangle of the selection in grid indices (left, top, right, bottom),
    // the current cell when nothing is selected; an invalid rectangle when there is neither.
    QRect Selection() const;
    bool IsCellSelected(int col, int row) const;
    // The rows whose every visible data column is selected.
    std::vector<int> WholeSelectedRows() const;
    // The rows the selection touches (the current row when nothing is selected).
    std::vector<int> SelectedRows() const;

    // ---- Keys and editing --------------------------------------------------------------------
    // Editing on, a data cell, the column visible and not read-only, and OnCanEdit agreeing.
    bool CanEditCurrent() const;
    // The grid's keys (Qt::Key_*). Marks the direction for Tab/Right/End and Shift+Tab/Left/
    // Home; with editing on: Delete, Ctrl+Delete, Insert, Space, Down on the last row, Enter.
    TGridKeyAction KeyDown(int key, Qt::KeyboardModifiers modifiers);
    // A character typed into the current cell's editor holding `editorText`.
    TEditorKey EditorKeyPress(int col, const QString& editorText, QChar key) const;
    // The list entry that a typed character seeks to, by ListSeekType; nothing when the seek
    // changes nothing.
    std::optional<QString> Seek(int col, const QString& editorText, QChar key) const;
    // The editor's text stored back as the cell's value (a mapped list's key for its shown
    // text); OnEdit when the value changed, then the automatic append and delete. Returns
    // whether the value changed.
    bool StoreEditorText(int col, int row, const QString& text);
    // A check-box cell flipped (OnEdit follows).
    void ToggleCheck(int col, int row);
    // Runs OnPopupClick.
    void PopupClick();

    // The selected cells' shown texts as tab-separated lines (hidden columns left out); a
    // field holding a tab, a line break or a quote is quoted as spreadsheets read it.
    QString SelectionText() const;

    // ---- Events ------------------------------------------------------------------------------
    std::function<void(TGridModel& sender, int row, bool& canDelete)> BeforeDeleteRow;
    std::function<void(TGridModel& sender, int row, bool& canInsert)> BeforeInsertRow;
    std::function<void(TGridModel& sender, int row)> AfterDeleteRow;
    std::function<void(TGridModel& sender, int row)> AfterInsertRow;
    std::function<void(TGridModel& sender, bool& canEdit)> OnCanEdit;
    std::function<void(TGridModel& sender, int col, int row, QString& text)> OnDrawCellGetText;
    std::function<void(TGridModel& sender, int col, int row)> OnEdit;
    std::function<void(TGridModel& sender)> OnPopupClick;

    // ---- Qt model ----------------------------------------------------------------------------
    QModelIndex IndexOf(int col, int row) const;
    int GridRow(const QModelIndex& index) const { return index.row() + fixedRows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Sets a value (EditRole) without the editing events.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    // A column's width or visibility changed.
    void ColumnLayoutChanged(int col);
    // Anything else of a column that changes how it is drawn or edited.
    void ColumnAppearanceChanged(int col);
    void RowHeightChanged(int row);
    void OptionsChanged();

private:
    friend class TGridColumn;
    friend class TGridColumns;
    void ColumnChanged(int col, bool layout);
    void CellChanged(int col, int row);
    bool CheckCell(int col, int row) const;
    const TCellData* Cell(int col, int row) const;
    TCellData* Cell(int col, int row);
    void AfterEdit(int col, int row);
    void RemoveColumn(int index);

    TGridColumns columns_;
    QItemSelectionModel selection_;
    int rowCount_ = 5;
    int fixedRows_ = 1;
    int fixedCols_ = 0;
    int defaultColWidth_ = 64;
    int defaultRowHeight_ = 20;
    std::vector<int> rowHeights_;  // 0: the default
    TGridOptions options_ = kDefaultGridOptions;
    TAutoAppendType autoAppend_ = TAutoAppendType::aaNone;
    TAutoDeleteType autoDelete_ = TAutoDeleteType::adNone;
    TAutoInsertType autoInsert_ = TAutoInsertType::aiNone;
    TListSeekType listSeekType_ = TListSeekType::lsDefault;
    QFont font_;
    QColor color_;
    QColor fixedColor_;
    TDirection direction_ = TDirection::Right;
    int updates_ = 0;
    bool updatePending_ = false;
    bool appendSuspended_ = false;
    bool inEdit_ = false;
    mutable bool inDrawText_ = false;
};

}  // namespace korvant::controls
