/*
 * Turns raw values into shown text and back by a mask, and drives an edit control so that typing
 * keeps to that mask. TFilter::SetMask parses the mask into a kind and its settings, which
 * FormatText, UnformatText and Admits then follow. TTextFilter stores only the shown text and
 * derives the raw value from it; TEditFilter adds the control, its length limit, the caret and the
 * keys, and writes results through WriteControl. TEditFilter::Enter and Exit bracket the editing
 * of underscore masks, whose open places show as "_" in between. TChoiceList packs text and code
 * pairs into one string for TChoiceFilter, and FormatByMask picks between a choice list and a mask
 * for a single value.
 */
#include "controls/filters.h"
#include "text/cp1252_case.h"
#include "text/numbers.h"
#include "text/strings.h"

#include <algorithm>
#include <cmath>

namespace korvant::controls {

// While this is empty, TEditFilter::CalculatorKey does nothing. A true result makes it store the
// value.
CalculatorHookFn CalculatorHook;

namespace {

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// A number text, allowing blanks around it; false for anything else.
bool readNumber(std::string_view text, double& value) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // The value is set only on success, so a caller must not use it after false.
    auto v = text::TryCommaStrToFloat(text);
    if (!v) return false;
    value = *v;
    return true;
}

// The dot separates groups and the comma decimals, so "1.234,50" becomes "1234,50".
std::string withoutDots(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '.') out.push_back(c);
    return out;
}

// With hi below lo the result is lo, a case for which std::clamp is undefined.
int clampInt(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

}  // namespace

// ---- TCustomFilter ---------------------------------------------------------------------------

int TCustomFilter::GetDecimals() const { throw EFilterError("GetDecimals must be overridden"); }
// The value accessors of the base class throw, so a filter that lacks one of them fails on first
// use instead of returning a made-up value.
std::string TCustomFilter::GetStr() const { throw EFilterError("GetStr must be overridden"); }
void TCustomFilter::SetStr(std::string_view) { throw EFilterError("SetStr must be overridden"); }
std::string TCustomFilter::GetFmtStr() const { throw EFilterError("GetFmtStr must be overridden"); }
void TCustomFilter::SetFmtStr(std::string_view) {
    throw EFilterError("SetFmtStr must be overridden");
}
// Shown and raw text are the same unless a filter overrides these two, so they do not throw.
std::string TCustomFilter::FormatText(std::string_view raw) const { return std::string(raw); }
std::string TCustomFilter::UnformatText(std::string_view shown) const { return std::string(shown); }

// A raw text that is not a whole number counts as 0.
int TCustomFilter::AsInteger() const { return text::StrToIntDef(GetStr(), 0); }
void TCustomFilter::SetAsInteger(int value) { SetStr(std::to_string(value)); }
double TCustomFilter::AsFloat() const { return text::CommaStrToFloat(GetStr()); }
void TCustomFilter::SetAsFloat(double value) {
    // Uses ValueDecimals, not the shown decimals, because a factor makes the raw value need more
    // or fewer places.
    SetStr(text::FloatToCommaStr(value, ValueDecimals()));
}

// Goes to the raw form and back without storing anything, which makes it usable for trying out a
// candidate text.
std::string TCustomFilter::Reformat(std::string_view shown) const {
    return FormatText(UnformatText(shown));
}

// ---- TFilter ---------------------------------------------------------------------------------

void TFilter::SetMask(std::string_view mask) {
    // An unchanged mask returns without a call to MaskChanged, so repeated calls with the same
    // mask, as from FormatByMask, cost next to nothing.
    if (mask == mask_) return;
    mask_ = mask;
    // All settings go back to their defaults before parsing, or parts of the former mask would
    // survive in a shorter one.
    kind_ = FilterKind::fkPlain;
    decimals_ = 0;
    signMode_ = 0;
    thousands_ = false;
    postfix_.clear();
    factor_ = 1.0;
    hideZero_ = false;
    template_.clear();
    hasSet_ = false;
    setAny_ = false;
    set_.reset();
    keep_ = text::DigitSet();
    templateLength_ = 0;

    // The first character alone selects the kind. One not handled below, such as the "A" that
    // TEditFilter sets, leaves a plain filter.
    const char first = mask.empty() ? '\0' : mask[0];
    if (first == 'N' || first == 'T') {
        thousands_ = first == 'T';
        if (mask.size() > 1 && isDigit(static_cast<unsigned char>(mask[1])))
            decimals_ = mask[1] - '0';
        // "N" and "N0" are integers, "N2" is decimal, and a T mask groups thousands whatever its
        // decimals. A semicolon further on replaces each of these with the scaled kind.
        kind_ = thousands_ ? FilterKind::fkThousands
                           : (decimals_ > 0 ? FilterKind::fkDecimal : FilterKind::fkInteger);
        if (mask.size() >= 3) {
            // One minus allows a sign; two mean that only negative values are wanted.
            auto minus = std::count(mask.begin(), mask.end(), '-');
            signMode_ = minus >= 2 ? 2 : minus == 1 ? 1 : 0;
            hideZero_ = mask.find("H0") != std::string_view::npos;
            if (mask.find(';') != std::string_view::npos) {
                kind_ = FilterKind::fkScaled;
                std::string f2 = text::FieldOf(mask, 2, ';');
                std::string f3 = text::FieldOf(mask, 3, ';');
                double factor = text::CommaStrToFloat(f2);
                // UnformatText and CalculatorKey divide by the factor and ValueDecimals takes its
                // logarithm, so it must never be 0 or infinite.
                factor_ = (factor == 0.0 || !std::isfinite(factor)) ? 1.0 : factor;
                postfix_ = f3;
                // A lone field that does not begin with a digit is the postfix: "T0;kr" has the
                // postfix "kr", while "T2;100;%" has factor 100 and postfix "%".
                if (f3.empty() && !f2.empty() && !isDigit(static_cast<unsigned char>(f2[0])))
                    postfix_ = f2;
            }
        }
    } else if (first == '#' || first == 'D' || first == 'M' || first == 'Y' || first == 'h' ||
               first == 'm' || first == 'n' || first == 's') {
        // keep_ stays the digit set here, so the raw value of a # or date template holds digits
        // only.
        kind_ = FilterKind::fkTemplate;
        template_ = mask;
        templateLength_ = static_cast<int>(mask.size());
    } else if (first == '{') {
        kind_ = FilterKind::fkTemplate;
        hasSet_ = true;
        // Without a closing brace the rest of the mask is the set and there is no template.
        size_t close = mask.find('}', 1);
        std::string_view set =
            mask.substr(1, close == std::string_view::npos ? mask.npos : close - 1);
        if (close != std::string_view::npos) template_ = mask.substr(close + 1);
        set_ = text::MakeCharSet(set);
        setAny_ = set.find('*') != std::string_view::npos;
        // A set that begins with "*" keeps digits and the bytes from "A" up in the raw value;
        // blanks and the punctuation below "A" fall out.
        if (!set.empty() && set[0] == '*') {
            keep_ = text::DigitSet();
            for (int c = 'A'; c < 256; ++c) keep_.set(static_cast<size_t>(c));
        } else {
            keep_ = set_;
        }
        // Only a template that starts with # right behind the brace gives a length; otherwise 0
        // tells MaskChanged that the mask sets no limit.
        if (close != std::string_view::npos && close + 1 < mask.size() && mask[close + 1] == '#')
            templateLength_ = static_cast<int>(template_.size());
    } else if (first == '_') {
        kind_ = FilterKind::fkUnderscore;
        template_ = mask;
        templateLength_ = static_cast<int>(mask.size());
    }
    // Must come last: the text filters reformat their text from here and need the new settings
    // complete.
    MaskChanged(templateLength_);
}

// A bare TFilter holds no text, so there is nothing to bring in line with the new mask.
void TFilter::MaskChanged(int) {}

bool TFilter::IsNumberKind() const {
    return kind_ == FilterKind::fkDecimal || kind_ == FilterKind::fkInteger ||
           kind_ == FilterKind::fkThousands || kind_ == FilterKind::fkScaled;
}

// The places the raw value needs to keep what is shown. With "T2;100;%" the shift is 2, so 5,25 %
// is stored with four decimals as 0,0525. A factor below 1 takes places away, but not below 0.
int TFilter::ValueDecimals() const {
    if (kind_ != FilterKind::fkScaled || factor_ == 1.0) return decimals_;
    long shift = std::lround(std::log10(std::fabs(factor_)));
    return static_cast<int>(std::clamp<long>(decimals_ + shift, 0, 30));
}

// The date and time letters are digit places in each template, also in one that follows a set in
// braces.
bool TFilter::IsTemplateLiteral(unsigned char c) const {
    switch (c) {
        case '#':
        case 'D':
        case 'M':
        case 'Y':
        case 'h':
        case 'm':
        case 'n':
        case 's': return false;
        default: return true;
    }
}

// Date and time templates are those without a set and without #. In them the user may type the
// separators, which TypeChar treats separately.
bool TFilter::IsDateTimeTemplate() const {
    return kind_ == FilterKind::fkTemplate && !hasSet_ && mask_.find('#') == std::string::npos;
}

// Gives a letter the case the set holds: with "{ABC}" a typed "b" becomes "B". A character in
// neither case comes back unchanged, which happens when "*" admits it.
unsigned char TFilter::SetMemberForm(unsigned char c) const {
    if (set_.test(c)) return c;
    if (set_.test(text::UpperCp1252(c))) return text::UpperCp1252(c);
    if (set_.test(text::LowerCp1252(c))) return text::LowerCp1252(c);
    return c;
}

// Tells whether a key is accepted at all; whether it fits at the caret is settled in TypeChar. An
// empty mask admits any character from the blank upwards.
bool TFilter::Admits(unsigned char c) const {
    const char first = mask_.empty() ? 'A' : mask_[0];
    switch (first) {
        case '#':
        case '_': return isDigit(c);
        case 'D':
        case 'M':
        case 'Y':
        case 'h':
        case 'm':
        case 'n':
        case 's':
            // A separator is admitted if the template contains it, so "DD.MM.YYYY" takes a dot but
            // no slash.
            return isDigit(c) || (IsTemplateLiteral(c) &&
                                  template_.find(static_cast<char>(c)) != std::string::npos);
        case 'N':
        case 'T':
            if (isDigit(c)) return true;
            // Both marks are accepted as the decimal sign; TypeChar turns the dot into a comma.
            if (decimals_ > 0 && (c == '.' || c == ',')) return true;
            return signMode_ != 0 && c == '-';
        case '{':
            return setAny_ || set_.test(c) || set_.test(text::UpperCp1252(c)) ||
                   set_.test(text::LowerCp1252(c));
        default: return c >= 32;
    }
}

// Each pair is the start and the position behind the end of a run: "__.__" gives (0,2) and (3,5).
std::vector<std::pair<int, int>> TFilter::UnderscoreFields() const {
    std::vector<std::pair<int, int>> fields;
    const int n = static_cast<int>(template_.size());
    for (int i = 0; i < n;) {
        if (template_[static_cast<size_t>(i)] != '_') {
            ++i;
            continue;
        }
        int b = i;
        while (i < n && template_[static_cast<size_t>(i)] == '_') ++i;
        fields.emplace_back(b, i);
    }
    return fields;
}

// Deals the digit runs of the text out to the fields. With "__.__.____" the text "010125" gives
// "01.01.25__" with placeholders and "01.01.25" without. Digits left after the last field are
// dropped.
std::string TFilter::MergeUnderscore(std::string_view text, bool placeholders) const {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    std::vector<std::string> runs;
    while (i < text.size()) {
        if (!isDigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        size_t b = i;
        while (i < text.size() && isDigit(static_cast<unsigned char>(text[i]))) ++i;
        runs.emplace_back(text.substr(b, i - b));
    }
    std::string out = template_;
    size_t nextRun = 0;
    std::string carry;
    size_t filledEnd = 0;
    for (auto [b, e] : UnderscoreFields()) {
        const size_t len = static_cast<size_t>(e - b);
        // A new run is taken only when the former one is used up. A long run thus flows on into
        // the next field, while separated runs start in a field of their own.
        if (carry.empty() && nextRun < runs.size()) carry = runs[nextRun++];
        std::string content = carry.substr(0, std::min(len, carry.size()));
        carry.erase(0, content.size());
        for (size_t k = 0; k < len; ++k)
            out[static_cast<size_t>(b) + k] =
                k < content.size() ? content[k] : (placeholders ? '_' : ' ');
        if (!content.empty()) filledEnd = static_cast<size_t>(e);
    }
    if (placeholders) return out;
    // Cuts the literals behind the last filled field, so a text without digits becomes empty
    // instead of bare separators.
    out.resize(filledEnd);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string TFilter::UnderscorePlaceholders(std::string_view text) const {
    if (kind_ != FilterKind::fkUnderscore) return std::string(text);
    // A text of the template's length with the literals in place is already the editing form.
    // Merging it would move digits to earlier fields: "__.12" would turn into "12.__".
    bool shaped = text.size() == template_.size();
    for (size_t i = 0; shaped && i < text.size(); ++i)
        if (template_[i] != '_' && text[i] != template_[i]) shaped = false;
    if (!shaped) return MergeUnderscore(text, true);
    // Already the editing form: close up each field's digits, keep the fields where they are.
    std::string out = template_;
    // Digits move left within their own field only: "_1.2_" becomes "1_.2_".
    for (auto [b, e] : UnderscoreFields()) {
        int k = b;
        for (int i = b; i < e; ++i)
            if (isDigit(static_cast<unsigned char>(text[static_cast<size_t>(i)])))
                out[static_cast<size_t>(k++)] = text[static_cast<size_t>(i)];
    }
    return out;
}

std::string TFilter::FormatText(std::string_view raw) const {
    // An empty value is shown empty in each kind; it does not become a zero or a row of literals.
    if (raw.empty()) return {};
    double value = 0;
    switch (kind_) {
        case FilterKind::fkDecimal:
            // Text that is not a number is shown as it is, so a wrong value stays visible instead
            // of vanishing.
            if (!readNumber(raw, value)) return std::string(raw);
            return text::FloatToCommaStr(value, decimals_);
        case FilterKind::fkInteger:
            if (hideZero_ && text::CommaStrToFloat(raw) == 0.0) return {};
            return std::string(raw);
        case FilterKind::fkThousands: {
            if (hideZero_ && text::CommaStrToFloat(raw) == 0.0) return {};
            // Without decimals the digits are grouped as text, with no detour through a double
            // that could cost digits of a long number.
            if (decimals_ == 0) return text::GroupThousands(raw);
            if (!readNumber(raw, value)) return std::string(raw);
            std::string s = text::FloatToThousandsStr(value, decimals_);
            // A value that only rounds to zero is hidden too, or it would show 0,00 once.
            if (hideZero_ && s.find_first_of("123456789") == std::string::npos) return {};
            return s;
        }
        // Puts in the literals the text lacks: "12345678901" with "####.##.#####" gives
        // "1234.56.78901". Literals already in place are not doubled, so an already formatted text
        // comes through unchanged.
        case FilterKind::fkTemplate: {
            std::string s(raw);
            for (size_t i = 0; i < template_.size(); ++i) {
                // Stops one place behind the end of the text, so a literal that comes next is
                // added at once: "1234" becomes "1234.".
                if (s.size() < i) break;
                const char t = template_[i];
                if (IsTemplateLiteral(static_cast<unsigned char>(t)) &&
                    (i >= s.size() || s[i] != t))
                    s.insert(i, 1, t);
            }
            return s;
        }
        case FilterKind::fkUnderscore: return MergeUnderscore(raw, false);
        case FilterKind::fkScaled: {
            if (!readNumber(raw, value)) return std::string(raw);
            // The raw value is multiplied for showing: 0,0525 with "T2;100;%" gives "5,25 %".
            if (factor_ != 1.0) value *= factor_;
            std::string s = thousands_ ? text::FloatToThousandsStr(value, decimals_)
                                       : text::FloatToCommaStr(value, decimals_);
            if (!s.empty() && !postfix_.empty()) s += ' ' + postfix_;
            return s;
        }
        case FilterKind::fkPlain: break;
    }
    return std::string(raw);
}

std::string TFilter::UnformatText(std::string_view shown) const {
    switch (kind_) {
        case FilterKind::fkThousands: return withoutDots(shown);
        case FilterKind::fkTemplate: return text::KeepChars(shown, keep_);
        // Takes the first word only, which leaves the postfix out, and divides by the factor:
        // "5,25 %" goes back to "0,0525".
        case FilterKind::fkScaled: {
            size_t b = shown.find_first_not_of(' ');
            if (b == std::string_view::npos) return {};
            size_t e = shown.find(' ', b);
            std::string word =
                withoutDots(shown.substr(b, e == std::string_view::npos ? shown.npos : e - b));
            // With factor 1 the typed text is returned as it stands, without a rounding
            // conversion.
            if (factor_ == 1.0 || word.empty()) return word;
            return text::FloatToCommaStr(text::CommaStrToFloat(word) / factor_, ValueDecimals());
        }
        // For integer, decimal, plain and underscore masks the shown text is the raw value.
        default: return std::string(shown);
    }
}

// ---- TTextFilter -----------------------------------------------------------------------------

void TTextFilter::SetStr(std::string_view raw) { shown_ = FormatText(raw); }

// The raw value is worked out from the shown text, so it has no more precision than the field
// shows: 0,001 set with two decimals reads back as 0,00.
std::string TTextFilter::GetStr() const { return saveLiterals_ ? shown_ : UnformatText(shown_); }

// Passes through the raw form, so SetStr remains the one way in and an edit filter also updates
// its control.
void TTextFilter::SetFmtStr(std::string_view shown) { SetStr(UnformatText(shown)); }

void TTextFilter::ResetText() { shown_.clear(); }

// The old shown text is read by the rules of the new mask, since the settings have already
// changed. The copy keeps the argument valid while shown_ is replaced.
void TTextFilter::MaskChanged(int) {
    if (!shown_.empty()) SetFmtStr(std::string(shown_));
}

// ---- TEditFilter -----------------------------------------------------------------------------

TEditFilter::TEditFilter(IEditControl& control) : control_(control) {
    // The text is empty, so setting the mask touches the control not yet: the control may
    // still be under construction.
    SetMask("A");
}

std::string TEditFilter::CutToMaxLen(std::string_view text) const {
    // A limit guessed from the width only stops typing: a longer value from a file or from code
    // must survive, or saving would write it back cut.
    if (maxLen_ > 0 && !maxLenDerived_ && text.size() > static_cast<size_t>(maxLen_))
        return std::string(text.substr(0, static_cast<size_t>(maxLen_)));
    return std::string(text);
}

// Estimates how many characters fit: a width of 100 with an average of 6 gives 100 / 7 - 1 = 13.
// The added 1 also keeps an average of 0 from dividing by zero. A control without width leaves the
// limit at 0, so a later call tries again.
void TEditFilter::DeriveMaxLen() {
    const int width = control_.ClientWidth();
    const int average = control_.AverageCharWidth();
    if (width <= 0 || average < 0) return;
    const int derived = width / (average + 1) - 1;
    if (derived > 0) {
        maxLen_ = derived;
        maxLenDerived_ = true;
    }
}

// Cuts once and gives the same text to shown_ and the control, so that the two stay equal.
void TEditFilter::WriteControl(std::string_view text) {
    shown_ = CutToMaxLen(text);
    control_.SetText(shown_);
    if (sendChange_) SendChangeNotification();
}

// A limit set here counts as real, not derived, so a longer text is cut at once. Zero or less
// means no limit.
void TEditFilter::SetMaxLen(int maxLen) {
    maxLen_ = std::max(maxLen, 0);
    maxLenDerived_ = false;
    if (maxLen_ > 0 && shown_.size() > static_cast<size_t>(maxLen_))
        WriteControl(std::string(shown_));
}

void TEditFilter::SetStr(std::string_view raw) {
    std::string s = FormatText(raw);
    // Measured only when there is a text to show, so that an empty value does not touch the
    // control.
    if (!s.empty() && maxLen_ == 0) DeriveMaxLen();
    s = CutToMaxLen(s);
    // The cut comes before the comparison. An unchanged text is not written, which spares the
    // caret and the change notification.
    if (s != shown_) WriteControl(s);
}

void TEditFilter::ResetText() {
    editable_ = true;
    maxLen_ = 0;
    maxLenDerived_ = false;
    // Remembered before the text is cleared; the control still holds the old text and is emptied
    // at the end.
    const bool hadText = !shown_.empty();
    // Cleared before the mask changes, or MaskChanged would reformat the old text and write it
    // back.
    TTextFilter::ResetText();
    SetMask("A");
    if (hadText) WriteControl("");
}

void TEditFilter::MaskChanged(int templateLength) {
    // The limit is set before the reformatting below, so the text is cut to the new template. A
    // mask without a template length leaves the former limit in force.
    if (templateLength != 0) {
        maxLen_ = templateLength;
        maxLenDerived_ = false;
    }
    TTextFilter::MaskChanged(templateLength);
}

int TEditFilter::GetSelStart() const { return control_.SelStart(); }
void TEditFilter::SetCaret(int pos) { control_.SetSelection(pos, 0); }
int TEditFilter::GetSelLength() const { return control_.SelLength(); }
void TEditFilter::SetSelLength(int length) { control_.SetSelection(GetSelStart(), length); }
void TEditFilter::SelectAll() {
    control_.SetSelection(0, static_cast<int>(control_.Text().size()));
}
void TEditFilter::SendChangeNotification() { control_.NotifyChange(); }

// Number of characters before the postfix: 4 for "5,25 %". If the postfix is no longer whole, the
// number ends at the first blank.
int TEditFilter::NumberPartLength(std::string_view text) const {
    if (Kind() != FilterKind::fkScaled || Postfix().empty()) return static_cast<int>(text.size());
    const std::string suffix = ' ' + Postfix();
    if (text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix)
        return static_cast<int>(text.size() - suffix.size());
    size_t blank = text.find(' ');
    return static_cast<int>(blank == std::string_view::npos ? text.size() : blank);
}

void TEditFilter::Enter() {
    if (maxLen_ == 0) DeriveMaxLen();
    if (Kind() == FilterKind::fkUnderscore) {
        reformatting_ = true;
        // From here until Exit the shown text carries "_" in its open places, so the digit
        // positions stay fixed while the user types.
        std::string filled = UnderscorePlaceholders(shown_);
        if (filled != control_.Text()) WriteControl(filled);
        reformatting_ = false;
        // The caret goes to the first open place, or to the end when every place is filled.
        size_t first = shown_.find('_');
        SetCaret(static_cast<int>(first == std::string::npos ? shown_.size() : first));
    }
}

// Takes over a text that reached the control by another way than the keys. It is cut to the limit
// but not reformatted.
void TEditFilter::Change() {
    std::string text = control_.Text();
    std::string cut = CutToMaxLen(text);
    if (cut.size() != text.size()) {
        // Pasted or set past the limit: the control must not hold more than the filter shows.
        const int caret = std::min(GetSelStart(), static_cast<int>(cut.size()));
        // Written directly instead of through WriteControl, so this correction sends no
        // notification of its own. The caret is read beforehand, as replacing the text may move
        // it.
        control_.SetText(cut);
        SetCaret(caret);
    }
    shown_ = cut;
}

void TEditFilter::Exit() {
    if (shown_.empty()) return;
    // A zero is removed first, before the decimals branch could write it out as "0,00".
    if (HideZero() && AsFloat() == 0.0) {
        WriteControl("");
    } else if (Kind() == FilterKind::fkUnderscore) {
        // Reads the editing form back without placeholders: "01.01.25__" becomes "01.01.25", and a
        // field without digits becomes empty.
        SetStr(GetStr());
    } else if (GetDecimals() > 0) {
        // Fills in the decimals left out while typing: "5" with "N2" becomes "5,00". Cutting
        // before the comparison avoids a write when only the limit makes the difference.
        std::string r = CutToMaxLen(Reformat(shown_));
        if (r != shown_) WriteControl(r);
    }
}

// Returns true for backspace and printable characters even if nothing changed, since a refused key
// has been dealt with too.
bool TEditFilter::KeyPress(char key) {
    const auto c = static_cast<unsigned char>(key);
    if (c < 32 || c == 127) {
        if (c == '\r' || c == '\n') {
            // Drops the selection but lets the key through to the caller.
            SetCaret(GetSelStart());
            return false;
        }
        if (c == 8) {
            if (editable_) Delete(true, false);
            return true;
        }
        return false;
    }
    if (editable_) TypeChar(c);
    return true;
}

// Rebuilds a number from its digits, comma and sign, and groups it anew. Returns false when there
// are more decimals than the mask has, which refuses the key.
bool TEditFilter::InsertNumber(const std::string& candidate, int caret, std::string& out,
                               int& outCaret) const {
    std::string t;
    t.reserve(candidate.size());
    for (char ch : candidate)
        if (isDigit(static_cast<unsigned char>(ch)) || ch == ',' || ch == '-') t.push_back(ch);
    size_t comma = t.find(',');
    if (comma != std::string::npos && static_cast<int>(t.size() - comma - 1) > GetDecimals())
        return false;
    // In negative-only mode the sign appears with the first non-zero value: "5" becomes "-5",
    // while "0" stays as typed.
    if (SignMode() == 2 && !t.empty() && t[0] != '-' && text::CommaStrToFloat(t) != 0.0)
        t.insert(t.begin(), '-');
    if (Thousands()) t = text::GroupThousands(t);
    // The caret keeps its distance from the end: "1234" with the caret at 4 becomes "1.234" with
    // the caret at 5. The postfix is added after this, so it does not count.
    outCaret = clampInt(caret + static_cast<int>(t.size()) - static_cast<int>(candidate.size()), 0,
                        static_cast<int>(t.size()));
    out = t;
    if (!Postfix().empty() && !t.empty()) out += ' ' + Postfix();
    return true;
}

// Builds the text as it would be after the key, tests and reformats it, and writes it only if it
// holds. Each early return leaves the control as it was.
void TEditFilter::TypeChar(unsigned char c) {
    if (Kind() == FilterKind::fkUnderscore) {
        TypeUnderscore(c);
        return;
    }
    if (!Admits(c)) return;
    const std::string text = control_.Text();
    const bool number = IsNumberKind();
    const int textLen = static_cast<int>(text.size());
    const int numLen = number ? NumberPartLength(text) : textLen;
    // Selection and caret are confined to the number, so a key typed behind the postfix lands at
    // the end of the number.
    int ss = clampInt(GetSelStart(), 0, numLen);
    int sl = clampInt(GetSelLength(), 0, numLen - ss);

    if (number && c == '.') c = ',';
    if (HasCharSet()) c = SetMemberForm(c);
    std::string rest = text.substr(0, static_cast<size_t>(numLen));
    rest.erase(static_cast<size_t>(ss), static_cast<size_t>(sl));
    std::string candidate = rest;
    candidate.insert(static_cast<size_t>(ss), 1, static_cast<char>(c));
    int caret = ss + 1;
    const std::string tail = text.substr(static_cast<size_t>(numLen));
    // The postfix counts towards the limit. The result is measured again further down, because
    // formatting can lengthen it.
    if (maxLen_ > 0 && candidate.size() + tail.size() > static_cast<size_t>(maxLen_)) return;

    std::string out;
    int outCaret = caret;
    if (number) {
        const size_t minus = rest.find('-');
        // A minus may stand only in front, and only once. The test uses the text without the
        // selection, so a selected sign can be replaced.
        if (c == '-' && (ss != 0 || minus != std::string::npos)) return;
        // Nothing goes in front of the sign.
        if (c != '-' && minus != std::string::npos && static_cast<size_t>(ss) <= minus) return;
        if (c == ',' && rest.find(',') != std::string::npos) return;
        if (!InsertNumber(candidate, caret, out, outCaret)) return;
    } else if (Kind() == FilterKind::fkTemplate && !IsDateTimeTemplate()) {
        // The literals are placed anew around the added character: "123" and a typed 4 give
        // "1234.", with the caret moved on from 4 to 5.
        out = Reformat(candidate);
        outCaret = caret + static_cast<int>(out.size()) - static_cast<int>(candidate.size());
    } else if (Kind() == FilterKind::fkTemplate) {
        if (!isDigit(c) && IsTemplateLiteral(c)) {
            // A separator needs a digit before it. This also ignores a dot typed right after the
            // one that was filled in by itself.
            if (ss == 0 ||
                !isDigit(static_cast<unsigned char>(candidate[static_cast<size_t>(ss - 1)])))
                return;
            // A lone digit before the separator gets a leading zero: "1" and a dot give "01.",
            // with the caret at 3. Testing for 1 first keeps the index from going below 0.
            if (ss == 1 ||
                !isDigit(static_cast<unsigned char>(candidate[static_cast<size_t>(ss - 2)]))) {
                candidate.insert(static_cast<size_t>(ss - 1), 1, '0');
                ++caret;
            }
        }
        out = Reformat(candidate);
        outCaret = caret + static_cast<int>(out.size()) - static_cast<int>(candidate.size());
    } else {
        out = candidate;
    }
    // Refused rather than cut: cutting would silently change the typed value.
    if (maxLen_ > 0 && out.size() > static_cast<size_t>(maxLen_)) return;
    // Keeps the caret out of the postfix.
    outCaret = clampInt(outCaret, 0, number ? NumberPartLength(out) : static_cast<int>(out.size()));
    WriteControl(out);
    SetCaret(outCaret);
}

// Serves both Backspace and Delete. A selection is removed whole; without one a single character
// goes, left of the caret for Backspace and right of it for Delete.
void TEditFilter::Delete(bool backspace, bool shift) {
    const std::string text = control_.Text();
    const int len = static_cast<int>(text.size());
    int ss = clampInt(GetSelStart(), 0, len);
    int sl = clampInt(GetSelLength(), 0, len - ss);
    // Shift+Delete is a cut: the selected text, postfix included, is copied before anything is
    // removed.
    if (shift && !backspace && sl > 0)
        control_.CopyToClipboard(
            std::string_view(text).substr(static_cast<size_t>(ss), static_cast<size_t>(sl)));
    if (Kind() == FilterKind::fkUnderscore) {
        DeleteUnderscore(backspace, ss, sl);
        return;
    }
    // The postfix is not the user's to delete.
    const int numLen = IsNumberKind() ? NumberPartLength(text) : len;
    const bool hadSelection = sl > 0;
    if (ss > numLen) ss = numLen;
    sl = clampInt(sl, 0, numLen - ss);
    // The selection lay wholly in the postfix. Going on would delete one character of the number
    // instead.
    if (hadSelection && sl == 0) {
        SetCaret(ss);
        return;
    }
    int from = ss;
    if (sl == 0) {
        if (backspace) {
            if (ss == 0) return;
            from = ss - 1;
        } else if (ss >= numLen) {
            return;
        }
        // A group separator comes back at once: take the digit behind it instead.
        if (Thousands() && text[static_cast<size_t>(from)] == '.') {
            if (backspace) {
                if (from == 0) return;
                --from;
            } else {
                if (from + 1 >= numLen) return;
                ++from;
            }
        }
    }
    const int count = sl > 0 ? sl : 1;
    std::string num = text.substr(0, static_cast<size_t>(numLen));
    num.erase(static_cast<size_t>(from), static_cast<size_t>(count));
    int caret = from;
    std::string out;
    // Groups the digits left over: Backspace at the end of "12.345" leaves "12.34", which becomes
    // "1.234" with the caret at 5.
    if (Kind() == FilterKind::fkThousands || Kind() == FilterKind::fkScaled) {
        const int before = static_cast<int>(num.size());
        if (Thousands()) num = text::GroupThousands(withoutDots(num));
        caret = clampInt(caret + static_cast<int>(num.size()) - before, 0,
                         static_cast<int>(num.size()));
        out = num;
        // The postfix goes with the last digit, so an emptied field is really empty.
        if (!Postfix().empty() && !num.empty()) out += ' ' + Postfix();
    } else {
        // Not reformatted on purpose of the literals: a template would put a trailing dot back at
        // once, and Backspace could never get past it.
        out = num + text.substr(static_cast<size_t>(numLen));
    }
    WriteControl(out);
    SetCaret(caret);
}

namespace {

// Gives -1 for a literal or a position outside the text, which is how the callers recognise places
// to skip.
int fieldIndexAt(const std::vector<std::pair<int, int>>& fields, int pos) {
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].first <= pos && pos < fields[i].second) return static_cast<int>(i);
    return -1;
}

}  // namespace

// Overwrites one place in the editing form. Unlike in the other kinds nothing behind it is pushed
// along, so the later fields keep their digits.
void TEditFilter::TypeUnderscore(unsigned char c) {
    if (!isDigit(c)) return;
    std::string text = UnderscorePlaceholders(control_.Text());
    const int n = static_cast<int>(text.size());
    const auto fields = UnderscoreFields();
    int ss = clampInt(GetSelStart(), 0, n);
    int sl = clampInt(GetSelLength(), 0, n - ss);
    if (sl > 0) {
        // A selection loses its digits but keeps its literals, so the text does not change length.
        for (int p = ss; p < ss + sl; ++p)
            if (fieldIndexAt(fields, p) >= 0) text[static_cast<size_t>(p)] = '_';
        text = UnderscorePlaceholders(text);
    }
    int p = ss;
    while (p < n && fieldIndexAt(fields, p) < 0) ++p;
    // Behind the last field there is no place for the digit.
    if (p >= n) return;
    const int f = fieldIndexAt(fields, p);
    const auto [b, e] = fields[static_cast<size_t>(f)];
    text[static_cast<size_t>(p)] = static_cast<char>(c);
    // Closing up moves the new digit left past open places, so its final place is the field start
    // plus the digits before it. A 5 typed at place 1 of "__.__" ends at place 0, with the caret
    // at 1.
    int placed = b;
    for (int i = b; i < p; ++i)
        placed += isDigit(static_cast<unsigned char>(text[static_cast<size_t>(i)]));
    text = UnderscorePlaceholders(text);
    int caret = placed + 1;
    // A full field sends the caret on to the next one, over the literals between them.
    if (caret >= e && static_cast<size_t>(f) + 1 < fields.size())
        caret = fields[static_cast<size_t>(f) + 1].first;
    WriteControl(text);
    SetCaret(caret);
}

void TEditFilter::DeleteUnderscore(bool backspace, int ss, int sl) {
    const std::string before = control_.Text();
    std::string text = UnderscorePlaceholders(before);
    const int n = static_cast<int>(text.size());
    const auto fields = UnderscoreFields();
    ss = clampInt(ss, 0, n);
    sl = clampInt(sl, 0, n - ss);
    int caret = ss;
    if (sl > 0) {
        for (int p = ss; p < ss + sl; ++p)
            if (fieldIndexAt(fields, p) >= 0) text[static_cast<size_t>(p)] = '_';
    } else {
        // Backspace looks left of the caret and Delete from the caret on, both passing over
        // literals to the nearest place of a field.
        int p = backspace ? ss - 1 : ss;
        if (backspace) {
            while (p >= 0 && fieldIndexAt(fields, p) < 0) --p;
        } else {
            while (p < n && fieldIndexAt(fields, p) < 0) ++p;
        }
        if (p < 0 || p >= n) return;
        // The caret moves even when that place is open, so repeated Backspace travels through
        // empty fields.
        caret = p;
        const auto [b, e] = fields[static_cast<size_t>(fieldIndexAt(fields, p))];
        if (isDigit(static_cast<unsigned char>(text[static_cast<size_t>(p)]))) {
            int digits = 0;
            for (int i = b; i < e; ++i)
                digits += isDigit(static_cast<unsigned char>(text[static_cast<size_t>(i)]));
            if (digits == 1) {
                text[static_cast<size_t>(p)] = '_';
            } else {
                // The open place is put back at the end of the same field, so the digits behind
                // close up and later fields do not move: deleting the 1 of "12.__" gives "2_.__".
                text.erase(static_cast<size_t>(p), 1);
                text.insert(static_cast<size_t>(e - 1), 1, '_');
            }
        }
    }
    text = UnderscorePlaceholders(text);
    if (text != before) WriteControl(text);
    SetCaret(caret);
}

// Moves to the start of the nearest field beyond the caret. Backwards from inside a field, that is
// first the start of the same field. False means there was none, and the key is left to the
// caller.
bool TEditFilter::MoveField(bool forward) {
    const int caret = clampInt(GetSelStart(), 0, static_cast<int>(control_.Text().size()));
    const auto fields = UnderscoreFields();
    if (forward) {
        for (auto [b, e] : fields)
            if (b > caret) {
                SetCaret(b);
                return true;
            }
        return false;
    }
    for (auto it = fields.rbegin(); it != fields.rend(); ++it)
        if (it->first < caret) {
            SetCaret(it->first);
            return true;
        }
    return false;
}

// The same test as MoveField makes going forward, without moving: in the last field Tab is free to
// leave the control.
bool TEditFilter::WantsTab() const {
    if (Kind() != FilterKind::fkUnderscore) return false;
    const int caret = control_.SelStart();
    for (auto [b, e] : UnderscoreFields())
        if (b > caret) return true;
    return false;
}

void TEditFilter::CalculatorKey(EditKey key) {
    // F12 passes on an empty operator.
    const char* op = "";
    switch (key) {
        case EditKey::Divide: op = "/"; break;
        case EditKey::Multiply: op = "*"; break;
        case EditKey::Add: op = "+"; break;
        case EditKey::Subtract: op = "-"; break;
        default: break;
    }
    if (!CalculatorHook) return;
    // The calculator works on the value as shown, 5,25 for a raw 0,0525 with factor 100; the
    // result is divided again before it is stored.
    double value = AsFloat() * Factor();
    // The raw value keeps the decimals of the scaled value, or 5,25 % would come back as 5,00 %.
    if (CalculatorHook(value, op)) SetStr(text::FloatToCommaStr(value / Factor(), ValueDecimals()));
}

bool TEditFilter::KeyDown(EditKey key, KeyModifiers mods) {
    // These keys count as handled even without a calculator, so the control does not act on them.
    // A read-only field lets them through.
    if (mods.ctrl && IsNumberKind() && editable_) {
        switch (key) {
            case EditKey::Divide:
            case EditKey::Multiply:
            case EditKey::Add:
            case EditKey::Subtract:
            case EditKey::F12: CalculatorKey(key); return true;
            default: break;
        }
    }
    const bool underscore = Kind() == FilterKind::fkUnderscore;
    switch (key) {
        case EditKey::Delete:
            // A read-only field still takes the key as handled, so the control does not delete by
            // itself.
            if (editable_) Delete(false, mods.shift);
            return true;
        // False once there is no further field, which lets Tab and the arrows below do their usual
        // work.
        case EditKey::Tab: return underscore && !mods.ctrl && MoveField(!mods.shift);
        case EditKey::Left: return underscore && !mods.shift && !mods.ctrl && MoveField(false);
        case EditKey::Right: return underscore && !mods.shift && !mods.ctrl && MoveField(true);
        default: return false;
    }
}

// ---- TChoiceList -----------------------------------------------------------------------------

namespace {
// Stands in for a backslash inside an item, because the packed string uses the backslash between
// items.
constexpr char kProtected = static_cast<char>(0xFF);

std::vector<std::string> splitPacked(const std::string& packed, int count) {
    std::vector<std::string> items;
    // The count must come along: an empty string can be no items or one empty item.
    if (count == 0) return items;
    size_t start = 0;
    for (;;) {
        size_t sep = packed.find('\\', start);
        items.push_back(
            packed.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
        if (sep == std::string::npos) break;
        start = sep + 1;
    }
    return items;
}
}  // namespace

std::string TChoiceList::Protect(std::string_view item) {
    std::string s(item);
    std::replace(s.begin(), s.end(), '\\', kProtected);
    return s;
}

std::string TChoiceList::Unprotect(std::string_view item) {
    std::string s(item);
    std::replace(s.begin(), s.end(), kProtected, '\\');
    return s;
}

// Brings "text=code" into the stored form, so "Oslo=0301" becomes "Oslo[0301]". Only the first
// equals sign separates; later ones stay in the code.
std::string TChoiceList::Convert(std::string_view item) {
    size_t eq = item.find('=');
    if (eq == std::string_view::npos) return Protect(item);
    return Protect(std::string(item.substr(0, eq)) + "[" + std::string(item.substr(eq + 1)) + "]");
}

// Inside an update the change is only remembered; EndUpdate calls this again when the outermost
// one closes, so a group of changes gives one notification.
void TChoiceList::Changed() {
    pending_ = true;
    if (updates_ == 0) {
        // Cleared before the callback, so a change made by the callback itself is announced in its
        // own right.
        pending_ = false;
        if (onChange_) onChange_(*this);
    }
}

void TChoiceList::EndUpdate() {
    // A surplus call does not take the counter below 0, which would block later notifications.
    if (updates_ > 0) --updates_;
    if (updates_ == 0 && pending_) Changed();
}

// Expects items in their stored form, as splitPacked gives them. Unprotected ones could contain a
// backslash and fall apart into two.
void TChoiceList::Rebuild(const std::vector<std::string>& items) {
    packed_.clear();
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) packed_ += '\\';
        packed_ += items[i];
    }
    count_ = static_cast<int>(items.size());
}

// Accepts two forms. Text with line feeds is read line by line through Add, which also converts
// "text=code"; other text is taken as an already packed list and stored without conversion.
void TChoiceList::SetText(std::string_view text) {
    BeginUpdate();
    packed_.clear();
    count_ = 0;
    if (text.find('\n') != std::string_view::npos) {
        std::vector<std::string> lines;
        size_t start = 0;
        while (start <= text.size()) {
            size_t nl = text.find('\n', start);
            std::string line(
                text.substr(start, nl == std::string_view::npos ? text.npos : nl - start));
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(std::move(line));
            if (nl == std::string_view::npos) break;
            start = nl + 1;
        }
        while (!lines.empty() && lines.back().empty()) lines.pop_back();
        // Each Add announces a change, but the update opened above holds them back until the end.
        for (const std::string& line : lines) Add(line);
    } else {
        // Separators at the end are removed, or they would count as empty items. Single carriage
        // returns serve as separators too, and the item count is the number of separators plus
        // one.
        std::string s(text);
        while (!s.empty() && (s.back() == '\\' || s.back() == '\r')) s.pop_back();
        std::replace(s.begin(), s.end(), '\r', '\\');
        packed_ = s;
        count_ = s.empty() ? 0 : static_cast<int>(std::count(s.begin(), s.end(), '\\')) + 1;
    }
    Changed();
    EndUpdate();
}

std::string TChoiceList::LinesText() const {
    std::string out;
    for (const std::string& item : Items()) out += item + "\n";
    return out;
}

// Splits the whole list on every call, so a loop over the items is better served by Items.
std::string TChoiceList::Item(int index) const {
    if (index < 0 || index >= count_)
        throw EFilterError("List index out of bounds (" + std::to_string(index) + ")");
    return Unprotect(splitPacked(packed_, count_)[static_cast<size_t>(index)]);
}

std::vector<std::string> TChoiceList::Items() const {
    std::vector<std::string> items = splitPacked(packed_, count_);
    for (std::string& item : items) item = Unprotect(item);
    return items;
}

std::string TChoiceList::TextOf(std::string_view item) {
    return std::string(item.substr(0, item.find('[')));
}

// The code runs from the first "[" to the last "]", so it may contain brackets itself. Without a
// closing bracket it is the rest of the item, and an item without any is its own code.
std::string TChoiceList::CodeOf(std::string_view item) {
    size_t open = item.find('[');
    if (open == std::string_view::npos) return std::string(item);
    size_t close = item.rfind(']');
    if (close == std::string_view::npos || close < open) return std::string(item.substr(open + 1));
    return std::string(item.substr(open + 1, close - open - 1));
}

bool TChoiceList::HasCode(std::string_view item) {
    return item.find('[') != std::string_view::npos;
}

void TChoiceList::Add(std::string_view item) {
    BeginUpdate();
    if (count_ > 0) packed_ += '\\';
    packed_ += Convert(item);
    ++count_;
    Changed();
    EndUpdate();
}

void TChoiceList::Insert(int index, std::string_view item) {
    // An index equal to the count is allowed and appends.
    if (index < 0 || index > count_)
        throw EFilterError("List index out of bounds (" + std::to_string(index) + ")");
    BeginUpdate();
    std::vector<std::string> items = splitPacked(packed_, count_);
    // Only the new item is converted; those from splitPacked are in stored form already.
    items.insert(items.begin() + index, Convert(item));
    Rebuild(items);
    Changed();
    EndUpdate();
}

void TChoiceList::Delete(int index) {
    if (index < 0 || index >= count_)
        throw EFilterError("List index out of bounds (" + std::to_string(index) + ")");
    BeginUpdate();
    std::vector<std::string> items = splitPacked(packed_, count_);
    items.erase(items.begin() + index);
    Rebuild(items);
    Changed();
    EndUpdate();
}

void TChoiceList::Clear() {
    BeginUpdate();
    packed_.clear();
    count_ = 0;
    Changed();
    EndUpdate();
}

// ---- TChoiceFilter ---------------------------------------------------------------------------

std::string TChoiceFilter::FormatText(std::string_view code) const {
    // The first item whose text or code matches wins, whatever the case of the letters, so list
    // order decides between duplicates. No match gives an empty text.
    for (const std::string& item : list_.Items()) {
        std::string text = TChoiceList::TextOf(item);
        if (text::SameTextCp1252(text, code) ||
            text::SameTextCp1252(TChoiceList::CodeOf(item), code))
            return text;
    }
    return {};
}

std::string TChoiceFilter::UnformatText(std::string_view text) const {
    // Compares texts only; a text that is not in the list gives an empty code.
    for (const std::string& item : list_.Items())
        if (text::SameTextCp1252(TChoiceList::TextOf(item), text)) return TChoiceList::CodeOf(item);
    return {};
}

std::string TChoiceFilter::CodeAt(int index) const {
    std::vector<std::string> items = list_.Items();
    if (index < 0 || static_cast<size_t>(index) >= items.size())
        throw EFilterError("List index out of bounds (" + std::to_string(index) + ")");
    const std::string& item = items[static_cast<size_t>(index)];
    // The first item decides for the whole list whether it has codes. Without one there, each item
    // is returned entire. The range test above guarantees that a first item exists.
    return TChoiceList::HasCode(items.front()) ? TChoiceList::CodeOf(item) : item;
}

// ---- FormatByMask ----------------------------------------------------------------------------

std::string FormatByMask(std::string_view value, std::string_view format) {
    // A backslash marks the format as a packed choice list; anything else is a filter mask.
    if (format.find('\\') != std::string_view::npos) {
        thread_local TChoiceFilter choices;
        thread_local std::string lastList;
        // The list of the last call is kept per thread and parsed again only when the format
        // differs, which pays off when a whole column is formatted. No lock is needed.
        if (format != lastList || lastList.empty()) {
            choices.List().SetText(format);
            lastList = format;
        }
        std::string text = choices.FormatText(value);
        // A value that is not in the list is shown as it is.
        return text.empty() ? std::string(value) : text;
    }
    thread_local TFilter filter;
    filter.SetMask(format);
    return filter.FormatText(value);
}

}  // namespace korvant::controls
