/*
 * Decides what the number, template, date/time, check-digit and selection controls do, without
 * touching a control. Mask builders turn options or a kind into the mask text that
 * TFilter::SetMask in controls/filters.cpp reads. The exit checks take a snapshot of the field and
 * return a TExitCheckResult: empty when there is nothing to do, a failure with its message, or a
 * rewrite for the caller to set. Dates go through ParseDateText and back through FormatPackedDate;
 * times are completed by a local TTextFilter or checked part by part. The functions keep no state
 * between calls, so they can be called in any order.
 */
#include "controls/edit_rules.h"

#include <algorithm>
#include <charconv>

#include "controls/checkdigits.h"
#include "controls/filters.h"
#include "platform/cp1252.h"
#include "text/cp1252_case.h"
#include "text/numbers.h"
#include "text/strings.h"

namespace korvant::controls {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Leaves rewrite unset, so a failed result never carries a text to write back.
TExitCheckResult failure(std::string message, std::string title, TCheckIcon icon) {
    TExitCheckResult r;
    r.failed = true;
    r.message = std::move(message);
    r.title = std::move(title);
    r.icon = icon;
    return r;
}

// A whole number of digits only; -1 for anything else.
int readDigits(std::string_view text) {
    // Nine digits at most reach 999999999, which fits an int; a tenth could overflow the sum
    // below. Real values are 0 or more, so -1 cannot be mistaken for one.
    if (text.empty() || text.size() > 9) return -1;
    int value = 0;
    for (char c : text) {
        if (!isDigit(c)) return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

// ---- Number edit -----------------------------------------------------------------------------

std::string NumEditMask(const TNumEditOptions& o) {
    // The order of the parts matters: SetMask takes the kind from the first character and the
    // decimals from the second. A negative-allowed edit with two decimals, hidden zero, factor 100
    // and postfix % gives "T2-H0;100;%".
    std::string mask = o.fmt1000 ? "T" : "N";
    // SetMask reads a single digit here, so the count is reduced to one: -2 gives 2 and 12 gives
    // 2.
    mask += static_cast<char>('0' + std::abs(o.decimals) % 10);
    // Two minus signs put the filter in sign mode 2, where InsertNumber adds the minus by itself.
    // Without allowPositive the value of allowNegative makes no difference.
    if (!o.allowPositive)
        mask += "--";
    else if (o.allowNegative)
        mask += '-';
    if (!o.showNull) mask += "H0";
    const double factor = o.factor == 0.0 ? 1.0 : o.factor;
    if (factor != 1.0) mask += ';' + text::FloatToTrimmedStr(factor, 0, 6);
    // Without a factor the postfix lands in the second field, as in "T0;kr"; SetMask takes that
    // field as the postfix because it does not begin with a digit.
    if (!o.postfix.empty()) mask += ';' + o.postfix;
    return mask;
}

// ---- Template edit ---------------------------------------------------------------------------

std::string MalEditPreset(TMaskEditKind kind) {
    // Each # or date letter is a digit place and the other characters are literals the filter puts
    // in. An account number is thus shown in 13 characters while its raw value is 11 digits.
    switch (kind) {
        case TMaskEditKind::mkPostNr: return "####";
        case TMaskEditKind::mkPhone: return "## ## ## ##";
        case TMaskEditKind::mkPersNr: return "##.##.##.#####";
        case TMaskEditKind::mkAccount: return "####.##.#####";
        case TMaskEditKind::mkDate: return "DD.MM.YYYY";
        case TMaskEditKind::mkTime: return "##:##:##";
        case TMaskEditKind::mkCustom: break;
    }
    return {};
}

// The comparison is case-sensitive, so "dd.mm.yyyy" gives nothing. For the # masks the grouping
// alone tells the order: four places first mean the year leads.
std::optional<std::string> MalDateMask(std::string_view mal) {
    if (contains(mal, "YY") || contains(mal, "DD")) return std::string(mal);
    if (mal == "##.##.##") return std::string("DD.MM.YY");
    if (mal == "##.##.####") return std::string("DD.MM.YYYY");
    if (mal == "####.##.##") return std::string("YYYY.MM.DD");
    return std::nullopt;
}

namespace {

// A clock time of the shown text: hours 0-23, minutes and seconds 0-59, parts split at ":".
bool isClockTime(std::string_view text) {
    int parts = 0;
    size_t start = 0;
    for (;;) {
        size_t colon = text.find(':', start);
        std::string_view part = text.substr(
            start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
        const int v = readDigits(part);
        if (v < 0) return false;
        // The first part is the hours, the later ones minutes and seconds. An empty part already
        // failed above, so "12:" is not a time.
        if (parts == 0 ? v > 23 : v > 59) return false;
        if (++parts > 3) return false;
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    // Hours alone are not enough: "12" fails, "12:30" passes.
    return parts >= 2;
}

// Fills a partly typed time with zeros and then checks it. With "##:##:##" a typed "8" becomes
// "08", then "08:0", "08:00:", "08:00:0" and "08:00:00", and the rewrite is the raw value
// "080000".
TExitCheckResult timeExitCheck(const TMalEditState& s) {
    TTextFilter filter;
    filter.SetMask(s.mal);
    std::string text = s.shown;
    const size_t length = s.mal.size();
    // A single digit is an hour. Without the leading zero "8" would be filled up to "80:00:00" and
    // refused.
    if (text.size() == 1 && text.size() < length) text.insert(text.begin(), '0');
    while (text.size() < length) {
        const std::string next = filter.Reformat(text + '0');
        // Without this stop the loop would never end for a mask that does not let the added zero
        // lengthen the text.
        if (next.size() <= text.size()) break;  // the mask takes no more digits
        text = next;
    }
    if (!isClockTime(text))
        return failure("Klokkeslett er ikke korrekt", "Feil", TCheckIcon::Error);
    TExitCheckResult r;
    filter.SetFmtStr(text);
    // The completed text is taken back to its raw form first, so that like is compared with like;
    // a time that was already complete gives no rewrite.
    if (filter.GetStr() != s.raw) r.rewrite = filter.GetStr();
    return r;
}

}  // namespace

// Looks at the raw value for the number kinds and at the shown text for dates and times. An empty
// field passes in each checked kind, so the user can leave it.
TExitCheckResult MalEditExitCheck(const TMalEditState& s) {
    switch (s.kind) {
        case TMaskEditKind::mkPersNr: {
            if (!s.defaultCheck || s.raw.empty() || IsValidFodselsnr(s.raw)) return {};
            // Six digits can stand for a birth date alone: "010180" reads as 1 January. The guess
            // is off, so only a fully typed date gets through.
            if (s.persNrAcceptDate && s.raw.size() == 6 &&
                ParseDateText(s.raw, "DDMMYY", kDefaultDateWindow, false) != 0)
                return {};
            return failure("Personnummer er ikke korrekt", "Feil", TCheckIcon::Warning);
        }
        case TMaskEditKind::mkAccount:
            if (!s.defaultCheck || s.raw.empty() || IsValidKontonr(s.raw)) return {};
            return failure("Kontonummer ikke korrekt", "Feil", TCheckIcon::Warning);
        case TMaskEditKind::mkDate: {
            if (s.shown.empty()) return {};
            // The guess is on, so a day alone such as "15." is completed to a full date before it
            // is judged.
            const TPackedDate date = ParseDateText(s.shown, s.dateMask, kDefaultDateWindow, true);
            if (date == 0) {
                // Switching the default check off silences the message only; a date that can be
                // read is still completed below.
                if (!s.defaultCheck) return {};
                return failure("Dato er ikke korrekt", "Feil", TCheckIcon::Error);
            }
            TExitCheckResult r;
            // Limited to four-digit years because FormatPackedDate does not cut a year to "YY":
            // the mask "DD.MM.YY" would yield "01.01.2025", longer than the field.
            if (contains(s.dateMask, "YYYY")) {
                std::string formatted = FormatPackedDate(date, s.dateMask);
                // The dotted text can be set as a raw value, since TFilter::FormatText inserts a
                // literal only where it does not already stand.
                if (formatted != s.raw) r.rewrite = std::move(formatted);
            }
            return r;
        }
        // This check runs whatever defaultCheck says.
        case TMaskEditKind::mkTime:
            if (s.shown.empty()) return {};
            return timeExitCheck(s);
        case TMaskEditKind::mkCustom:
        case TMaskEditKind::mkPostNr:
        case TMaskEditKind::mkPhone: break;
    }
    return {};
}

// ---- Date and time edit ----------------------------------------------------------------------

std::string TDatetimeMasks::FilterMask() const {
    // The blank between the two masks is the place where DatePartOf, WithDatePart and timePartOf
    // cut the shown text, so neither mask may lose it.
    if (timeMask.empty()) return dateMask;
    if (dateMask.empty()) return timeMask;
    return dateMask + ' ' + timeMask;
}

namespace {

// The search goes on behind the inserted text, so a replacement is not searched again. The text to
// find must not be empty, or the loop would not end.
void replaceAll(std::string& s, std::string_view from, std::string_view to) {
    for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
        s.replace(pos, from.size(), to);
}

}  // namespace

// Cuts at the first blank only; anything after it belongs to the second part. Either part may come
// first, as its letters and not its place decide what it is.
TDatetimeMasks SplitDatetimeMal(std::string_view mal) {
    std::vector<std::string> parts;
    size_t blank = mal.find(' ');
    parts.emplace_back(mal.substr(0, blank));
    if (blank != std::string_view::npos) parts.emplace_back(mal.substr(blank + 1));
    TDatetimeMasks m;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        const std::string upper = text::UpperCaseCp1252(part);
        // Once a date mask is found, a second part with date letters is treated as a time mask,
        // and raises the error if it has no colon.
        if (m.dateMask.empty() && (contains(upper, "YY") || contains(upper, "DD"))) {
            m.dateMask = upper;
        } else {
            std::string t = text::LowerCaseCp1252(part);
            // "mm" beside hours or seconds means minutes and becomes "nn": "HH:MM:SS" ends as
            // "hh:nn:ss" and "MM:SS" as "nn:ss".
            replaceAll(t, "hh:mm", "hh:nn");
            replaceAll(t, "hhmm", "hhnn");
            replaceAll(t, "mm:ss", "nn:ss");
            replaceAll(t, "mmss", "nnss");
            // "Tidsmaske må inneholde ":"" with å as the Windows-1252 byte.
            if (!contains(t, ":")) throw EFilterError("Tidsmaske må inneholde \":\""_cp1252);
            m.timeMask = t;
        }
    }
    return m;
}

// With a time mask but no blank in the text, the whole text counts as the date, so a date typed
// without its time is still checked.
std::string DatePartOf(const TDatetimeMasks& masks, std::string_view shown) {
    if (masks.dateMask.empty()) return {};
    if (masks.timeMask.empty()) return std::string(shown);
    return std::string(shown.substr(0, shown.find(' ')));
}

// The blank and all that follows are carried over: "01.01.25 12:30" with "01.01.2025" gives
// "01.01.2025 12:30".
std::string WithDatePart(const TDatetimeMasks& masks, std::string_view shown,
                         std::string_view datePart) {
    if (masks.timeMask.empty()) return std::string(datePart);
    const size_t blank = shown.find(' ');
    std::string out(datePart);
    if (blank != std::string_view::npos) out += shown.substr(blank);
    return out;
}

namespace {

// Without a blank there is no time yet; the empty result passes the check of the parts.
std::string timePartOf(const TDatetimeMasks& masks, std::string_view shown) {
    if (masks.dateMask.empty()) return std::string(shown);
    const size_t blank = shown.find(' ');
    return blank == std::string_view::npos ? std::string() : std::string(shown.substr(blank + 1));
}

}  // namespace

// Checks the date first and then the time, the latter on the text with the date already completed.
// A failure drops a rewrite found so far, because it starts a fresh result.
TExitCheckResult DatetimeEditExitCheck(const TDatetimeEditState& s) {
    // An empty field has nothing to check or guess from; refusing it would lock the focus.
    if (s.shown.empty() || !(s.autoGuess || s.defaultCheck)) return {};
    TExitCheckResult r;
    std::string shown = s.shown;
    if (!s.masks.dateMask.empty()) {
        std::string date = DatePartOf(s.masks, shown);
        // A short date is completed first and the completed text read again. If the first reading
        // gives 0 the text stays as typed and the second reading decides the failure.
        if (date.size() < s.masks.dateMask.size()) {
            const TPackedDate d = ParseDateText(date, s.masks.dateMask, s.dateWindow, s.autoGuess);
            if (d != 0) date = FormatPackedDate(d, s.masks.dateMask);
        }
        const TPackedDate d = ParseDateText(date, s.masks.dateMask, s.dateWindow, s.autoGuess);
        if (d == 0) {
            // Leaves without looking at the time part, so an unreadable date also means no
            // rewrite.
            if (!s.defaultCheck) return {};
            return failure("Dato er ikke korrekt", "Feil", TCheckIcon::Error);
        }
        if (contains(s.masks.dateMask, "YYYY")) {
            const std::string formatted = FormatPackedDate(d, s.masks.dateMask);
            // Compared with the field's own date part, so a date that was complete already causes
            // no write.
            if (formatted != DatePartOf(s.masks, shown)) {
                shown = WithDatePart(s.masks, shown, formatted);
                r.rewrite = shown;
            }
        }
    }
    if (!s.masks.timeMask.empty()) {
        const std::string time = timePartOf(s.masks, shown);
        // Hours may be 24 here, unlike in isClockTime, which stops at 23.
        const int limits[3] = {24, 59, 59};
        bool bad = false;
        for (int k = 0; k < 3; ++k) {
            const std::string part = text::FieldOf(time, k + 1, ':');
            // An empty part is passed over, so a time with its minutes still missing is accepted.
            if (part.empty()) continue;
            const int v = readDigits(part);
            bad = bad || v < 0 || v > limits[k];
        }
        if (bad) {
            // With the message switched off, the completed date in r is still handed back.
            if (!s.defaultCheck) return r;
            return failure("Klokkeslett er ikke korrekt", "Feil", TCheckIcon::Error);
        }
    }
    return r;
}

// ---- Check-digit edit ------------------------------------------------------------------------

std::string CdvPreset(TCDVKind kind) {
    // The sets in braces admit those characters without a fixed shape, while the # presets place
    // literals and limit the length. The organisation number admits letters and blanks, which stay
    // in its raw value.
    switch (kind) {
        case TCDVKind::cdv10: return "{0123456789}";
        case TCDVKind::cdv11: return "{0123456789-}";
        case TCDVKind::cdvFodselsnr: return "###### #####";
        case TCDVKind::cdvOrgnr: return "{NOno0123456789MVAmva }";
        case TCDVKind::cdvKontonr: return "#### ## #####";
    }
    return {};
}

TExitCheckResult CdvEditExitCheck(TCDVKind kind, std::string_view raw, bool acceptDate) {
    if (raw.empty()) return {};
    switch (kind) {
        case TCDVKind::cdv10:
        case TCDVKind::cdv11:
            if (IsCdvValid(raw, kind == TCDVKind::cdv10 ? 10 : 11)) return {};
            return failure("Tallrekken er ikke CDV-gyldig", "Feil", TCheckIcon::Warning);
        case TCDVKind::cdvFodselsnr:
            if (IsValidFodselsnr(raw)) return {};
            // Six digits pass as the birth date alone when the caller allows it.
            if (acceptDate && raw.size() == 6 && FodselsnrToDate(raw) != 0) return {};
            return failure("Fødselsnummer er ikke korrekt"_cp1252, "Feil", TCheckIcon::Warning);
        case TCDVKind::cdvOrgnr:
            // The raw value may read "NO 123 456 789 MVA", so the letters and blanks are taken out
            // before the digits are checked.
            if (IsValidOrgnr(text::KeepChars(raw, text::DigitSet()))) return {};
            return failure("Organisasjonsnr er ikke korrekt", "Feil", TCheckIcon::Warning);
        case TCDVKind::cdvKontonr:
            if (IsValidKontonr(raw)) return {};
            return failure("Kontonummer er ikke korrekt", "Feil", TCheckIcon::Warning);
    }
    return {};
}

// ---- Selection controls ----------------------------------------------------------------------

int StepSelectItem(const std::vector<std::string>& items, int index, bool down) {
    // From -1, Down selects the first item and Up stays at -1.
    const int n = static_cast<int>(items.size());
    auto isSeparator = [&](int i) { return items[static_cast<size_t>(i)] == "-"; };
    int next = down ? index + 1 : index - 1;
    if (next < 0 || next >= n) return index;
    if (isSeparator(next)) {
        // Steps over a single separator: from 0 in "a", "-", "b" Down gives 2. Two separators in a
        // row, or one at the end of the list, leave the index where it was.
        next += down ? 1 : -1;
        if (next < 0 || next >= n || isSeparator(next)) return index;
    }
    return next;
}

// Places the buttons row by row. With widths 30, 50, 40, two columns, left margin 4, top margin 6,
// gap 10 and rows of 20, the buttons stand at (8,5), (48,5) and (8,25), and the height is 46.
TRadioLayout LayoutRadioGroup(const TRadioLayoutInput& in) {
    TRadioLayout out;
    // At least one column, since the count is a divisor below.
    const int columns = std::max(in.maxColCount, 1);
    const int count = static_cast<int>(in.buttonWidths.size());
    int left = in.leftMargin * 2;
    int top = in.topMargin - 1;
    int width = 0;
    for (int i = 0; i < count; ++i) {
        // The width only grows from button to button and earlier places are not widened
        // afterwards: 30, 50, 40 become 30, 50, 50.
        width = std::max(width, in.buttonWidths[static_cast<size_t>(i)]);
        out.places.push_back({left, top, width});
        out.contentWidth = std::max(out.contentWidth, left + width);
        out.contentHeight = std::max(out.contentHeight, top + in.rowHeight);
        if ((i + 1) % columns == 0) {
            left = in.leftMargin * 2;
            top += in.rowHeight;
        } else {
            left += width + in.gapWidth;
        }
    }
    // True when all buttons fit in one row; height then stays 0 and the content size applies.
    out.autoSize = columns >= count;
    if (!out.autoSize) {
        // round(items / columns + 0,49): the rows a partly filled last row needs.
        const double rows = static_cast<double>(count) / columns + 0.49;
        // The cast cuts the fraction off, so adding 0.5 rounds. Three buttons in two columns give
        // 1.5 + 0.49 + 0.5 = 2.49, two rows; four give 2.99, also two.
        out.height = static_cast<int>(rows + 0.5) * in.rowHeight + in.topMargin;
    }
    return out;
}

// ---- Window places ---------------------------------------------------------------------------

std::optional<std::array<int, 4>> ParseFormPlace(std::string_view text) {
    // Left and top may be negative. A fifth field is not looked at.
    std::array<int, 4> v{};
    for (int k = 0; k < 4; ++k) {
        std::string field = text::FieldOf(text, k + 1, ',');
        while (!field.empty() && field.front() == ' ') field.erase(field.begin());
        while (!field.empty() && field.back() == ' ') field.pop_back();
        const char* end = field.data() + field.size();
        auto [ptr, ec] = std::from_chars(field.data(), end, v[static_cast<size_t>(k)]);
        // The number must fill the whole field, so "10px" is refused, as are an empty field and a
        // number too large for an int.
        if (field.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    }
    if (v[2] <= 0 || v[3] <= 0) return std::nullopt;
    return v;
}

// Does not check its input: a width or height of 0 is written, but ParseFormPlace will not read it
// back.
std::string FormatFormPlace(int left, int top, int width, int height) {
    return std::to_string(left) + ',' + std::to_string(top) + ',' + std::to_string(width) + ',' +
           std::to_string(height);
}

// ---- Colours ---------------------------------------------------------------------------------

std::uint32_t TintRgb(std::uint32_t rgb, int redChange, int greenChange, int blueChange,
                      int colorDepth, std::optional<std::uint32_t> readOnly, std::uint32_t window) {
    // Drops the top byte, so the comparisons below see the colour alone.
    rgb &= 0xFFFFFFu;
    if (colorDepth <= 15) return rgb;
    auto shift = [](std::uint32_t channel, int change) {
        // The change is read as a signed byte before it is added: 236 on a channel of 10 gives
        // -10, clamped to 0.
        const int delta = static_cast<std::int8_t>(static_cast<std::uint8_t>(change & 0xFF));
        return static_cast<std::uint32_t>(std::clamp(static_cast<int>(channel) + delta, 0, 255));
    };
    std::uint32_t r = shift((rgb >> 16) & 0xFF, redChange);
    std::uint32_t g = shift((rgb >> 8) & 0xFF, greenChange);
    std::uint32_t b = shift(rgb & 0xFF, blueChange);
    auto pack = [&] { return (r << 16) | (g << 8) | b; };
    // Only red is moved, by one step, and downwards at 255, so the colour stays as near as
    // possible while differing from the read-only one.
    if (readOnly && pack() == (*readOnly & 0xFFFFFFu)) r = r < 255 ? r + 1 : r - 1;
    // This test comes last, so the returned colour always differs from the window colour.
    if (pack() == (window & 0xFFFFFFu)) r = r > 0 ? r - 1 : r + 1;
    return pack();
}

}  // namespace korvant::controls
