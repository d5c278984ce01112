// The grid's enumerations and its option set. They sit in their own namespace with Qt's meta
// data, so that a .ui file can set them as properties; korvant::controls names them directly.
#pragma once

#include <QObject>

namespace korvant::controls::grid {
Q_NAMESPACE

// When the grid adds a row by itself.
enum class TAutoAppendType { aaNone, aaOnEdit, aaOnDownKey };
Q_ENUM_NS(TAutoAppendType)

// When the grid deletes rows by itself.
enum class TAutoDeleteType { adNone, adOnDeleteKey, adOnEdit };
Q_ENUM_NS(TAutoDeleteType)

enum class TAutoInsertType { aiNone, aiOnInsertKey };
Q_ENUM_NS(TAutoInsertType)

// How a typed character seeks in a column's list.
enum class TListSeekType { lsDefault, lsStepThrough };
Q_ENUM_NS(TListSeekType)

enum class TVertAlignment { vaTop, vaCenter, vaBottom };
Q_ENUM_NS(TVertAlignment)

enum class TButtonStyle {
    bsAuto,
    bsPopup,
    bsCheckBox,
    bsDropDownList,
    bsDropDownMappedList,
    bsPopupMappedList,
    bsNone,
};
Q_ENUM_NS(TButtonStyle)

// The toolkit grid's options (a bit set).
enum TGridOption {
    goFixedVertLine = 0x0001,
    goFixedHorzLine = 0x0002,
    goVertLine = 0x0004,
    goHorzLine = 0x0008,
    goRangeSelect = 0x0010,
    goDrawFocusSelected = 0x0020,
    goRowSizing = 0x0040,
    goColSizing = 0x0080,
    goEditing = 0x0200,
    goTabs = 0x0400,
    goRowSelect = 0x0800,
    goAlwaysShowEditor = 0x1000,
};
Q_DECLARE_FLAGS(TGridOptions, TGridOption)
Q_FLAG_NS(TGridOptions)

}  // namespace korvant::controls::grid

Q_DECLARE_OPERATORS_FOR_FLAGS(korvant::controls::grid::TGridOptions)

namespace korvant::controls {

using grid::TAutoAppendType;
using grid::TAutoDeleteType;
using grid::TAutoInsertType;
using grid::TButtonStyle;
using grid::TGridOption;
using grid::TGridOptions;
using grid::TListSeekType;
using grid::TVertAlignment;
using enum grid::TGridOption;

// What a column's cell editor is, derived from ButtonStyle and the pick list.
enum class TEditorKind {
    ekPlain,
    ekAutoList,
    ekPopup,
    ekCheckBox,
    ekDropDownList,
    ekMappedDropDownList,
    ekMappedPopup,
};

// What a column's values are, derived from its settings.
enum class TColumnValueKind { vkText, vkCheckBox, vkDateTime };

// The options a new grid has (the toolkit's).
inline constexpr TGridOptions kDefaultGridOptions{goFixedVertLine | goFixedHorzLine | goVertLine |
                                                  goHorzLine | goRangeSelect};

}  // namespace korvant::controls
