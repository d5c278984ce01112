#include "controls/widgets/advanced_grid.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTimer>

#include "controls/widgets/colors.h"
#include "controls/widgets/qt_text.h"

namespace korvant::controls {

namespace {

const QColor kGridLineColor(0xc0, 0xc0, 0xc0);
const QColor kShadowColor(0x80, 0x80, 0x80);

// Text inside a cell: single lines 2 pixels in from the edges, the baseline moved down by the
// free height (cell height less the text height less 7), or half of it when centred; several
// lines word-wrapped 2 pixels inside every edge with the same offset.
void drawCellText(QPainter& painter, const QRect& cell, QString text, Qt::Alignment horizontal,
                  TVertAlignment vertical, bool multiLine) {
    if (text.isEmpty()) return;
    const QFontMetrics fm(painter.font());
    auto offset = [vertical](int free) {
        free = std::max(0, free);
        return vertical == TVertAlignment::vaBottom   ? free
               : vertical == TVertAlignment::vaCenter ? free / 2
                                                      : 0;
    };
    if (multiLine) {
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(u'\r', u'\n');
        const QRect inner = cell.adjusted(2, 2, -2, -2);
        const int flags = static_cast<int>(horizontal) | Qt::AlignTop | Qt::TextWordWrap;
        const QRect needed = fm.boundingRect(inner, flags, text);
        painter.drawText(inner.adjusted(0, offset(cell.height() - needed.height() - 7), 0, 0),
                         flags, text);
        return;
    }
    for (QChar& c : text)
        if (c == u'\n' || c == u'\r' || c == u'\t') c = u' ';
    const int width = fm.horizontalAdvance(text);
    int x = cell.left() + 2;
    if (horizontal & Qt::AlignRight)
        x = cell.right() - 2 - width + 1;
    else if (horizontal & Qt::AlignHCenter)
        x = cell.left() + (cell.width() - width) / 2;
    const int top = cell.top() + 2 + offset(cell.height() - fm.height() - 7);
    painter.drawText(QPoint(x, top + fm.ascent()), text);
}

// The raised face of fixed cells.
void drawFixedFace(QPainter& painter, const QRect& r, const QColor& face, bool vertLine,
                   bool horzLine) {
    painter.fillRect(r, face);
    painter.setPen(Qt::white);
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(kShadowColor);
    if (vertLine) painter.drawLine(r.topRight(), r.bottomRight());
    if (horzLine) painter.drawLine(r.bottomLeft(), r.bottomRight());
}

void drawDropDownButton(QPainter& painter, const QRect& r, bool pressed) {
    painter.fillRect(r, ButtonFaceColor());
    painter.setPen(pressed ? kShadowColor : QColor(Qt::white));
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(pressed ? QColor(Qt::white) : kShadowColor);
    painter.drawLine(r.topRight(), r.bottomRight());
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    const QPoint c = r.center() + (pressed ? QPoint(1, 1) : QPoint());
    const QPoint arrow[] = {c + QPoint(-3, -1), c + QPoint(3, -1), c + QPoint(0, 2)};
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawPolygon(arrow, 3);
    painter.setBrush(Qt::NoBrush);
}

// The title row: the title font and alignments on the fixed colour.
class TGridHeader : public QHeaderView {
public:
    explicit TGridHeader(TAdvancedGrid& grid) : QHeaderView(Qt::Horizontal, &grid), grid_(grid) {}

    QSize sizeHint() const override {
        const TGridModel& m = grid_.Model();
        return {QHeaderView::sizeHint().width(), m.FixedRows() > 0 ? m.RowHeight(0) : 0};
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logical) const override {
        const TGridModel& m = grid_.Model();
        if (logical < 0 || logical >= m.ColCount()) return;
        const TGridColumn& column = m.Columns()[logical];
        painter->save();
        painter->setClipRect(rect);
        drawFixedFace(*painter, rect.adjusted(0, 0, 0, 0), m.CellColor(logical, 0),
                      m.Options().testFlag(goFixedVertLine), m.Options().testFlag(goFixedHorzLine));
        painter->setFont(m.CellFont(logical, 0));
        painter->setPen(palette().color(QPalette::ButtonText));
        drawCellText(*painter, rect.adjusted(0, 0, -1, -1), m.ShownText(logical, 0),
                     column.TitleAlignment(), column.TitleVertAlignment(), column.TitleMultiLine());
        painter->restore();
    }

private:
    TAdvancedGrid& grid_;
};

}  // namespace

// Draws the data cells and makes their editors.
class TGridDelegate : public QStyledItemDelegate {
public:
    explicit TGridDelegate(TAdvancedGrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        TGridModel& m = grid_.Model();
        const int col = index.column(), row = m.GridRow(index);
        if (col < 0 || col >= m.ColCount()) return;
        const TGridColumn& column = m.Columns()[col];
        const TGridOptions options = m.Options();
        const bool fixed = col < m.FixedCols();
        const bool current = index == grid_.currentIndex();
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        const bool highlight =
            !fixed && selected &&
            (!current || options.testFlag(goDrawFocusSelected) || options.testFlag(goRowSelect));
        const QRect r = option.rect;
        painter->save();
        painter->setClipRect(r);
        if (fixed) {
            drawFixedFace(*painter, r, m.CellColor(col, row), options.testFlag(goFixedVertLine),
                          options.testFlag(goFixedHorzLine));
        } else {
            painter->fillRect(r, highlight
                                     ? option.palette.color(QPalette::Active, QPalette::Highlight)
                                     : m.CellColor(col, row));
            painter->setPen(kGridLineColor);
            if (options.testFlag(goVertLine)) painter->drawLine(r.topRight(), r.bottomRight());
            if (options.testFlag(goHorzLine)) painter->drawLine(r.bottomLeft(), r.bottomRight());
        }
        const QRect cell = r.adjusted(0, 0, -1, -1);
        if (!column.DefaultDrawing()) {
            if (grid_.OnDrawCell) grid_.OnDrawCell(grid_, col, row, *painter, cell);
            painter->restore();
            return;
        }
        painter->setFont(m.CellFont(col, row));
        painter->setPen(highlight
                            ? option.palette.color(QPalette::Active, QPalette::HighlightedText)
                            : option.palette.color(QPalette::Text));
        if (column.EditorKind() == TEditorKind::ekCheckBox && !fixed) {
            const QRect box = grid_.CheckRect(cell, column.Alignment());
            painter->fillRect(box, m.CellColor(col, row));
            painter->setPen(kShadowColor);
            painter->drawRect(box.adjusted(0, 0, -1, -1));
            if (TGridColumn::IsChecked(m.CellValue(col, row))) {
                QPen cross(Qt::black, 2);
                painter->setPen(cross);
                const QRect in = box.adjusted(3, 3, -4, -4);
                painter->drawLine(in.topLeft(), in.bottomRight());
                painter->drawLine(in.bottomLeft(), in.topRight());
            }
        } else {
            drawCellText(*painter, cell, m.ShownText(col, row), column.Alignment(),
                         column.VertAlignment(), column.MultiLine());
        }
        if (current && !fixed && (column.IsListKind() || column.IsPopupKind()) &&
            m.CanEditCurrent()) {
            QRect button = cell;
            button.setLeft(std::max(cell.left(), cell.right() - TAdvancedGrid::kButtonWidth + 1));
            drawDropDownButton(*painter, button, grid_.ButtonPressed() && column.IsPopupKind());
        }
        if (current && !fixed && !highlight && grid_.hasFocus() && !grid_.Editor()) {
            painter->setPen(QPen(option.palette.color(QPalette::Text), 1, Qt::DotLine));
            painter->drawRect(cell.adjusted(1, 1, -1, -1));
        }
        if (grid_.OnDrawCell) grid_.OnDrawCell(grid_, col, row, *painter, cell);
        painter->restore();
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        const int col = index.column();
        QWidget* editor = nullptr;
        if (grid_.Model().Columns()[col].MultiLine())
            editor = new TGridInplaceMemo(grid_, col, parent);
        else
            editor = new TGridInplaceEdit(grid_, col, parent);
        editor->setObjectName(QStringLiteral("GridInplaceEdit"));
        grid_.editor_ = editor;
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        const TGridModel& m = grid_.Model();
        const int col = index.column(), row = m.GridRow(index);
        editor->setFont(m.CellFont(col, row));
        QPalette p = editor->palette();
        p.setColor(QPalette::Base, m.CellColor(col, row));
        editor->setPalette(p);
        const QString shown = m.ShownText(col, row);
        if (auto* edit = qobject_cast<TGridInplaceEdit*>(editor)) {
            edit->SetFmtStr(ToCp1252(shown));
            edit->selectAll();
        } else if (auto* memo = qobject_cast<TGridInplaceMemo*>(editor)) {
            memo->setPlainText(shown);
            memo->selectAll();
        }
    }

    void setModelData(QWidget* editor, QAbstractItemModel*,
                      const QModelIndex& index) const override {
        TGridModel& m = grid_.Model();
        const int col = index.column(), row = m.GridRow(index);
        if (auto* edit = qobject_cast<TGridInplaceEdit*>(editor))
            m.StoreEditorText(col, row, FromCp1252(edit->GetFmtStr()));
        else if (auto* memo = qobject_cast<TGridInplaceMemo*>(editor))
            m.StoreEditorText(col, row, memo->toPlainText());
    }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override {
        QRect r = option.rect.adjusted(0, 0, -1, -1);
        const TGridColumn& column = grid_.Model().Columns()[index.column()];
        if (column.IsListKind() || column.IsPopupKind())
            r.setRight(std::max(r.left(), r.right() - TAdvancedGrid::kButtonWidth));
        editor->setGeometry(r);
    }

private:
    TAdvancedGrid& grid_;
};

// ---- Cell editors --------------------------------------------------------------------------

TGridInplaceEdit::TGridInplaceEdit(TAdvancedGrid& grid, int col, QWidget* parent)
    : TFastEdit(parent), grid_(grid), col_(col) {
    const TGridColumn& column = grid.Model().Columns()[col];
    const QString mask = column.EditMask();
    SetMal(mask.isEmpty() ? std::string("A") : ToCp1252(mask));
    Filter().SetMaxLen(9999);
    SetReadonly(column.IsPopupKind());
    alignment_ = column.Alignment();
    SetAlignment(alignment_);
    OnKeyPress = [this](TFastEdit&, QChar& key) { KeyPressed(key); };
}

void TGridInplaceEdit::focusInEvent(QFocusEvent* e) {
    TFastEdit::focusInEvent(e);
    setAlignment(alignment_ | Qt::AlignVCenter);
}

void TGridInplaceEdit::keyPressEvent(QKeyEvent* e) {
    TFastEdit::keyPressEvent(e);
    // Enter and Esc end the edit (the delegate sees them first); they must not reach the grid
    // and act again on the cell.
    switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape: e->accept(); break;
        default: break;
    }
}

void TGridInplaceEdit::KeyPressed(QChar& key) {
    const bool consumed = grid_.EditorKey(col_, FromCp1252(GetFmtStr()), key,
                                          [this](const QString& text, int start, int length) {
                                              SetFmtStr(ToCp1252(text));
                                              setSelection(start, length);
                                          });
    if (consumed) key = QChar();
}

TGridInplaceMemo::TGridInplaceMemo(TAdvancedGrid& grid, int col, QWidget* parent)
    : QPlainTextEdit(parent), grid_(grid), col_(col) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
}

void TGridInplaceMemo::keyPressEvent(QKeyEvent* e) {
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (enter && !e->modifiers().testFlag(Qt::ShiftModifier)) {
        grid_.CloseEditor(true);
        return;
    }
    if (enter) {
        insertPlainText(QStringLiteral("\n"));
        return;
    }
    QChar key;
    if (e->key() == Qt::Key_Backspace)
        key = QChar(8);
    else if (e->text().size() == 1 && e->text()[0].isPrint())
        key = e->text()[0];
    if (!key.isNull() && grid_.EditorKey(col_, toPlainText(), key,
                                         [this](const QString& text, int start, int length) {
                                             setPlainText(text);
                                             QTextCursor cursor = textCursor();
                                             cursor.setPosition(start);
                                             cursor.setPosition(start + length,
                                                                QTextCursor::KeepAnchor);
                                             setTextCursor(cursor);
                                         }))
        return;
    QPlainTextEdit::keyPressEvent(e);
}

// ---- The grid ------------------------------------------------------------------------------

TAdvancedGrid::TAdvancedGrid(QWidget* parent) : QTableView(parent), model_(new TGridModel(this)) {
    setHorizontalHeader(new TGridHeader(*this));
    setModel(model_);
    QItemSelectionModel* own = selectionModel();
    setSelectionModel(&model_->SelectionModel());
    if (own && own != &model_->SelectionModel()) own->deleteLater();
    setItemDelegate(new TGridDelegate(*this));
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setEditTriggers(DoubleClicked | AnyKeyPressed | EditKeyPressed);
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    model_->SetFont(font());

    connect(model_, &TGridModel::ColumnLayoutChanged, this, &TAdvancedGrid::ApplyColumnLayout);
    connect(model_, &TGridModel::ColumnAppearanceChanged, this, [this] {
        viewport()->update();
        horizontalHeader()->viewport()->update();
    });
    connect(model_, &TGridModel::RowHeightChanged, this, &TAdvancedGrid::ApplyRowHeight);
    connect(model_, &TGridModel::OptionsChanged, this, &TAdvancedGrid::ApplyOptions);
    connect(model_, &QAbstractItemModel::columnsInserted, this, [this] { ApplyColumnLayout(-1); });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        ApplyColumnLayout(-1);
        ApplyRowHeight(-1);
        ApplyOptions();
    });
    connect(model_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) {
                for (int r = first; r <= last; ++r) {
                    const int gridRow = r + model_->FixedRows();
                    if (model_->RowHeight(gridRow) != model_->DefaultRowHeight())
                        ApplyRowHeight(gridRow);
                }
            });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int section, int, int size) {
                if (applyingLayout_ || section < 0 || section >= model_->ColCount()) return;
                TGridColumn& column = model_->Columns()[section];
                if (column.Visible() && size > 0) column.SetWidth(size);
            });
    ApplyColumnLayout(-1);
    ApplyRowHeight(-1);
    ApplyOptions();
}

TAdvancedGrid::~TAdvancedGrid() {
    if (list_) list_->disconnect(this);
}

void TAdvancedGrid::ApplyColumnLayout(int col) {
    applyingLayout_ = true;
    const int first = col < 0 ? 0 : col;
    const int last = col < 0 ? model_->ColCount() - 1 : col;
    for (int c = first; c <= last && c < model_->ColCount(); ++c) {
        const TGridColumn& column = model_->Columns()[c];
        setColumnHidden(c, !column.Visible());
        if (column.Visible()) setColumnWidth(c, column.Width());
    }
    applyingLayout_ = false;
}

void TAdvancedGrid::ApplyRowHeight(int row) {
    if (row < 0) {
        verticalHeader()->setDefaultSectionSize(model_->DefaultRowHeight());
        for (int r = model_->FixedRows(); r < model_->RowCount(); ++r)
            if (model_->RowHeight(r) != model_->DefaultRowHeight())
                verticalHeader()->resizeSection(r - model_->FixedRows(), model_->RowHeight(r));
    } else if (row >= model_->FixedRows()) {
        verticalHeader()->resizeSection(row - model_->FixedRows(), model_->RowHeight(row));
        return;
    }
    horizontalHeader()->updateGeometry();
    updateGeometries();
    viewport()->update();
}

void TAdvancedGrid::ApplyOptions() {
    const TGridOptions o = model_->Options();
    setSelectionBehavior(o.testFlag(goRowSelect) ? SelectRows : SelectItems);
    setSelectionMode(o.testFlag(goRangeSelect) ? ContiguousSelection : SingleSelection);
    setTabKeyNavigation(o.testFlag(goTabs));
    horizontalHeader()->setSectionResizeMode(o.testFlag(goColSizing) ? QHeaderView::Interactive
                                                                     : QHeaderView::Fixed);
    horizontalHeader()->setVisible(model_->FixedRows() > 0);
    updateGeometries();
    viewport()->update();
}

QRect TAdvancedGrid::CellRect(int col, int row) const {
    const QModelIndex i = model_->IndexOf(col, row);
    if (!i.isValid() || isColumnHidden(col)) return {};
    return visualRect(i);
}

QRect TAdvancedGrid::CheckRect(const QRect& cell, Qt::Alignment alignment) const {
    const int side = std::max(6, std::min(13, cell.height() - 4));
    int x = cell.left() + 2;
    if (alignment & Qt::AlignRight)
        x = cell.right() - 2 - side + 1;
    else if (alignment & Qt::AlignHCenter)
        x = cell.left() + (cell.width() - side) / 2;
    return {x, cell.top() + (cell.height() - side) / 2, side, side};
}

void TAdvancedGrid::CopySelection() {
    QGuiApplication::clipboard()->setText(model_->SelectionText());
}

QWidget* TAdvancedGrid::Editor() const {
    return state() == EditingState ? editor_.data() : nullptr;
}

void TAdvancedGrid::CloseEditor(bool commit) {
    QWidget* editor = Editor();
    if (!editor) return;
    if (commit) commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    setFocus(Qt::OtherFocusReason);
}

bool TAdvancedGrid::ListOpen() const { return list_ && list_->isVisible(); }

void TAdvancedGrid::OpenList(QChar key) {
    const int col = model_->Col(), row = model_->Row();
    if (!model_->IsDataCell(col, row) || !model_->CanEditCurrent()) return;
    const TGridColumn& column = model_->Columns()[col];
    if (column.IsPopupKind()) {
        PressPopupButton();
        return;
    }
    if (!column.IsListKind()) return;
    QString current = model_->ShownText(col, row);
    if (auto* edit = qobject_cast<TGridInplaceEdit*>(Editor()))
        current = FromCp1252(edit->GetFmtStr());
    else if (auto* memo = qobject_cast<TGridInplaceMemo*>(Editor()))
        current = memo->toPlainText();
    CloseEditor(true);
    if (!list_) {
        list_ = new TPopupListbox(this);
        connect(list_, &TPopupListbox::Chosen, this, &TAdvancedGrid::ListChosen);
        connect(list_, &TPopupListbox::Closed, this, [this] { viewport()->update(); });
    }
    listCol_ = col;
    listRow_ = row;
    const QRect cell = CellRect(col, row);
    list_->Open(QRect(viewport()->mapToGlobal(cell.topLeft()), cell.size()), column.ListEntries(),
                current, column.Font(), column.Color(), column.DropDownCount());
    if (!key.isNull()) list_->TypeKey(key);
}

void TAdvancedGrid::ListChosen(const QString& text) {
    const int col = listCol_, row = listRow_;
    listCol_ = listRow_ = -1;
    setFocus(Qt::OtherFocusReason);
    if (model_->IsDataCell(col, row)) model_->StoreEditorText(col, row, text);
}

void TAdvancedGrid::PressPopupButton() {
    if (buttonPressed_) return;
    CloseEditor(true);
    buttonPressed_ = true;
    const QRect cell = CellRect(model_->Col(), model_->Row());
    viewport()->update(cell);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    pressTimer_ = MakeTickSource();
    pressTimer_->SetOnTick([this] {
        pressTimer_->Stop();
        model_->PopupClick();
        buttonPressed_ = false;
        viewport()->update();
    });
    pressTimer_->Start(kPopupPressMs);
}

bool TAdvancedGrid::EditorKey(int col, const QString& editorText, QChar key,
                              const std::function<void(const QString&, int, int)>& setText) {
    const TEditorKey r = model_->EditorKeyPress(col, editorText, key);
    switch (r.action) {
        case TEditorKeyAction::Filter: return false;
        case TEditorKeyAction::SetText: setText(r.text, r.selStart, r.selLength); return true;
        case TEditorKeyAction::OpenList:
            // The editor closes (it is deleted later, so its key handling can finish).
            OpenList(key);
            return true;
        case TEditorKeyAction::PressButton: PressPopupButton(); return true;
    }
    return false;
}

bool TAdvancedGrid::OnButton(const QPoint& pos) const {
    const int col = model_->Col(), row = model_->Row();
    if (!model_->IsDataCell(col, row)) return false;
    const TGridColumn& column = model_->Columns()[col];
    if (!column.IsListKind() && !column.IsPopupKind()) return false;
    const QRect cell = CellRect(col, row);
    return cell.isValid() && pos.x() > cell.right() - kButtonWidth && cell.contains(pos);
}

bool TAdvancedGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    const bool opening = trigger == DoubleClicked || trigger == AnyKeyPressed ||
                         trigger == EditKeyPressed || trigger == AllEditTriggers;
    if (!index.isValid() || !opening) return QTableView::edit(index, trigger, event);
    if (index != currentIndex()) setCurrentIndex(index);
    if (!model_->CanEditCurrent()) return false;
    const TGridColumn& column = model_->Columns()[index.column()];
    if (column.EditorKind() == TEditorKind::ekCheckBox) return false;
    if (trigger == DoubleClicked && (column.IsListKind() || column.IsPopupKind())) {
        OpenList();
        return true;
    }
    return QTableView::edit(index, trigger, event);
}

void TAdvancedGrid::keyPressEvent(QKeyEvent* e) {
    // Moving on from an open editor stores its text first, so the rows' rules see it.
    switch (e->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: CloseEditor(true); break;
        default: break;
    }
    if (e->matches(QKeySequence::Copy) ||
        (e->key() == Qt::Key_Insert && e->modifiers() == Qt::ControlModifier)) {
        CopySelection();
        e->accept();
        return;
    }
    switch (model_->KeyDown(e->key(), e->modifiers())) {
        case TGridKeyAction::Handled:
            e->accept();
            viewport()->update();
            return;
        case TGridKeyAction::OpenList:
            e->accept();
            OpenList();
            return;
        case TGridKeyAction::OpenEditor:
            e->accept();
            edit(currentIndex());
            return;
        case TGridKeyAction::NotHandled: break;
    }
    QTableView::keyPressEvent(e);
    model_->MoveToVisibleColumn();
}

void TAdvancedGrid::mousePressEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (e->button() == Qt::LeftButton && index.isValid() && index == currentIndex() &&
        OnButton(pos) && model_->CanEditCurrent()) {
        OpenList();
        e->accept();
        return;
    }
    QTableView::mousePressEvent(e);
    if (e->button() != Qt::LeftButton || !index.isValid() || index != currentIndex()) return;
    const TGridColumn& column = model_->Columns()[index.column()];
    if (column.EditorKind() == TEditorKind::ekCheckBox &&
        CheckRect(visualRect(index).adjusted(0, 0, -1, -1), column.Alignment()).contains(pos) &&
        model_->CanEditCurrent())
        model_->ToggleCheck(index.column(), model_->GridRow(index));
}

void TAdvancedGrid::mouseDoubleClickEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (e->button() == Qt::LeftButton && index.isValid() && index == currentIndex()) {
        const TGridColumn& column = model_->Columns()[index.column()];
        // The second click of a double click on a check box counts as a click.
        if (column.EditorKind() == TEditorKind::ekCheckBox) {
            if (CheckRect(visualRect(index).adjusted(0, 0, -1, -1), column.Alignment())
                    .contains(pos) &&
                model_->CanEditCurrent())
                model_->ToggleCheck(index.column(), model_->GridRow(index));
            e->accept();
            return;
        }
    }
    QTableView::mouseDoubleClickEvent(e);
}

void TAdvancedGrid::changeEvent(QEvent* e) {
    QTableView::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        model_->SetFont(font());
        horizontalHeader()->updateGeometry();
        updateGeometries();
    }
}

void TAdvancedGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (current.isValid() && model_->Options().testFlag(goAlwaysShowEditor) && model_->Editing())
        QTimer::singleShot(0, this, [this] {
            if (state() != EditingState && currentIndex().isValid()) edit(currentIndex());
        });
}

}  // namespace korvant::controls
