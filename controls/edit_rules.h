// The rules of the edit and selection controls that do not need a screen: the number edit's
// mask, the template edits' presets and exit checks, the date edit's masks, the radio group's
// layout, the drop-down's arrow keys and the stored window place. The Qt widgets
// (controls/widgets/) forward to these. Texts are Windows-1252 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controls/dates.h"

namespace korvant::controls {

// ---- Number edit -----------------------------------------------------------------------------

struct TNumEditOptions {
    bool fmt1000 = true;
    int decimals = 0;  // only the last digit counts (0-9)
    bool allowNegative = false;
    bool allowPositive = true;
    bool showNull = true;
    double factor = 1.0;  // 0 counts as 1
    std::string postfix;
};

// "T"/"N", the decimals, "--" (negative only) or "-" (sign allowed), "H0" (zero hidden),
// ";factor" when the factor is not 1, ";postfix": a new edit has "T0".
std::string NumEditMask(const TNumEditOptions& options);

// ---- Template edit (TMalEdit) ----------------------------------------------------------------

enum class TMaskEditKind : std::uint8_t {
    mkCustom,
    mkPostNr,
    mkPhone,
    mkPersNr,
    mkAccount,
    mkDate,
    mkTime,
};

// The preset mask of a kind; mkCustom has none (empty).
std::string MalEditPreset(TMaskEditKind kind);

// The date mask an mkDate edit reads its text with: a mask with "YY" or "DD" as it is;
// "##.##.##", "##.##.####" and "####.##.##" as their date letters; nothing for any other.
std::optional<std::string> MalDateMask(std::string_view mal);

enum class TCheckIcon : std::uint8_t { Warning, Error };

// What an exit check found: a message to show (the field keeps the focus), or a text to write
// back into the field.
struct TExitCheckResult {
    bool failed = false;
    std::string message;  // Windows-1252
    std::string title;
    TCheckIcon icon = TCheckIcon::Warning;
    // The raw value to set (through the filter) when the check completed the value.
    std::optional<std::string> rewrite;
};

struct TMalEditState {
    TMaskEditKind kind = TMaskEditKind::mkCustom;
    std::string mal;       // the filter's mask
    std::string dateMask;  // mkDate
    std::string raw;       // the filter's raw value (GetStr)
    std::string shown;     // the shown text
    bool defaultCheck = true;
    bool persNrAcceptDate = false;
};

// The exit check of a template edit; nothing fails for the kinds without one.
TExitCheckResult MalEditExitCheck(const TMalEditState& state);

// ---- Date and time edit ----------------------------------------------------------------------

struct TDatetimeMasks {
    std::string dateMask;  // upper case, empty when none
    std::string timeMask;  // lower case with "nn" for minutes, empty when none
    // The filter's mask: the date mask, a blank and the time mask.
    std::string FilterMask() const;
};

// Splits a date/time mask at the blank; the part with "YY" or "DD" is the date mask.
// A time mask without ":" raises EFilterError `Tidsmaske må inneholde ":"`.
TDatetimeMasks SplitDatetimeMal(std::string_view mal);

struct TDatetimeEditState {
    TDatetimeMasks masks;
    std::string shown;
    int dateWindow = kDefaultDateWindow;
    bool autoGuess = false;
    bool defaultCheck = true;
};

// The date edit's exit check. `rewrite` is the whole shown text with the date part completed
// ("01.01.25" becomes "01.01.2025"); the time part is kept.
TExitCheckResult DatetimeEditExitCheck(const TDatetimeEditState& state);

// The date part of a date edit's shown text (before the blank when there is a time mask).
std::string DatePartOf(const TDatetimeMasks& masks, std::string_view shown);
// The shown text with its date part replaced.
std::string WithDatePart(const TDatetimeMasks& masks, std::string_view shown,
                         std::string_view datePart);

// ---- Check-digit edit (TCdvEdit) -------------------------------------------------------------

enum class TCDVKind : std::uint8_t { cdv10, cdv11, cdvFodselsnr, cdvOrgnr, cdvKontonr };

std::string CdvPreset(TCDVKind kind);

// The check of a non-empty raw value; `failed` with the kind's message otherwise.
TExitCheckResult CdvEditExitCheck(TCDVKind kind, std::string_view raw, bool acceptDate);

// ---- Selection controls ----------------------------------------------------------------------

// The item Up or Down selects from `index` (-1: nothing selected), passing over "-" separators;
// the index stays when there is nothing to move to.
int StepSelectItem(const std::vector<std::string>& items, int index, bool down);

// Buttons of a radio group: the width of "[x]" + three blanks + each caption, the width of
// "AA", the row height (1,3 x the height of "A", rounded) and the margins.
struct TRadioLayoutInput {
    std::vector<int> buttonWidths;
    int gapWidth = 0;
    int rowHeight = 0;
    int leftMargin = 0;
    int topMargin = 0;
    int maxColCount = 1;
};

struct TRadioLayout {
    struct Place {
        int left, top, width;
    };
    std::vector<Place> places;
    bool autoSize = false;  // the group takes the size its buttons need
    int height = 0;         // the group's height when it does not size itself
    int contentWidth = 0;   // right edge of the widest row
    int contentHeight = 0;  // bottom of the last row
};

TRadioLayout LayoutRadioGroup(const TRadioLayoutInput& input);

// ---- Window places ---------------------------------------------------------------------------

// "left,top,width,height" as stored under `xywh`; nothing unless all four are numbers and
// width and height are above 0.
std::optional<std::array<int, 4>> ParseFormPlace(std::string_view text);
std::string FormatFormPlace(int left, int top, int width, int height);

// ---- Colours ---------------------------------------------------------------------------------

// An RGB colour 0xRRGGBB shifted by signed byte changes (236 is -20), each channel clamped to
// 0-255. On a display of 15 bits of colour or less the colour stays. A result equal to
// `readOnly` is raised by 1 and one equal to `window` lowered by 1 (per channel, clamped).
std::uint32_t TintRgb(std::uint32_t rgb, int redChange, int greenChange, int blueChange,
                      int colorDepth, std::optional<std::uint32_t> readOnly, std::uint32_t window);

}  // namespace korvant::controls
