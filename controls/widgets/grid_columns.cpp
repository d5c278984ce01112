/*
 * Keeps a grid's columns with their settings and cells, and turns cell values into shown text and
 * typed dates back into values. The setters store a setting, let Derive() work out the editor
 * kind, value kind and text filter where these depend on it, and then report to the grid through
 * Changed(). Columns are added and deleted by way of the grid model, while Resize() creates or
 * drops the column objects. ShownTextOf() leads from a value through the pick list, or through the
 * date mask and filter, to the text. Save() writes the settings as sections of key=value lines
 * that Load() reads back.
 */
#include "controls/widgets/grid_columns.h"

#include <QDateTime>
#include <QMetaEnum>
#include <QObject>
#include <cmath>

#include "controls/dates.h"
#include "controls/widgets/grid_model.h"
#include "controls/widgets/qt_text.h"
#include "text/numbers.h"
#include "text/strings.h"

namespace korvant::controls {

namespace {

// Numbers are true when they differ from 0, so -1 and 0.5 both count. Other types are read as
// text, with false for what StrToBoolDef cannot read.
bool isTrue(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Bool: return value.toBool();
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong: return value.toDouble() != 0.0;
        default: return text::StrToBoolDef(ToCp1252(value.toString()), false);
    }
}

QString dateText(const QDate& date) {
    return QStringLiteral("%1.%2.%3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year(), 4, 10, QLatin1Char('0'));
}

// QDate also holds negative years and years beyond 9999; those would not fit the four-digit year
// field, so callers treat them as no date or refuse them.
bool inYearRange(const QDate& date) {
    return date.isValid() && date.year() >= 1 && date.year() <= 9999;
}

// The text of a value without any column settings. Dates outside the years 1 to 9999 and types
// that cannot become a string give an empty text.
QString plainText(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Bool: return value.toBool() ? QStringLiteral("Ja") : QStringLiteral("Nei");
        case QMetaType::Double:
        case QMetaType::Float: return FromCp1252(text::FloatToGeneralStr(value.toDouble()));
        case QMetaType::Int:
        case QMetaType::LongLong: return QString::number(value.toLongLong());
        case QMetaType::UInt:
        case QMetaType::ULongLong: return QString::number(value.toULongLong());
        case QMetaType::QDate: {
            const QDate d = value.toDate();
            return inYearRange(d) ? dateText(d) : QString();
        }
        case QMetaType::QDateTime: {
            const QDateTime dt = value.toDateTime();
            if (!dt.isValid() || !inYearRange(dt.date())) return {};
            QString out = dateText(dt.date());
            // Midnight counts as a date without a time: 5 March 2024 00:00 shows as 05.03.2024,
            // one second later as 05.03.2024 00:00:01.
            if (dt.time() != QTime(0, 0)) out += dt.time().toString(QStringLiteral(" HH:mm:ss"));
            return out;
        }
        case QMetaType::QString: return value.toString();
        default: return value.canConvert<QString>() ? value.toString() : QString();
    }
}

// A bare date becomes midnight of that day, so one mask formatter serves both types.
QDateTime asDateTime(const QVariant& value) {
    if (value.typeId() == QMetaType::QDate) return QDateTime(value.toDate(), QTime(0, 0));
    return value.toDateTime();
}

bool isDateTimeValue(const QVariant& value) {
    return value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate;
}

// Mask letters as date-time fields.
enum class Field { None, Day, Month, Year, Hour, Minute, Second };

// The length is the number of mask letters in the run: the least number of digits when formatting,
// and the number of digits taken when a text without separators is cut up.
struct Token {
    Field field;
    int length;
};

// The mask as runs of field letters and literal characters (Field::None, one per character).
std::vector<std::pair<Token, QChar>> tokenize(const QString& mask) {
    std::vector<std::pair<Token, QChar>> out;
    // Tells the two meanings of m apart. In dd.mm.yyyy hh:mm the first mm is the month, the second
    // follows an hour and is the minute. Literals and minutes leave the flag alone; a day, month,
    // year or second clears it.
    bool afterHour = false;
    for (qsizetype i = 0; i < mask.size();) {
        const QChar c = mask[i];
        const QChar lower = c.toLower();
        Field f = Field::None;
        if (lower == u'd')
            f = Field::Day;
        else if (lower == u'y')
            f = Field::Year;
        else if (lower == u'h')
            f = Field::Hour;
        else if (lower == u'n')
            f = Field::Minute;
        else if (lower == u's')
            f = Field::Second;
        else if (lower == u'm')
            f = afterHour ? Field::Minute : Field::Month;
        if (f == Field::None) {
            out.push_back({{Field::None, 1}, c});
            ++i;
            continue;
        }
        // A run takes the same letter in either case, so yyYY is one year field of length 4.
        qsizetype j = i;
        while (j < mask.size() && mask[j].toLower() == lower) ++j;
        out.push_back({{f, static_cast<int>(j - i)}, c});
        if (f == Field::Hour)
            afterHour = true;
        else if (f != Field::Minute)
            afterHour = false;
        i = j;
    }
    return out;
}

// Picks the latest year with these last two digits that is not after the current one. If the
// current year is 2024, 24 gives 2024, 25 gives 2024 - 99 = 1925 and 99 gives 2024 - 25 = 1999.
int windowYear(int twoDigits) {
    const int current = YearOf(TodayPacked());
    return current - ((current % 100 - twoDigits + 100) % 100);
}

QString alignmentName(Qt::Alignment a) {
    if (a & Qt::AlignRight) return QStringLiteral("Right");
    if (a & Qt::AlignHCenter) return QStringLiteral("Center");
    return QStringLiteral("Left");
}

// Reads back what alignmentName writes; an unknown name falls back to left.
Qt::Alignment alignmentOf(const QString& name) {
    if (name.compare(QLatin1String("Right"), Qt::CaseInsensitive) == 0) return Qt::AlignRight;
    if (name.compare(QLatin1String("Center"), Qt::CaseInsensitive) == 0) return Qt::AlignHCenter;
    return Qt::AlignLeft;
}

// Reduces the flags to exactly one horizontal value, dropping vertical ones, so that Save() can
// compare with Qt::AlignLeft directly.
Qt::Alignment horizontal(Qt::Alignment a) {
    if (a & Qt::AlignRight) return Qt::AlignRight;
    if (a & Qt::AlignHCenter) return Qt::AlignHCenter;
    return Qt::AlignLeft;
}

// Enumerators are saved by their names in the meta-object, so renaming one makes settings saved
// earlier unreadable for enumOf.
template <class E>
QString enumName(E value) {
    return QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(static_cast<int>(value)));
}

// An unknown name gives nullopt, which lets Load() skip the setting and keep the column's default.
template <class E>
std::optional<E> enumOf(const QString& name) {
    bool ok = false;
    const int v = QMetaEnum::fromType<E>().keyToValue(name.toLatin1().constData(), &ok);
    if (!ok) return std::nullopt;
    return static_cast<E>(v);
}

QString boolName(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }
bool boolOf(const QString& text) { return text::StrToBoolDef(ToCp1252(text), false); }

}  // namespace

QString ValueToText(const QVariant& value) { return plainText(value); }

// A string of blanks alone counts as empty; the number 0 and false do not.
bool IsEmptyValue(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return true;
    if (value.typeId() == QMetaType::QString) return value.toString().trimmed().isEmpty();
    return false;
}

// 5 March 2024 14:07 with the mask dd.mm.yyyy hh:mm gives 05.03.2024 14:07. An invalid date or a
// year outside 1 to 9999 gives an empty text.
QString FormatDateTimeByMask(const QDateTime& value, const QString& mask) {
    if (!value.isValid() || !inYearRange(value.date())) return {};
    const QDate d = value.date();
    const QTime t = value.time();
    QString out;
    for (const auto& [token, c] : tokenize(mask)) {
        int number = 0;
        int length = token.length;
        switch (token.field) {
            // The continue goes on to the next token of the loop, past the number output below the
            // switch.
            case Field::None: out += c; continue;
            case Field::Day: number = d.day(); break;
            case Field::Month: number = d.month(); break;
            // Exactly two letters shorten the year, 2024 to 24; any other length writes it in
            // full.
            case Field::Year: number = length == 2 ? d.year() % 100 : d.year(); break;
            case Field::Hour: number = t.hour(); break;
            case Field::Minute: number = t.minute(); break;
            case Field::Second: number = t.second(); break;
        }
        // The length pads with zeros but does not cut: day 5 is 05 for dd, and day 15 is still 15
        // for a single d.
        out += QStringLiteral("%1").arg(number, length, 10, QLatin1Char('0'));
    }
    return out;
}

// The separators in the text need not match those in the mask: 5/3-2024 is accepted for
// dd.mm.yyyy, because the digit runs alone are matched to the fields, in order.
std::optional<QDateTime> ParseDateTimeByMask(const QString& text, const QString& mask) {
    std::vector<Token> fields;
    for (const auto& [token, c] : tokenize(mask))
        if (token.field != Field::None) fields.push_back(token);
    if (fields.empty()) return std::nullopt;
    // The digit runs of the text, one per field; a text of digits only is cut by the mask.
    std::vector<QString> runs;
    QString run;
    for (QChar c : text) {
        if (c.isDigit()) {
            run += c;
        } else if (!run.isEmpty()) {
            runs.push_back(run);
            run.clear();
        }
    }
    if (!run.isEmpty()) runs.push_back(run);
    // For dd.mm.yyyy, 05032024 is cut into 05, 03 and 2024. The digits must fill the mask exactly:
    // with 050324 the last cut steps to 8 of 6 digits and the text is refused. A mask with one
    // field takes its single run uncut.
    if (runs.size() == 1 && fields.size() > 1) {
        const QString digits = runs.front();
        runs.clear();
        qsizetype at = 0;
        for (const Token& f : fields) {
            if (at >= digits.size()) break;
            runs.push_back(digits.mid(at, f.length));
            at += f.length;
        }
        if (at != digits.size()) return std::nullopt;
    }
    if (runs.size() != fields.size()) return std::nullopt;
    // Fields absent from the mask keep these defaults; the year -1 marks that none was given, as a
    // run of digits cannot be negative.
    int day = 1, month = 1, year = -1, hour = 0, minute = 0, second = 0;
    bool hasDate = false;
    for (size_t i = 0; i < fields.size(); ++i) {
        const int n = runs[i].toInt();
        switch (fields[i].field) {
            case Field::Day:
                day = n;
                hasDate = true;
                break;
            case Field::Month:
                month = n;
                hasDate = true;
                break;
            case Field::Year:
                // The number of typed digits decides, not the mask: 24 goes through the two-digit
                // window even under yyyy, while 0024 means the year 24.
                year = runs[i].size() <= 2 ? windowYear(n) : n;
                hasDate = true;
                break;
            case Field::Hour: hour = n; break;
            case Field::Minute: minute = n; break;
            case Field::Second: second = n; break;
            case Field::None: break;
        }
    }
    // A day and month without a year fall in the current year. A mask with time fields alone puts
    // the time on 30.12.1899.
    if (year < 0) year = hasDate ? YearOf(TodayPacked()) : 1899;
    const QDate date = hasDate ? QDate(year, month, day) : QDate(1899, 12, 30);
    const QTime time(hour, minute, second);
    // Impossible values such as 31.02 or 25:00 end here, as do years above 9999.
    if (!date.isValid() || !time.isValid() || !inYearRange(date)) return std::nullopt;
    return QDateTime(date, time);
}

// ---- TGridColumn ---------------------------------------------------------------------------

TGridColumn::TGridColumn(TGridColumns& owner, int index)
    : owner_(owner), index_(index), width_(owner.Grid().DefaultColWidth()) {}

TGridColumn::~TGridColumn() {
    for (TCellData& cell : cells_) ReleaseObject(cell);
}

// The width and visibility setters pass true for layout, the other setters false. The grid is
// given index_, so that has to be up to date, see Renumber().
void TGridColumn::Changed(bool layout) { owner_.Grid().ColumnChanged(index_, layout); }

void TGridColumn::SetTitle(const QString& title) {
    if (title == title_) return;
    title_ = title;
    Changed(false);
}

// Without a font of its own the column asks the grid on each call, so it follows later changes of
// the grid's font. Font() and Color() work the same way.
QFont TGridColumn::TitleFont() const { return titleFont_ ? *titleFont_ : owner_.Grid().Font(); }

void TGridColumn::SetTitleFont(const QFont& font) {
    titleFont_ = font;
    Changed(false);
}

void TGridColumn::SetTitleAlignment(Qt::Alignment alignment) {
    titleAlignment_ = horizontal(alignment);
    Changed(false);
}

void TGridColumn::SetTitleVertAlignment(TVertAlignment alignment) {
    titleVertAlignment_ = alignment;
    Changed(false);
}

void TGridColumn::SetTitleMultiLine(bool on) {
    titleMultiLine_ = on;
    Changed(false);
}

void TGridColumn::SetAlignment(Qt::Alignment alignment) {
    alignment_ = horizontal(alignment);
    Changed(false);
}

void TGridColumn::SetVertAlignment(TVertAlignment alignment) {
    vertAlignment_ = alignment;
    Changed(false);
}

void TGridColumn::SetMultiLine(bool on) {
    multiLine_ = on;
    Changed(false);
}

QFont TGridColumn::Font() const { return font_ ? *font_ : owner_.Grid().Font(); }

void TGridColumn::SetFont(const QFont& font) {
    font_ = font;
    Changed(false);
}

QColor TGridColumn::Color() const { return color_ ? *color_ : owner_.Grid().Color(); }

void TGridColumn::SetColor(const QColor& color) {
    color_ = color;
    Changed(false);
}

// A negative width hides the column but keeps the old width for when it is shown again. Zero or
// more also makes a hidden column visible, so hiding has to come after setting the width.
void TGridColumn::SetWidth(int width) {
    if (width < 0) {
        SetVisible(false);
        return;
    }
    if (width == width_ && visible_) return;
    width_ = width;
    visible_ = true;
    Changed(true);
}

void TGridColumn::SetVisible(bool on) {
    if (on == visible_) return;
    visible_ = on;
    Changed(true);
}

void TGridColumn::SetReadOnly(bool on) {
    readOnly_ = on;
    // Runs before Changed(), so the grid finds the new editor kind when it is notified. The other
    // setters that call Derive() keep this order too.
    Derive();
    Changed(false);
}

void TGridColumn::SetButtonStyle(TButtonStyle style) {
    buttonStyle_ = style;
    Derive();
    Changed(false);
}

void TGridColumn::SetPickList(const QStringList& lines) {
    pickList_ = lines;
    Derive();
    Changed(false);
}

// At least one row, even for zero or a negative count.
void TGridColumn::SetDropDownCount(int count) { dropDownCount_ = std::max(1, count); }

void TGridColumn::SetEditMask(const QString& mask) {
    editMask_ = mask;
    Derive();
    Changed(false);
}

void TGridColumn::SetName(const QString& name) { name_ = name; }

void TGridColumn::SetDefaultDrawing(bool on) {
    defaultDrawing_ = on;
    Changed(false);
}

// Has to run after each change of the button style, pick list, read-only flag or mask, as the
// kinds and the filter are stored, not computed on demand. Read-only and the pick list matter here
// for bsAuto alone: a filled list gives a list editor unless the column is read-only.
void TGridColumn::Derive() {
    switch (buttonStyle_) {
        case TButtonStyle::bsAuto:
            editorKind_ =
                !pickList_.isEmpty() && !readOnly_ ? TEditorKind::ekAutoList : TEditorKind::ekPlain;
            break;
        case TButtonStyle::bsPopup: editorKind_ = TEditorKind::ekPopup; break;
        case TButtonStyle::bsCheckBox: editorKind_ = TEditorKind::ekCheckBox; break;
        case TButtonStyle::bsDropDownList: editorKind_ = TEditorKind::ekDropDownList; break;
        case TButtonStyle::bsDropDownMappedList:
            editorKind_ = TEditorKind::ekMappedDropDownList;
            break;
        case TButtonStyle::bsPopupMappedList: editorKind_ = TEditorKind::ekMappedPopup; break;
        case TButtonStyle::bsNone: editorKind_ = TEditorKind::ekPlain; break;
    }
    // The check box style wins over the mask. The search is case-sensitive, unlike the mask
    // parser: hh:mm and dd.mm.YYYY make a date-time column, dd.mm.yyyy a text column.
    if (buttonStyle_ == TButtonStyle::bsCheckBox)
        valueKind_ = TColumnValueKind::vkCheckBox;
    else if (editMask_.contains(QLatin1String("hh")) || editMask_.contains(QLatin1String("YY")))
        valueKind_ = TColumnValueKind::vkDateTime;
    else
        valueKind_ = TColumnValueKind::vkText;
    filter_.SetMask(ToCp1252(editMask_));
}

bool TGridColumn::IsListKind() const {
    return editorKind_ == TEditorKind::ekAutoList || editorKind_ == TEditorKind::ekDropDownList ||
           editorKind_ == TEditorKind::ekMappedDropDownList;
}

bool TGridColumn::IsPopupKind() const {
    return editorKind_ == TEditorKind::ekPopup || editorKind_ == TEditorKind::ekMappedPopup;
}

bool TGridColumn::IsMapped() const {
    return editorKind_ == TEditorKind::ekMappedDropDownList ||
           editorKind_ == TEditorKind::ekMappedPopup;
}

// In a mapped column each line is key=text and the list offers the text: 1=Open is listed as Open.
// The first equals sign splits, and a line without one is offered whole.
QStringList TGridColumn::ListEntries() const {
    if (!IsMapped()) return pickList_;
    QStringList out;
    out.reserve(pickList_.size());
    for (const QString& line : pickList_) {
        const qsizetype eq = line.indexOf(u'=');
        out.push_back(eq < 0 ? line : line.mid(eq + 1));
    }
    return out;
}

// Compares without regard to case, and the first matching line wins. A line without an equals sign
// is both its own key and its own text.
std::optional<QString> TGridColumn::MappedText(const QString& key) const {
    for (const QString& line : pickList_) {
        const qsizetype eq = line.indexOf(u'=');
        const QString name = eq < 0 ? line : line.left(eq);
        if (name.compare(key, Qt::CaseInsensitive) == 0) return eq < 0 ? line : line.mid(eq + 1);
    }
    return std::nullopt;
}

// The way back from a chosen text to the key. When two lines show the same text, the key of the
// first is returned.
std::optional<QString> TGridColumn::MappedKey(const QString& text) const {
    for (const QString& line : pickList_) {
        const qsizetype eq = line.indexOf(u'=');
        const QString shown = eq < 0 ? line : line.mid(eq + 1);
        if (shown.compare(text, Qt::CaseInsensitive) == 0) return eq < 0 ? line : line.left(eq);
    }
    return std::nullopt;
}

bool TGridColumn::IsChecked(const QVariant& value) {
    if (IsEmptyValue(value)) return false;
    return isTrue(value);
}

QString TGridColumn::ValueText(const QVariant& value) const {
    if (!value.isValid() || value.isNull()) return {};
    if (valueKind_ == TColumnValueKind::vkCheckBox)
        return IsChecked(value) ? QStringLiteral("X") : QString();
    // The mask applies to real dates and date-times; a string or number in such a column is shown
    // as plain text.
    if (valueKind_ == TColumnValueKind::vkDateTime && isDateTimeValue(value))
        return FormatDateTimeByMask(asDateTime(value), editMask_);
    return plainText(value);
}

QString TGridColumn::ShownTextOf(const QVariant& value) const {
    if (IsMapped()) {
        const QString key = plainText(value);
        if (key.isEmpty()) return {};
        // A key missing from the pick list shows as empty, not as the raw key.
        return MappedText(key).value_or(QString());
    }
    const QString text = ValueText(value);
    if (text.isEmpty() || filter_.Mask().empty()) return text;
    try {
        return FromCp1252(filter_.FormatText(ToCp1252(text)));
    } catch (const std::exception&) {
        return text;  // a text the mask cannot shape shows as it is
    }
}

// Deletes the object only when the column owns its cell objects; the pointer is cleared either
// way, so a second call does no harm.
void TGridColumn::ReleaseObject(TCellData& cell) {
    if (ownCellObjects_ && cell.object) delete cell.object;
    cell.object = nullptr;
}

// Objects in the rows being cut off are released first, because shrinking the vector discards the
// pointers to them. The row count must not be negative: the cast would turn it into a huge size.
void TGridColumn::ResizeCells(int rows) {
    const auto n = static_cast<size_t>(rows);
    for (size_t i = n; i < cells_.size(); ++i) ReleaseObject(cells_[i]);
    cells_.resize(n);
}

// ---- TGridColumns --------------------------------------------------------------------------

TGridColumns::TGridColumns(TGridModel& grid) : grid_(grid) {}

TGridColumns::~TGridColumns() = default;

TGridColumn* TGridColumns::FindByName(const QString& name) const {
    for (const auto& c : items_)
        if (c->Name().compare(name, Qt::CaseInsensitive) == 0) return c.get();
    return nullptr;
}

// The column is made through the grid, so items_ must have grown by the time SetColCount returns:
// its last entry is handed out as the new column. The reference stays valid while others are
// added, as each column is held by pointer.
TGridColumn& TGridColumns::Add() {
    grid_.SetColCount(Count() + 1);
    return *items_.back();
}

// An index outside the columns is ignored.
void TGridColumns::Delete(int index) {
    if (index < 0 || index >= Count()) return;
    grid_.RemoveColumn(index);
}

// Drops columns from the end and appends new ones there, so the indexes of the remaining columns
// stay right. New columns get their derived kinds and as many cells as there are rows; existing
// ones keep their cells as they are.
void TGridColumns::Resize(int count, int rows) {
    while (Count() > count) items_.pop_back();
    while (Count() < count) {
        auto column = std::make_unique<TGridColumn>(*this, Count());
        column->Derive();
        column->ResizeCells(rows);
        items_.push_back(std::move(column));
    }
}

// Needed once a removal or move has shifted positions, because Changed() and Save() use the stored
// index.
void TGridColumns::Renumber() {
    for (int i = 0; i < Count(); ++i) items_[static_cast<size_t>(i)]->index_ = i;
}

// Writes just the settings that differ from a new column's, so changing such a default also
// changes what older saved text means. Each column gets its header even with nothing to write,
// which preserves the number of columns.
QString TGridColumns::Save() const {
    QString out;
    for (const auto& c : items_) {
        out += QStringLiteral("[%1]\n").arg(c->Index());
        auto put = [&out](const char* key, const QString& value) {
            out += QLatin1String(key) + u'=' + value + u'\n';
        };
        if (!c->title_.isEmpty()) put("Title", c->title_);
        if (c->titleFont_) put("TitleFont", c->titleFont_->toString());
        if (c->titleAlignment_ != Qt::AlignLeft)
            put("TitleAlignment", alignmentName(c->titleAlignment_));
        if (c->titleVertAlignment_ != TVertAlignment::vaTop)
            put("TitleVertAlignment", enumName(c->titleVertAlignment_));
        if (c->titleMultiLine_) put("TitleMultiLine", boolName(true));
        if (c->alignment_ != Qt::AlignLeft) put("Alignment", alignmentName(c->alignment_));
        if (c->vertAlignment_ != TVertAlignment::vaTop)
            put("VertAlignment", enumName(c->vertAlignment_));
        if (c->multiLine_) put("MultiLine", boolName(true));
        if (c->font_) put("Font", c->font_->toString());
        if (c->color_) put("Color", c->color_->name());
        // Compared with the grid's default at this moment; a column saved without a width takes
        // the default of the grid that loads it.
        if (c->width_ != grid_.DefaultColWidth()) put("Width", QString::number(c->width_));
        // Has to follow Width: Load() applies the lines in order and SetWidth() shows the column
        // again.
        if (!c->visible_) put("Visible", boolName(false));
        if (c->readOnly_) put("ReadOnly", boolName(true));
        if (c->buttonStyle_ != TButtonStyle::bsAuto) put("ButtonStyle", enumName(c->buttonStyle_));
        // One line per entry, in list order; Load() gathers them again.
        for (const QString& line : c->pickList_) put("PickList", line);
        if (c->dropDownCount_ != 8) put("DropDownCount", QString::number(c->dropDownCount_));
        if (!c->editMask_.isEmpty()) put("EditMask", c->editMask_);
        if (!c->name_.isEmpty()) put("Name", c->name_);
        if (c->ownCellObjects_) put("OwnCellObjects", boolName(true));
        if (!c->defaultDrawing_) put("DefaultDrawing", boolName(false));
    }
    return out;
}

void TGridColumns::Load(const QString& text) {
    // The whole text is split up before the grid is touched. The number in a header is not read:
    // the order of the sections decides which column they describe.
    std::vector<std::vector<std::pair<QString, QString>>> sections;
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        if (line.trimmed().isEmpty()) continue;
        if (line.startsWith(u'[') && line.trimmed().endsWith(u']')) {
            sections.emplace_back();
            continue;
        }
        // Settings ahead of any header form a first section of their own.
        if (sections.empty()) sections.emplace_back();
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) continue;
        // Splitting at the first equals sign keeps mapped entries whole: PickList=1=Open yields
        // the value 1=Open. The key is trimmed, the value keeps its blanks.
        sections.back().emplace_back(line.left(eq).trimmed(), line.mid(eq + 1));
    }
    // Going through zero discards the old columns, so settings absent from the text start from
    // defaults and not from what was there before. A text without sections leaves the grid with no
    // columns.
    grid_.SetColCount(0);
    grid_.SetColCount(static_cast<int>(sections.size()));
    for (size_t i = 0; i < sections.size(); ++i) {
        TGridColumn& c = (*this)[static_cast<int>(i)];
        QStringList pick;
        for (const auto& [key, value] : sections[i]) {
            QFont font;
            if (key == u"Title") {
                c.SetTitle(value);
            } else if (key == u"TitleFont") {
                // A font that does not parse is passed over and the column goes on using the
                // grid's.
                if (font.fromString(value)) c.SetTitleFont(font);
            } else if (key == u"TitleAlignment") {
                c.SetTitleAlignment(alignmentOf(value));
            } else if (key == u"TitleVertAlignment") {
                if (auto v = enumOf<TVertAlignment>(value)) c.SetTitleVertAlignment(*v);
            } else if (key == u"TitleMultiLine") {
                c.SetTitleMultiLine(boolOf(value));
            } else if (key == u"Alignment") {
                c.SetAlignment(alignmentOf(value));
            } else if (key == u"VertAlignment") {
                if (auto v = enumOf<TVertAlignment>(value)) c.SetVertAlignment(*v);
            } else if (key == u"MultiLine") {
                c.SetMultiLine(boolOf(value));
            } else if (key == u"Font") {
                if (font.fromString(value)) c.SetFont(font);
            } else if (key == u"Color") {
                if (QColor color = QColor::fromString(value); color.isValid()) c.SetColor(color);
            } else if (key == u"Width") {
                bool ok = false;
                const int w = value.toInt(&ok);
                // A negative width is skipped, since SetWidth() would take it as a request to hide
                // the column.
                if (ok && w >= 0) c.SetWidth(w);
            } else if (key == u"Visible") {
                c.SetVisible(boolOf(value));
            } else if (key == u"ReadOnly") {
                c.SetReadOnly(boolOf(value));
            } else if (key == u"ButtonStyle") {
                if (auto v = enumOf<TButtonStyle>(value)) c.SetButtonStyle(*v);
            } else if (key == u"PickList") {
                pick.push_back(value);
            } else if (key == u"DropDownCount") {
                bool ok = false;
                const int n = value.toInt(&ok);
                if (ok) c.SetDropDownCount(n);
            } else if (key == u"EditMask") {
                c.SetEditMask(value);
            } else if (key == u"Name") {
                c.SetName(value);
            } else if (key == u"OwnCellObjects") {
                c.SetOwnCellObjects(boolOf(value));
            } else if (key == u"DefaultDrawing") {
                c.SetDefaultDrawing(boolOf(value));
            }
        }
        // Set once after all lines are read, because SetPickList() replaces the whole list.
        if (!pick.isEmpty()) c.SetPickList(pick);
    }
}

}  // namespace korvant::controls
