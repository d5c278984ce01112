/*
 * Holds the grid's cells, row heights, current cell and selection, and decides what keys and edits
 * do to them, without drawing anything. Grid rows count the title row while Qt's model rows are
 * the data rows alone, so a grid row is the model row plus fixedRows_; columns have the same
 * number in both. Cell records live in the columns, and a change of structure must keep their
 * length, rowHeights_ and rowCount_ equal by the time Qt's end call is made. User edits run from
 * KeyDown or StoreEditorText through SetCellValue and OnEdit to AfterEdit, which may add or delete
 * a row.
 */
#include "controls/widgets/grid_model.h"

#include <algorithm>

#include "controls/widgets/colors.h"
#include "controls/widgets/qt_text.h"

namespace korvant::controls {

namespace {

// Values that read the same count as unchanged, so that editing "5" over the number 5 is no
// edit.
bool sameValue(const QVariant& a, const QVariant& b) {
    const bool emptyA = IsEmptyValue(a), emptyB = IsEmptyValue(b);
    // An empty value equals any other empty one, so a text of blanks over a cell without a value
    // is no change either.
    if (emptyA || emptyB) return emptyA && emptyB;
    if (a.typeId() == b.typeId()) return a == b;
    return ValueToText(a) == ValueToText(b);
}

// Wraps a field in quotes when a tab, line break or quote in it would break the tab-separated
// text, doubling the quotes inside: a"b becomes "a""b". Other fields pass unchanged.
QString quoted(const QString& field) {
    if (!field.contains(u'\t') && !field.contains(u'\n') && !field.contains(u'\r') &&
        !field.contains(u'"'))
        return field;
    QString out = field;
    out.replace(QLatin1String("\""), QLatin1String("\"\""));
    return u'"' + out + u'"';
}

}  // namespace

TGridModel::TGridModel(QObject* parent)
    : QAbstractTableModel(parent),
      columns_(*this),
      selection_(this),
      color_(WindowColor()),
      fixedColor_(ButtonFaceColor()) {
    // A height of 0 stands for the default height, so the rows start without one of their own.
    rowHeights_.assign(static_cast<size_t>(rowCount_), 0);
    columns_.Resize(5, rowCount_);
}

TGridModel::~TGridModel() = default;

// ---- Structure -----------------------------------------------------------------------------

int TGridModel::ColCount() const { return columns_.Count(); }

// Columns come and go at the right end: going from 5 to 7 announces columns 5 to 6 as inserted,
// going back announces the same two as removed. A negative count is taken as 0.
void TGridModel::SetColCount(int count) {
    count = std::max(0, count);
    const int old = ColCount();
    if (count == old) return;
    if (count > old) {
        beginInsertColumns({}, old, count - 1);
        columns_.Resize(count, rowCount_);
        endInsertColumns();
    } else {
        beginRemoveColumns({}, count, old - 1);
        columns_.Resize(count, rowCount_);
        endRemoveColumns();
    }
}

void TGridModel::RemoveColumn(int index) {
    if (index < 0 || index >= ColCount()) return;
    beginRemoveColumns({}, index, index);
    // Erasing the column destroys its settings and cell records together. The columns behind it
    // move down one place, so Renumber has to bring their stored indexes into line before views
    // are told.
    columns_.items_.erase(columns_.items_.begin() + index);
    columns_.Renumber();
    endRemoveColumns();
}

void TGridModel::SetRowCount(int count) {
    // At least one data row must remain below the fixed rows; DeleteRow and SetCurrent rely on
    // this too.
    count = std::max(count, fixedRows_ + 1);
    if (count == rowCount_) return;
    const int oldData = DataRowCount();
    // Qt is told data rows, not grid rows. With one fixed row, going from 5 to 8 rows gives 4 and
    // 7 data rows, so model rows 4 to 6 are inserted.
    const int newData = count - fixedRows_;
    if (count > rowCount_)
        beginInsertRows({}, oldData, newData - 1);
    else
        beginRemoveRows({}, newData, oldData - 1);
    for (int c = 0; c < ColCount(); ++c) columns_[c].ResizeCells(count);
    rowHeights_.resize(static_cast<size_t>(count), 0);
    // Taken before rowCount_ is overwritten, so that the end call matches the begin call made
    // above.
    const bool grew = count > rowCount_;
    rowCount_ = count;
    if (grew)
        endInsertRows();
    else
        endRemoveRows();
}

void TGridModel::SetFixedRows(int count) {
    count = std::clamp(count, 0, 1);
    if (count == fixedRows_) return;
    // The cell records stay where they are, but grid row 0 turns from data into title or back,
    // which shifts the model row of each data row. A reset announces that; it also drops the
    // current cell and the selection.
    beginResetModel();
    fixedRows_ = count;
    // Turning the title row on in a grid of one row would leave no data row, so one is added.
    if (rowCount_ < fixedRows_ + 1) {
        rowCount_ = fixedRows_ + 1;
        for (int c = 0; c < ColCount(); ++c) columns_[c].ResizeCells(rowCount_);
        rowHeights_.resize(static_cast<size_t>(rowCount_), 0);
    }
    endResetModel();
    emit OptionsChanged();
}

void TGridModel::SetFixedCols(int count) {
    // There is no upper limit here: with as many fixed columns as columns, IsDataCell is false
    // everywhere and SetCurrent leaves the current cell alone.
    count = std::max(0, count);
    if (count == fixedCols_) return;
    beginResetModel();
    fixedCols_ = count;
    endResetModel();
    emit OptionsChanged();
}

bool TGridModel::IsDataCell(int col, int row) const {
    return col >= fixedCols_ && col < ColCount() && row >= fixedRows_ && row < rowCount_;
}

void TGridModel::SetDefaultColWidth(int width) {
    width = std::max(0, width);
    if (width == defaultColWidth_) return;
    const int old = defaultColWidth_;
    defaultColWidth_ = width;
    for (int c = 0; c < ColCount(); ++c) {
        TGridColumn& column = columns_[c];
        // Columns still at the old default follow the new one; the stored width is all that is
        // compared, so a column set to that same width by hand follows as well. A hidden column
        // changes without a signal and shows the new width once it is made visible.
        if (column.width_ == old) {
            column.width_ = width;
            if (column.visible_) emit ColumnLayoutChanged(c);
        }
    }
}

void TGridModel::SetDefaultRowHeight(int height) {
    height = std::max(1, height);
    if (height == defaultRowHeight_) return;
    defaultRowHeight_ = height;
    // Sent with -1 instead of a row, since all rows without a height of their own are affected.
    emit RowHeightChanged(-1);
}

int TGridModel::RowHeight(int row) const {
    if (row < 0 || row >= rowCount_) return defaultRowHeight_;
    const int h = rowHeights_[static_cast<size_t>(row)];
    return h > 0 ? h : defaultRowHeight_;
}

void TGridModel::SetRowHeight(int row, int height) {
    if (row < 0 || row >= rowCount_) return;
    // Raised to 1 at least, because a stored 0 would be read back as the default height.
    rowHeights_[static_cast<size_t>(row)] = std::max(1, height);
    emit RowHeightChanged(row);
}

void TGridModel::SetOptions(TGridOptions options) {
    if (options == options_) return;
    options_ = options;
    emit OptionsChanged();
}

void TGridModel::SetFont(const QFont& font) {
    font_ = font;
    emit ColumnAppearanceChanged(-1);
}

void TGridModel::SetColor(const QColor& color) {
    color_ = color;
    emit ColumnAppearanceChanged(-1);
}

void TGridModel::SetFixedColor(const QColor& color) {
    fixedColor_ = color;
    emit ColumnAppearanceChanged(-1);
}

// Columns report their changes here. A layout change may have hidden the current column, so the
// current cell is moved on if needed; any other change repaints the title and the column's data
// cells.
void TGridModel::ColumnChanged(int col, bool layout) {
    if (layout) {
        emit ColumnLayoutChanged(col);
        if (col == Col()) MoveToVisibleColumn();
        return;
    }
    emit ColumnAppearanceChanged(col);
    if (fixedRows_ > 0) emit headerDataChanged(Qt::Horizontal, col, col);
    // Within BeginUpdate and EndUpdate only the data notice is held back; the appearance and
    // header signals above have already gone out.
    if (updates_ > 0) {
        updatePending_ = true;
    } else if (DataRowCount() > 0) {
        emit dataChanged(index(0, col), index(DataRowCount() - 1, col));
    }
}

// ---- Cells ---------------------------------------------------------------------------------

bool TGridModel::CheckCell(int col, int row) const {
    // Takes title and fixed cells as well, unlike IsDataCell.
    return col >= 0 && col < ColCount() && row >= 0 && row < rowCount_;
}

const TCellData* TGridModel::Cell(int col, int row) const {
    if (!CheckCell(col, row)) return nullptr;
    return &columns_[col].cells_[static_cast<size_t>(row)];
}

// The pointer leads into the column's vector, so it must not be kept across anything that adds or
// removes rows or columns.
TCellData* TGridModel::Cell(int col, int row) {
    if (!CheckCell(col, row)) return nullptr;
    return &columns_[col].cells_[static_cast<size_t>(row)];
}

void TGridModel::CellChanged(int col, int row) {
    // In a batch the cell is not remembered, just the fact that something changed; EndUpdate then
    // reports the whole grid.
    if (updates_ > 0) {
        updatePending_ = true;
        return;
    }
    // The title row has no model index, so its changes go out as header changes.
    if (row < fixedRows_)
        emit headerDataChanged(Qt::Horizontal, col, col);
    else
        emit dataChanged(index(row - fixedRows_, col), index(row - fixedRows_, col));
}

QVariant TGridModel::CellValue(int col, int row) const {
    const TCellData* cell = Cell(col, row);
    return cell ? cell->value : QVariant();
}

// Stores the value as given: no filter, no OnEdit and no AfterEdit, and the change is reported
// even when the value is the same. Cells outside the grid are ignored.
void TGridModel::SetCellValue(int col, int row, const QVariant& value) {
    TCellData* cell = Cell(col, row);
    if (!cell) return;
    cell->value = value;
    CellChanged(col, row);
}

QString TGridModel::ShownText(int col, int row) const {
    const TCellData* cell = Cell(col, row);
    if (!cell) return {};
    if (row < fixedRows_ || col < fixedCols_) {
        QString text = ValueToText(cell->value);
        // A title cell without a text of its own falls back to the column's Title; a value in the
        // cell wins over it.
        if (text.isEmpty() && row == 0 && fixedRows_ > 0) text = columns_[col].Title();
        return text;
    }
    // The event replaces the column's own text completely: text starts out empty, so a handler
    // that sets nothing shows an empty cell. Fixed cells returned above and do not reach the
    // event.
    if (OnDrawCellGetText && !inDrawText_) {
        // The handler may ask for the cell's own text (it gets it without the event).
        QString text;
        inDrawText_ = true;
        try {
            OnDrawCellGetText(const_cast<TGridModel&>(*this), col, row, text);
        } catch (...) {
            // Without this reset a handler that throws once would leave the event switched off for
            // all later cells.
            inDrawText_ = false;
            throw;
        }
        inDrawText_ = false;
        return text;
    }
    return columns_[col].ShownTextOf(cell->value);
}

QColor TGridModel::CellColor(int col, int row) const {
    const TCellData* cell = Cell(col, row);
    if (!cell) return color_;
    // The cell's own colour comes first, then the fixed colour for title and fixed cells, then the
    // column's. The colorSet flag decides, not whether the stored colour is valid.
    if (cell->colorSet) return cell->color;
    if (row < fixedRows_ || col < fixedCols_) return fixedColor_;
    return columns_[col].Color();
}

bool TGridModel::HasCellColor(int col, int row) const {
    const TCellData* cell = Cell(col, row);
    return cell && cell->colorSet;
}

void TGridModel::SetCellColor(int col, int row, const QColor& color) {
    TCellData* cell = Cell(col, row);
    if (!cell) return;
    cell->color = color;
    cell->colorSet = true;
    CellChanged(col, row);
}

void TGridModel::ClearCellColor(int col, int row) {
    TCellData* cell = Cell(col, row);
    if (!cell) return;
    cell->colorSet = false;
    cell->color = QColor();
    CellChanged(col, row);
}

QFont TGridModel::CellFont(int col, int row) const {
    const TCellData* cell = Cell(col, row);
    if (!cell) return font_;
    if (cell->font) return *cell->font;
    // The title row alone uses the title font; cells in fixed columns below it take the column's
    // data font, although their colour is the fixed one.
    if (row < fixedRows_) return columns_[col].TitleFont();
    return columns_[col].Font();
}

bool TGridModel::HasCellFont(int col, int row) const {
    const TCellData* cell = Cell(col, row);
    return cell && cell->font.has_value();
}

void TGridModel::SetCellFont(int col, int row, const QFont& font) {
    TCellData* cell = Cell(col, row);
    if (!cell) return;
    cell->font = font;
    CellChanged(col, row);
}

void TGridModel::ClearCellFont(int col, int row) {
    TCellData* cell = Cell(col, row);
    if (!cell) return;
    cell->font.reset();
    CellChanged(col, row);
}

QObject* TGridModel::CellObject(int col, int row) const {
    const TCellData* cell = Cell(col, row);
    return cell ? cell->object : nullptr;
}

void TGridModel::SetCellObject(int col, int row, QObject* object) {
    TCellData* cell = Cell(col, row);
    // Setting the same object again must stop here, or it would be released and then stored again.
    // No change is reported, as the object is not part of what a cell shows.
    if (!cell || cell->object == object) return;
    columns_[col].ReleaseObject(*cell);
    cell->object = object;
}

bool TGridModel::IsRowEmpty(int row) const {
    // A row outside the grid counts as empty. Hidden and fixed columns are looked at too, so a row
    // that looks blank may still hold data; colours, fonts and objects do not count.
    if (row < 0 || row >= rowCount_) return true;
    for (int c = 0; c < ColCount(); ++c)
        if (!IsEmptyValue(columns_[c].cells_[static_cast<size_t>(row)].value)) return false;
    return true;
}

void TGridModel::ClearRow(int row) {
    if (row < 0 || row >= rowCount_) return;
    for (int c = 0; c < ColCount(); ++c) {
        TCellData& cell = columns_[c].cells_[static_cast<size_t>(row)];
        // The object must be released before the record is overwritten, since the pointer to it is
        // lost then. The fresh record also drops the cell's own colour and font.
        columns_[c].ReleaseObject(cell);
        cell = TCellData();
    }
    if (updates_ > 0) {
        updatePending_ = true;
    } else if (ColCount() > 0) {
        if (row < fixedRows_)
            emit headerDataChanged(Qt::Horizontal, 0, ColCount() - 1);
        else
            emit dataChanged(index(row - fixedRows_, 0), index(row - fixedRows_, ColCount() - 1));
    }
}

// Keeps the title row and one data row, which is emptied. The batch merges the repaint notices;
// the removal of the other rows is still announced at once, as Qt needs it in step with the data.
void TGridModel::Clear() {
    BeginUpdate();
    SetRowCount(fixedRows_ + 1);
    ClearRow(fixedRows_);
    EndUpdate();
}

void TGridModel::BeginUpdate() { ++updates_; }

void TGridModel::EndUpdate() {
    // Calls nest: the outermost EndUpdate reports, and only if something changed meanwhile. A call
    // without a matching BeginUpdate does nothing.
    if (updates_ == 0 || --updates_ > 0 || !updatePending_) return;
    updatePending_ = false;
    if (ColCount() == 0) return;
    if (fixedRows_ > 0) emit headerDataChanged(Qt::Horizontal, 0, ColCount() - 1);
    if (DataRowCount() > 0)
        emit dataChanged(index(0, 0), index(DataRowCount() - 1, ColCount() - 1));
}

// ---- Rows ----------------------------------------------------------------------------------

bool TGridModel::AppendRow() {
    bool may = true;
    // The handler gets the grid row the new row will have and can refuse it by clearing may. The
    // data row count is read after it, so rows it adds itself are taken into account.
    if (BeforeInsertRow) BeforeInsertRow(*this, rowCount_, may);
    if (!may) return false;
    const int data = DataRowCount();
    beginInsertRows({}, data, data);
    ++rowCount_;
    for (int c = 0; c < ColCount(); ++c) columns_[c].ResizeCells(rowCount_);
    rowHeights_.resize(static_cast<size_t>(rowCount_), 0);
    endInsertRows();
    if (AfterInsertRow) AfterInsertRow(*this, rowCount_ - 1);
    return true;
}

bool TGridModel::InsertRow(int row) {
    // A row past the end is appended, and a row inside the title area is moved to the first data
    // row.
    if (row >= rowCount_) return AppendRow();
    row = std::max(row, fixedRows_);
    bool may = true;
    if (BeforeInsertRow) BeforeInsertRow(*this, row, may);
    if (!may) return false;
    // With one fixed row, inserting at grid row 3 is model row 2. The cell vectors and rowHeights_
    // are indexed by grid row and so use row unshifted.
    beginInsertRows({}, row - fixedRows_, row - fixedRows_);
    for (int c = 0; c < ColCount(); ++c) {
        auto& cells = columns_[c].cells_;
        cells.insert(cells.begin() + row, TCellData());
    }
    rowHeights_.insert(rowHeights_.begin() + row, 0);
    ++rowCount_;
    endInsertRows();
    if (AfterInsertRow) AfterInsertRow(*this, row);
    return true;
}

bool TGridModel::DeleteRow(int row) {
    if (row < fixedRows_ || row >= rowCount_) return false;
    bool may = true;
    if (BeforeDeleteRow) BeforeDeleteRow(*this, row, may);
    // The handler may have removed rows itself, so the row is checked against the count once more.
    if (!may || row >= rowCount_) return false;
    // Both answers are taken before the deletion, which changes the row count they are based on.
    const bool only = DataRowCount() == 1;
    const bool last = row == rowCount_ - 1;
    if (only) {
        // The only data row is emptied instead of removed, which keeps the minimum of one data
        // row. AfterDeleteRow is still called and the result is still true.
        ClearRow(row);
    } else {
        beginRemoveRows({}, row - fixedRows_, row - fixedRows_);
        for (int c = 0; c < ColCount(); ++c) {
            TGridColumn& column = columns_[c];
            column.ReleaseObject(column.cells_[static_cast<size_t>(row)]);
            column.cells_.erase(column.cells_.begin() + row);
        }
        rowHeights_.erase(rowHeights_.begin() + row);
        --rowCount_;
        endRemoveRows();
    }
    if (AfterDeleteRow) AfterDeleteRow(*this, row);
    // With aaOnEdit the last row is the empty one kept for new data, so deleting it brings a new
    // one. DeleteRows suspends this between its steps.
    if (last && !only && autoAppend_ == TAutoAppendType::aaOnEdit && !appendSuspended_) AppendRow();
    return true;
}

void TGridModel::DeleteRows(std::vector<int> rows) {
    // Deleting from the bottom up keeps the remaining row numbers valid: for rows 2, 5, 5 the
    // order is 5, then 2. Duplicates must go, or the second 5 would delete the row that moved up
    // into its place.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::erase_if(rows, [this](int r) { return r < fixedRows_ || r >= rowCount_; });
    for (size_t i = 0; i < rows.size(); ++i) {
        // Appending is held back until the final deletion. When rows 7, 8 and 9 end the grid, 9
        // and 8 go without a replacement, and deleting 7, by then the last row, adds a single
        // empty one.
        appendSuspended_ = i + 1 < rows.size();
        DeleteRow(rows[i]);
    }
    appendSuspended_ = false;
}

void TGridModel::DeleteRows(int top, int bottom) {
    std::vector<int> rows;
    // The range is cut to the data rows; a top below the bottom gives no rows and deletes nothing.
    for (int r = std::max(top, fixedRows_); r <= std::min(bottom, rowCount_ - 1); ++r)
        rows.push_back(r);
    DeleteRows(std::move(rows));
}

// ---- Current cell and selection ------------------------------------------------------------

QModelIndex TGridModel::IndexOf(int col, int row) const {
    // Title and fixed cells give an invalid index, which is why they can be neither current nor
    // selected through this class.
    if (!IsDataCell(col, row)) return {};
    return index(row - fixedRows_, col);
}

int TGridModel::Col() const {
    const QModelIndex current = selection_.currentIndex();
    return current.isValid() ? current.column() : -1;
}

int TGridModel::Row() const {
    const QModelIndex current = selection_.currentIndex();
    return current.isValid() ? current.row() + fixedRows_ : -1;
}

void TGridModel::SetCurrent(int col, int row) {
    if (ColCount() == 0) return;
    // Positions outside the grid are pulled to the nearest data cell rather than refused, so
    // callers may pass a row or column that has just vanished.
    row = std::clamp(row, fixedRows_, rowCount_ - 1);
    col = std::clamp(col, 0, ColCount() - 1);
    // A fixed column is never current.
    col = std::max(col, fixedCols_);
    if (col >= ColCount()) return;
    const QItemSelectionModel::SelectionFlags flags =
        QItemSelectionModel::ClearAndSelect |
        (options_.testFlag(goRowSelect) ? QItemSelectionModel::Rows
                                        : QItemSelectionModel::NoUpdate);
    selection_.setCurrentIndex(IndexOf(col, row), flags);
    // The column asked for may be hidden; the current cell then moves on to one that is shown.
    MoveToVisibleColumn();
}

void TGridModel::MoveToVisibleColumn() {
    const int col = Col();
    const int row = Row();
    if (col < 0) return;
    auto usable = [this](int c) { return c >= fixedCols_ && columns_[c].Visible(); };
    if (usable(col)) return;
    // The search first follows the last direction key, then turns round. With column 3 hidden and
    // the direction right it tries 4, 5 and on to the end, then 2, 1 and down to the fixed
    // columns, which are not usable.
    const int step = direction_ == TDirection::Right ? 1 : -1;
    int found = -1;
    for (int c = col + step; c >= 0 && c < ColCount(); c += step)
        if (usable(c)) {
            found = c;
            break;
        }
    if (found < 0)
        for (int c = col - step; c >= 0 && c < ColCount(); c -= step)
            if (usable(c)) {
                found = c;
                break;
            }
    if (found < 0) {
        selection_.clear();  // clears the current cell as well
        return;
    }
    const QItemSelectionModel::SelectionFlags flags =
        QItemSelectionModel::ClearAndSelect |
        (options_.testFlag(goRowSelect) ? QItemSelectionModel::Rows
                                        : QItemSelectionModel::NoUpdate);
    selection_.setCurrentIndex(IndexOf(found, row), flags);
}

QRect TGridModel::Selection() const {
    QRect box;
    for (const QItemSelectionRange& range : selection_.selection()) {
        // Qt's ranges are in model rows, so fixedRows_ is added to both corners. The result is one
        // box around all ranges: selected cells (1,2) and (3,4) give columns 1 to 3 and rows 2 to
        // 4, including cells that are not selected.
        const QRect r(QPoint(range.left(), range.top() + fixedRows_),
                      QPoint(range.right(), range.bottom() + fixedRows_));
        box = box.isNull() ? r : box.united(r);
    }
    // Without a selection the current cell stands in as a box of one cell.
    if (box.isNull() && Col() >= 0) box = QRect(Col(), Row(), 1, 1);
    return box;
}

bool TGridModel::IsCellSelected(int col, int row) const {
    const QModelIndex i = IndexOf(col, row);
    return i.isValid() && selection_.isSelected(i);
}

std::vector<int> TGridModel::WholeSelectedRows() const {
    std::vector<int> visible;
    for (int c = fixedCols_; c < ColCount(); ++c)
        if (columns_[c].Visible()) visible.push_back(c);
    std::vector<int> rows;
    // SelectedRows falls back to the current row when nothing is selected; this check keeps that
    // row from passing as a selected one.
    if (visible.empty() || !selection_.hasSelection()) return rows;
    for (int r : SelectedRows()) {
        // Hidden and fixed columns are left out of the test, since the user cannot select their
        // cells.
        if (std::all_of(visible.begin(), visible.end(),
                        [&](int c) { return IsCellSelected(c, r); }))
            rows.push_back(r);
    }
    return rows;
}

std::vector<int> TGridModel::SelectedRows() const {
    std::vector<int> rows;
    for (const QItemSelectionRange& range : selection_.selection())
        for (int r = range.top(); r <= range.bottom(); ++r) rows.push_back(r + fixedRows_);
    std::sort(rows.begin(), rows.end());
    // Ranges side by side cover the same rows, so each row is reduced to one entry.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.empty() && Row() >= 0) rows.push_back(Row());
    return rows;
}

// ---- Keys and editing ----------------------------------------------------------------------

bool TGridModel::CanEditCurrent() const {
    if (!Editing()) return false;
    const int col = Col(), row = Row();
    if (!IsDataCell(col, row)) return false;
    const TGridColumn& column = columns_[col];
    if (!column.Visible() || column.ReadOnly()) return false;
    bool may = true;
    // The handler is asked last, once the grid, the cell and the column allow editing; it can
    // refuse but not overrule them.
    if (OnCanEdit) OnCanEdit(const_cast<TGridModel&>(*this), may);
    return may;
}

TGridKeyAction TGridModel::KeyDown(int key, Qt::KeyboardModifiers modifiers) {
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    switch (key) {
        case Qt::Key_Tab:
            // The direction is noted even when editing is off, because MoveToVisibleColumn needs
            // it. The key itself stays unhandled so that the view still makes the move.
            direction_ = shift ? TDirection::Left : TDirection::Right;
            return TGridKeyAction::NotHandled;
        case Qt::Key_Backtab:
        case Qt::Key_Left:
        case Qt::Key_Home: direction_ = TDirection::Left; return TGridKeyAction::NotHandled;
        case Qt::Key_Right:
        case Qt::Key_End: direction_ = TDirection::Right; return TGridKeyAction::NotHandled;
        default: break;
    }
    if (!Editing()) return TGridKeyAction::NotHandled;
    const int col = Col(), row = Row();
    const bool onCell = IsDataCell(col, row);
    const bool plain = !shift && !ctrl && !alt;
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!plain || !onCell || !CanEditCurrent()) return TGridKeyAction::NotHandled;
            if (columns_[col].IsListKind() || columns_[col].IsPopupKind())
                return TGridKeyAction::OpenList;
            if (columns_[col].EditorKind() == TEditorKind::ekCheckBox)
                return TGridKeyAction::NotHandled;
            return TGridKeyAction::OpenEditor;
        case Qt::Key_F2:
            // F2 opens the text editor even in list and popup columns, where Enter opens the list.
            // The check box test comes before CanEditCurrent, so OnCanEdit is not called for those
            // columns.
            if (!plain || !onCell || columns_[col].EditorKind() == TEditorKind::ekCheckBox ||
                !CanEditCurrent())
                return TGridKeyAction::NotHandled;
            return TGridKeyAction::OpenEditor;
        case Qt::Key_Delete:
            if (plain) {
                // Fully selected rows are deleted as rows; otherwise just the current cell is
                // emptied, and only if it holds something, so that an empty cell raises no OnEdit.
                // The key counts as handled either way.
                std::vector<int> rows = WholeSelectedRows();
                if (!rows.empty()) {
                    DeleteRows(std::move(rows));
                    return TGridKeyAction::Handled;
                }
                if (onCell && CanEditCurrent() && !IsEmptyValue(CellValue(col, row))) {
                    SetCellValue(col, row, QVariant());
                    if (OnEdit) OnEdit(*this, col, row);
                    AfterEdit(col, row);
                }
                return TGridKeyAction::Handled;
            }
            if (ctrl && !alt && !shift && autoDelete_ == TAutoDeleteType::adOnDeleteKey) {
                // Ctrl+Delete takes each row the selection touches, not just fully selected ones,
                // and the current row when nothing is selected.
                DeleteRows(SelectedRows());
                return TGridKeyAction::Handled;
            }
            return TGridKeyAction::NotHandled;
        case Qt::Key_Insert:
            if (plain && autoInsert_ == TAutoInsertType::aiOnInsertKey && onCell) {
                // The insertion pushes the current row down by one, so the current cell is set
                // back onto the new empty row.
                if (InsertRow(row)) SetCurrent(col, row);
                return TGridKeyAction::Handled;
            }
            return TGridKeyAction::NotHandled;
        case Qt::Key_Space:
            if (!ctrl && !alt && onCell && columns_[col].EditorKind() == TEditorKind::ekCheckBox) {
                if (CanEditCurrent()) ToggleCheck(col, row);
                // The key is handled even when editing is refused, so the space does not go on to
                // the view.
                return TGridKeyAction::Handled;
            }
            return TGridKeyAction::NotHandled;
        case Qt::Key_Down:
            // A new row comes only from a last row that holds something, so holding the key down
            // does not pile up empty rows.
            if (plain && onCell && autoAppend_ == TAutoAppendType::aaOnDownKey &&
                row == rowCount_ - 1 && !IsRowEmpty(row)) {
                if (AppendRow()) SetCurrent(col, rowCount_ - 1);
                return TGridKeyAction::Handled;
            }
            return TGridKeyAction::NotHandled;
        default: return TGridKeyAction::NotHandled;
    }
}

std::optional<QString> TGridModel::Seek(int col, const QString& editorText, QChar key) const {
    if (col < 0 || col >= ColCount()) return std::nullopt;
    const TGridColumn& column = columns_[col];
    // In a multi-line column a proposal is made for an empty editor only, as it would replace the
    // text already there.
    if (column.MultiLine() && !editorText.isEmpty()) return std::nullopt;
    const QStringList entries = column.ListEntries();
    const QString typed(key);
    auto begins = [&typed](const QString& entry) {
        return entry.startsWith(typed, Qt::CaseInsensitive);
    };
    if (listSeekType_ == TListSeekType::lsDefault) {
        const auto n = std::count_if(entries.begin(), entries.end(), begins);
        // With lsDefault the character must point to exactly one entry; two entries with the same
        // first letter give nothing.
        if (n != 1) return std::nullopt;
        return *std::find_if(entries.begin(), entries.end(), begins);
    }
    // Step through: from the entry after the current text to the end, then from the start.
    qsizetype current = -1;
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (entries[i].compare(editorText, Qt::CaseInsensitive) == 0) {
            current = i;
            break;
        }
    for (qsizetype k = 1; k <= entries.size(); ++k) {
        // For entries Bil, Buss, Hus with "Bil" in the editor, "b" gives (0 + 1) % 3 = 1, "Buss";
        // pressed again it passes Hus and wraps to 0, "Bil". Without a match current is -1 and the
        // search starts at entry 0. The current entry is tried last, and an empty list never
        // reaches the division.
        const qsizetype i = (current + k) % entries.size();
        if (begins(entries[i])) return entries[i];
    }
    return std::nullopt;
}

// Decides what a typed character does in an open editor without changing anything itself; the
// caller carries out the action. A result left as it was created means no special action was
// chosen.
TEditorKey TGridModel::EditorKeyPress(int col, const QString& editorText, QChar key) const {
    TEditorKey result;
    if (col < 0 || col >= ColCount()) return result;
    const TEditorKind kind = columns_[col].EditorKind();
    if (key.unicode() == 8) {
        // Backspace in these kinds sets the text to the result's initial one instead of removing a
        // single character.
        if (kind != TEditorKind::ekPlain && kind != TEditorKind::ekAutoList)
            result.action = TEditorKeyAction::SetText;
        return result;
    }
    // Control characters and DEL are no typed text and must not start a search.
    if (key.unicode() < 32 || key.unicode() == 127) return result;
    switch (kind) {
        case TEditorKind::ekPlain:
        case TEditorKind::ekCheckBox: break;
        case TEditorKind::ekPopup:
        case TEditorKind::ekMappedPopup: result.action = TEditorKeyAction::PressButton; break;
        case TEditorKind::ekDropDownList:
            // An entry equal to the text already shown would change nothing, so the list is opened
            // instead, as it is when no entry is found.
            if (auto found = Seek(col, editorText, key); found && *found != editorText) {
                result.action = TEditorKeyAction::SetText;
                result.text = *found;
                result.selStart = static_cast<int>(found->size());
            } else {
                result.action = TEditorKeyAction::OpenList;
            }
            break;
        case TEditorKind::ekMappedDropDownList: result.action = TEditorKeyAction::OpenList; break;
        case TEditorKind::ekAutoList:
            if (!editorText.isEmpty()) break;
            // An entry of one character is already complete once typed, so there is nothing to
            // propose. For "Oslo" after "o" the selection starts at 1 and is 4 - 1 = 3 characters
            // long.
            if (auto found = Seek(col, editorText, key); found && found->size() >= 2) {
                // Typing on replaces the proposal after its first character.
                result.action = TEditorKeyAction::SetText;
                result.text = *found;
                result.selStart = 1;
                result.selLength = static_cast<int>(found->size()) - 1;
            }
            break;
    }
    return result;
}

// Turns the editor's text into a value of the column's kind and stores it. Returns true only when
// the cell changed; false means a fixed or missing cell, an unknown list entry or a value that
// reads the same. An empty text gives an empty value except in a check box column.
bool TGridModel::StoreEditorText(int col, int row, const QString& text) {
    if (!IsDataCell(col, row)) return false;
    const TGridColumn& column = columns_[col];
    QVariant value;
    if (column.IsMapped()) {
        if (!text.trimmed().isEmpty()) {
            const std::optional<QString> key = column.MappedKey(text);
            if (!key) return false;  // not an entry of the list: the value stays
            // The key is stored, not the text shown: with the line "1=Oslo" the text "Oslo" stores
            // "1".
            value = *key;
        }
    } else if (column.ValueKind() == TColumnValueKind::vkCheckBox) {
        value = TGridColumn::IsChecked(text);
    } else if (column.ValueKind() == TColumnValueKind::vkDateTime) {
        if (!text.trimmed().isEmpty()) {
            const std::optional<QDateTime> parsed = ParseDateTimeByMask(text, column.EditMask());
            // A text that is not a valid date is kept as a string, so the user's input is not
            // lost.
            value = parsed ? QVariant(*parsed) : QVariant(text);
        }
    } else if (!text.isEmpty()) {
        if (column.MultiLine() || column.Filter().Mask().empty()) {
            value = text;
        } else {
            try {
                // The filter works on Cp1252 text, hence the conversion both ways. If it throws,
                // the text is stored as typed.
                value = FromCp1252(column.Filter().UnformatText(ToCp1252(text)));
            } catch (const std::exception&) {
                value = text;
            }
        }
    }
    // An unchanged value ends here, with no OnEdit and no row added or deleted by AfterEdit.
    if (sameValue(CellValue(col, row), value)) return false;
    SetCellValue(col, row, value);
    // OnEdit comes before AfterEdit, so the handler still finds the edited row at the number it is
    // given.
    if (OnEdit) OnEdit(*this, col, row);
    AfterEdit(col, row);
    return true;
}

// Does not ask whether editing is allowed; KeyDown calls CanEditCurrent first, and other callers
// need to do the same.
void TGridModel::ToggleCheck(int col, int row) {
    if (!IsDataCell(col, row)) return;
    SetCellValue(col, row, !TGridColumn::IsChecked(CellValue(col, row)));
    if (OnEdit) OnEdit(*this, col, row);
    AfterEdit(col, row);
}

void TGridModel::AfterEdit(int col, int row) {
    Q_UNUSED(col);
    // Adding or deleting a row calls handlers that may edit cells and come back here; inEdit_
    // stops that from repeating itself. The row is checked again because an OnEdit handler may
    // have deleted rows.
    if (inEdit_ || row < fixedRows_ || row >= rowCount_) return;
    inEdit_ = true;
    // aaOnEdit keeps an empty row under the data; adOnEdit removes a row emptied by an edit.
    if (autoAppend_ == TAutoAppendType::aaOnEdit && row == rowCount_ - 1 && !IsRowEmpty(row))
        AppendRow();
    else if (autoDelete_ == TAutoDeleteType::adOnEdit && IsRowEmpty(row) && row != rowCount_ - 1 &&
             DataRowCount() > 1)
        DeleteRow(row);
    inEdit_ = false;
}

void TGridModel::PopupClick() {
    if (OnPopupClick) OnPopupClick(*this);
}

QString TGridModel::SelectionText() const {
    const QRect box = Selection();
    if (!box.isValid()) return {};
    // When nothing is selected the box is the current cell, which must be copied although
    // IsCellSelected is false for it.
    const bool any = selection_.hasSelection();
    QStringList lines;
    for (int r = box.top(); r <= box.bottom(); ++r) {
        QStringList fields;
        for (int c = box.left(); c <= box.right(); ++c) {
            if (!columns_[c].Visible()) continue;
            // Cells in the box that are not selected become empty fields, so the others keep their
            // column when pasted. Hidden columns get no field at all.
            fields.push_back(!any || IsCellSelected(c, r) ? quoted(ShownText(c, r)) : QString());
        }
        lines.push_back(fields.join(u'\t'));
    }
    return lines.join(u'\n');
}

// ---- Qt model ------------------------------------------------------------------------------

int TGridModel::rowCount(const QModelIndex& parent) const {
    // A table's cells have no children, so a valid parent has no rows; the title row is not
    // counted but served by headerData.
    return parent.isValid() ? 0 : DataRowCount();
}

int TGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColCount();
}

QVariant TGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int col = index.column(), row = GridRow(index);
    switch (role) {
        // The display role gives the text after event, list and filter; the edit role gives the
        // stored value itself.
        case Qt::DisplayRole: return ShownText(col, row);
        case Qt::EditRole: return CellValue(col, row);
        case Qt::FontRole: return CellFont(col, row);
        case Qt::BackgroundRole: return CellColor(col, row);
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(columns_[col].Alignment() | Qt::AlignVCenter);
        default: return {};
    }
}

QVariant TGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColCount() || fixedRows_ == 0)
        return {};
    switch (role) {
        // Grid row 0 is the title row, so titles use the same text and font rules as the other
        // cells.
        case Qt::DisplayRole: return ShownText(section, 0);
        case Qt::FontRole: return CellFont(section, 0);
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(columns_[section].TitleAlignment() | Qt::AlignVCenter);
        default: return {};
    }
}

Qt::ItemFlags TGridModel::flags(const QModelIndex& index) const {
    // Cells in fixed columns get no flags at all, which keeps views from selecting them.
    if (!index.isValid() || index.column() < fixedCols_) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const TGridColumn& column = columns_[index.column()];
    // OnCanEdit is not asked here; a cell marked editable can still be refused by CanEditCurrent.
    if (Editing() && !column.ReadOnly()) f |= Qt::ItemIsEditable;
    return f;
}

bool TGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole) return false;
    // Writes the value directly, without the conversion, OnEdit and AfterEdit that StoreEditorText
    // brings.
    SetCellValue(index.column(), GridRow(index), value);
    return true;
}

}  // namespace korvant::controls
