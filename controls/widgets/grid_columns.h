// The grid's columns: each column owns its settings, its filter and one cell record per grid
// row, so that a column's cells move and vanish with it. TGridColumns is the collection,
// always as long as the grid's ColCount. Everything here works without a view.
//
// Cell values are QVariants: empty (invalid), a number (double or an integer type), a
// date-time (QDateTime or QDate), a Boolean or a string.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

#include "controls/filters.h"
#include "controls/widgets/grid_types.h"

class QObject;

namespace korvant::controls {

class TGridModel;
class TGridColumns;

// One cell: its value, its own background colour, its own font and an attached object.
struct TCellData {
    QVariant value;
    QColor color;
    bool colorSet = false;
    std::optional<QFont> font;  // none: the column's
    QObject* object = nullptr;
};

// Whether a value counts as empty (no value, or a text of blanks only).
bool IsEmptyValue(const QVariant& value);

// A value as plain text: numbers with the decimal comma (%.15g), Booleans "Ja"/"Nei",
// dates "DD.MM.YYYY" (with " hh:mm:ss" when there is a time of day), strings as they are;
// a value that cannot be converted (a date outside the years 1-9999, an infinite number) gives
// the empty text.
QString ValueToText(const QVariant& value);

// A date-time written with a mask's letters: D day, M month (minutes right after h), Y year,
// h hour, n or m minute, s second, each zero-padded to its run's length (a run of two Y gives
// the year's last two digits); other characters are copied. Letters are read without regard to case. An invalid date-time, or one outside the
// years 1-9999, gives the empty text.
QString FormatDateTimeByMask(const QDateTime& value, const QString& mask);
// The reverse: the digits of the text read field by field as the mask lays them out (two-
// digit years through the usual window). Empty when the text is not a valid date-time.
std::optional<QDateTime> ParseDateTimeByMask(const QString& text, const QString& mask);

class TGridColumn {
public:
    TGridColumn(TGridColumns& owner, int index);
    ~TGridColumn();
    TGridColumn(const TGridColumn&) = delete;
    TGridColumn& operator=(const TGridColumn&) = delete;

    int Index() const { return index_; }
    TGridColumns& Collection() const { return owner_; }

    const QString& Title() const { return title_; }
    void SetTitle(const QString& title);
    // The grid's font unless the column has its own.
    QFont TitleFont() const;
    void SetTitleFont(const QFont& font);
    bool HasTitleFont() const { return titleFont_.has_value(); }
    Qt::Alignment TitleAlignment() const { return titleAlignment_; }
    void SetTitleAlignment(Qt::Alignment alignment);
    TVertAlignment TitleVertAlignment() const { return titleVertAlignment_; }
    void SetTitleVertAlignment(TVertAlignment alignment);
    bool TitleMultiLine() const { return titleMultiLine_; }
    void SetTitleMultiLine(bool on);

    // Horizontal alignment of the data cells (left, right or centred).
    Qt::Alignment Alignment() const { return alignment_; }
    void SetAlignment(Qt::Alignment alignment);
    TVertAlignment VertAlignment() const { return vertAlignment_; }
    void SetVertAlignment(TVertAlignment alignment);
    bool MultiLine() const { return multiLine_; }
    void SetMultiLine(bool on);
    QFont Font() const;
    void SetFont(const QFont& font);
    bool HasFont() const { return font_.has_value(); }
    // The grid's colour unless the column has its own.
    QColor Color() const;
    void SetColor(const QColor& color);
    bool HasColor() const { return color_.has_value(); }

    // -1 while the column is hidden; the stored width comes back when it is shown.
    int Width() const { return visible_ ? width_ : -1; }
    // A width of -1 hides the column, any other shows it with that width.
    void SetWidth(int width);
    bool Visible() const { return visible_; }
    void SetVisible(bool on);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool on);
    TButtonStyle ButtonStyle() const { return buttonStyle_; }
    void SetButtonStyle(TButtonStyle style);
    // For the mapped styles each line is "key=shown text".
    const QStringList& PickList() const { return pickList_; }
    void SetPickList(const QStringList& lines);
    int DropDownCount() const { return dropDownCount_; }
    void SetDropDownCount(int count);
    const QString& EditMask() const { return editMask_; }
    void SetEditMask(const QString& mask);
    const QString& Name() const { return name_; }
    void SetName(const QString& name);
    // Cell objects are deleted with their cells (row deleted, replaced, grid destroyed).
    bool OwnCellObjects() const { return ownCellObjects_; }
    void SetOwnCellObjects(bool on) { ownCellObjects_ = on; }
    // Off: the grid fills the cell's background and leaves the rest to OnDrawCell.
    bool DefaultDrawing() const { return defaultDrawing_; }
    void SetDefaultDrawing(bool on);

    TEditorKind EditorKind() const { return editorKind_; }
    TColumnValueKind ValueKind() const { return valueKind_; }
    bool IsListKind() const;   // auto, drop-down and mapped drop-down lists
    bool IsPopupKind() const;  // popup and mapped popup
    bool IsMapped() const;
    // The column's filter, its mask the EditMask.
    const TTextFilter& Filter() const { return filter_; }

    // What the list shows: the shown texts of a mapped list, else the lines as they are.
    QStringList ListEntries() const;
    // Mapped lists: the shown text of a key and the key of a shown text (without regard to
    // case); nothing when no line matches.
    std::optional<QString> MappedText(const QString& key) const;
    std::optional<QString> MappedKey(const QString& text) const;

    // The shown text of a value in this column (no event): a mapped list shows the entry of
    // the key; otherwise the value's text passes through the filter. Never throws.
    QString ShownTextOf(const QVariant& value) const;
    // The text of a value before the filter (a check box "X" or nothing, a date-time through
    // the mask in a date-time column).
    QString ValueText(const QVariant& value) const;
    // A cell's value as "X", "x" or a true reading: the check mark is drawn.
    static bool IsChecked(const QVariant& value);

    // The cell records, one per grid row.
    std::vector<TCellData>& Cells() { return cells_; }
    const std::vector<TCellData>& Cells() const { return cells_; }

private:
    friend class TGridColumns;
    friend class TGridModel;
    void Changed(bool layout);
    void Derive();
    void ReleaseObject(TCellData& cell);
    void ResizeCells(int rows);

    TGridColumns& owner_;
    int index_;
    QString title_;
    std::optional<QFont> titleFont_;
    Qt::Alignment titleAlignment_ = Qt::AlignLeft;
    TVertAlignment titleVertAlignment_ = TVertAlignment::vaTop;
    bool titleMultiLine_ = false;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    TVertAlignment vertAlignment_ = TVertAlignment::vaTop;
    bool multiLine_ = false;
    std::optional<QFont> font_;
    std::optional<QColor> color_;
    int width_;
    bool visible_ = true;
    bool readOnly_ = false;
    TButtonStyle buttonStyle_ = TButtonStyle::bsAuto;
    QStringList pickList_;
    int dropDownCount_ = 8;
    QString editMask_;
    QString name_;
    bool ownCellObjects_ = false;
    bool defaultDrawing_ = true;

    TEditorKind editorKind_ = TEditorKind::ekPlain;
    TColumnValueKind valueKind_ = TColumnValueKind::vkText;
    TTextFilter filter_;
    std::vector<TCellData> cells_;
};

// The grid's columns, as many as its ColCount: adding or deleting a column changes ColCount.
class TGridColumns {
public:
    explicit TGridColumns(TGridModel& grid);
    ~TGridColumns();
    TGridColumns(const TGridColumns&) = delete;
    TGridColumns& operator=(const TGridColumns&) = delete;

    TGridModel& Grid() const { return grid_; }
    int Count() const { return static_cast<int>(items_.size()); }
    TGridColumn& operator[](int index) const { return *items_.at(static_cast<size_t>(index)); }
    TGridColumn& Items(int index) const { return (*this)[index]; }
    // The column with that name (without regard to case), or none.
    TGridColumn* FindByName(const QString& name) const;

    // A new last column (ColCount grows by one).
    TGridColumn& Add();
    void Delete(int index);

    // The columns as text, one "[n]" section per column with the properties that differ from
    // the grid's defaults ("Title=Dato", "Width=62", "Alignment=Center" ...), and back. Loading
    // sets ColCount to the number of sections; unknown keys are ignored.
    QString Save() const;
    void Load(const QString& text);

private:
    friend class TGridModel;
    friend class TGridColumn;
    void Resize(int count, int rows);
    void Renumber();

    TGridModel& grid_;
    std::vector<std::unique_ptr<TGridColumn>> items_;
};

}  // namespace korvant::controls
