// TAdvancedGrid: the program's table control, a QTableView over its own TGridModel
// (grid_model.h holds the cells and every rule; this class draws and forwards). The title row
// is the horizontal header; the rows below are the data rows.
//
//     grid->SetColCount(3);
//     grid->Columns()[2].SetEditMask("T0");          // 1234567 shows as 1.234.567
//     grid->Columns()[1].SetVisible(false);          // no gap where it was
//     grid->SetRowCount(2);
//     grid->Model().SetCells(2, 1, "1234567");
//     grid->Model().OnEdit = [](TGridModel& g, int col, int row) { ... };
//
// Drawing: title cells use the title font and alignments; data cells the cell's font and
// colour (or the column's) and the column's alignments, text 2 pixels inside the cell; check
// boxes as a gray square with a black cross; the current cell of a list or popup column that
// may be edited gets a drop-down button. Ctrl+C (and Ctrl+Insert) copy the selection as
// tab-separated text.
#pragma once

#include <QPlainTextEdit>
#include <QPointer>
#include <QTableView>
#include <functional>
#include <memory>

#include "controls/widgets/clock.h"
#include "controls/widgets/fast_edit.h"
#include "controls/widgets/grid_list.h"
#include "controls/widgets/grid_model.h"

namespace korvant::controls {

class TAdvancedGrid;

// The cell editor of a column that is not MultiLine: an edit with the column's filter (its
// EditMask, at most 9999 characters), the cell's alignment, colour and font. Typed keys go
// through the grid's editor rules before the filter.
class TGridInplaceEdit : public TFastEdit {
    Q_OBJECT
public:
    TGridInplaceEdit(TAdvancedGrid& grid, int col, QWidget* parent);
    int Column() const { return col_; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void KeyPressed(QChar& key);

    TAdvancedGrid& grid_;
    int col_;
    Qt::Alignment alignment_;
};

// The cell editor of a MultiLine column: the shown text as it is, without a filter. Enter ends
// the edit; Shift+Enter breaks the line.
class TGridInplaceMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    TGridInplaceMemo(TAdvancedGrid& grid, int col, QWidget* parent);
    int Column() const { return col_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TAdvancedGrid& grid_;
    int col_;
};

class TAdvancedGrid : public QTableView {
    Q_OBJECT
    Q_PROPERTY(int ColCount READ ColCount WRITE SetColCount)
    Q_PROPERTY(int RowCount READ RowCount WRITE SetRowCount)
    Q_PROPERTY(int FixedCols READ FixedCols WRITE SetFixedCols)
    Q_PROPERTY(int FixedRows READ FixedRows WRITE SetFixedRows)
    Q_PROPERTY(int DefaultColWidth READ DefaultColWidth WRITE SetDefaultColWidth)
    Q_PROPERTY(int DefaultRowHeight READ DefaultRowHeight WRITE SetDefaultRowHeight)
    Q_PROPERTY(korvant::controls::grid::TGridOptions Options READ Options WRITE SetOptions)
    Q_PROPERTY(
        korvant::controls::grid::TAutoAppendType AutoAppend READ AutoAppend WRITE SetAutoAppend)
    Q_PROPERTY(
        korvant::controls::grid::TAutoDeleteType AutoDelete READ AutoDelete WRITE SetAutoDelete)
    Q_PROPERTY(
        korvant::controls::grid::TAutoInsertType AutoInsert READ AutoInsert WRITE SetAutoInsert)
    Q_PROPERTY(
        korvant::controls::grid::TListSeekType ListSeekType READ ListSeekType WRITE SetListSeekType)
    // The columns as TGridColumns::Save writes them (what a .ui file holds).
    Q_PROPERTY(QString Columns READ ColumnsText WRITE SetColumnsText)
public:
    // Width of the drop-down button on the current cell of a list or popup column.
    static constexpr int kButtonWidth = 16;
    // How long the popup button stays pressed before OnPopupClick runs.
    static constexpr int kPopupPressMs = 50;

    explicit TAdvancedGrid(QWidget* parent = nullptr);
    ~TAdvancedGrid() override;

    TGridModel& Model() { return *model_; }
    const TGridModel& Model() const { return *model_; }
    TGridColumns& Columns() { return model_->Columns(); }

    int ColCount() const { return model_->ColCount(); }
    void SetColCount(int count) { model_->SetColCount(count); }
    int RowCount() const { return model_->RowCount(); }
    void SetRowCount(int count) { model_->SetRowCount(count); }
    int FixedCols() const { return model_->FixedCols(); }
    void SetFixedCols(int count) { model_->SetFixedCols(count); }
    int FixedRows() const { return model_->FixedRows(); }
    void SetFixedRows(int count) { model_->SetFixedRows(count); }
    int DefaultColWidth() const { return model_->DefaultColWidth(); }
    void SetDefaultColWidth(int width) { model_->SetDefaultColWidth(width); }
    int DefaultRowHeight() const { return model_->DefaultRowHeight(); }
    void SetDefaultRowHeight(int height) { model_->SetDefaultRowHeight(height); }
    TGridOptions Options() const { return model_->Options(); }
    void SetOptions(TGridOptions options) { model_->SetOptions(options); }
    TAutoAppendType AutoAppend() const { return model_->AutoAppend(); }
    void SetAutoAppend(TAutoAppendType type) { model_->SetAutoAppend(type); }
    TAutoDeleteType AutoDelete() const { return model_->AutoDelete(); }
    void SetAutoDelete(TAutoDeleteType type) { model_->SetAutoDelete(type); }
    TAutoInsertType AutoInsert() const { return model_->AutoInsert(); }
    void SetAutoInsert(TAutoInsertType type) { model_->SetAutoInsert(type); }
    TListSeekType ListSeekType() const { return model_->ListSeekType(); }
    void SetListSeekType(TListSeekType type) { model_->SetListSeekType(type); }
    QString ColumnsText() const { return model_->Columns().Save(); }
    void SetColumnsText(const QString& text) { model_->Columns().Load(text); }

    // The cell's rectangle in the viewport (empty for hidden columns and the title row).
    QRect CellRect(int col, int row) const;
    // Copies the selection to the clipboard as tab-separated text.
    void CopySelection();

    // Opens the current cell's list (list columns) or presses its popup button (popup
    // columns), passing a typed character to the list's search.
    void OpenList(QChar key = {});
    TPopupListbox* List() const { return list_; }
    bool ListOpen() const;
    // Draws the current cell's button pressed and runs OnPopupClick kPopupPressMs later.
    void PressPopupButton();
    bool ButtonPressed() const { return buttonPressed_; }
    // The open cell editor, if any.
    QWidget* Editor() const;
    // Opens the editor of a cell (the grid's rules decide whether it may).
    using QTableView::edit;

    // Owner drawing after the grid's own (instead of it when a column's DefaultDrawing is off).
    std::function<void(TAdvancedGrid& sender, int col, int row, QPainter& painter,
                       const QRect& rect)>
        OnDrawCell;

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    friend class TGridInplaceEdit;
    friend class TGridInplaceMemo;
    friend class TGridDelegate;
    void ApplyColumnLayout(int col);
    void ApplyRowHeight(int row);
    void ApplyOptions();
    void ListChosen(const QString& text);
    // The editor's rules for a typed character; true when the key is consumed.
    bool EditorKey(int col, const QString& editorText, QChar key,
                   const std::function<void(const QString&, int, int)>& setText);
    bool OnButton(const QPoint& pos) const;
    QRect CheckRect(const QRect& cell, Qt::Alignment alignment) const;
    void CloseEditor(bool commit);

    TGridModel* model_;  // a child: alive while the view's own destructor runs
    QPointer<QWidget> editor_;
    QPointer<TPopupListbox> list_;
    int listCol_ = -1;
    int listRow_ = -1;
    bool buttonPressed_ = false;
    std::unique_ptr<TTickSource> pressTimer_;
    bool applyingLayout_ = false;
};

}  // namespace korvant::controls
