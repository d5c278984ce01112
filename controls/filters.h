// Filters turn a raw value text (what files store and the calculation model reads) into the
// shown text and back, and, bound to an edit, decide keystroke by keystroke what may be typed.
// A filter is driven by a mask:
//   N<d>   plain number with d decimals (N0/N: whole numbers)      "N3": 2,5 -> 2,500
//   T<d>   number with "." thousands groups                       "T0": 1234567 -> 1.234.567
//          options (mask of 3+ characters): "-" sign allowed, "--" negative only, "H0" hide
//          zero, ";factor;postfix" scaled display ("N2;100;%": 0,05 -> "5,00 %")
//   # D M Y h m n s ...   template: # digit, D M Y date digits, h m n s time digits, every
//          other character a literal the filter inserts ("DD.MM.YYYY", "## ## ## ##")
//   {set}template        typed characters limited to the set ("{0123456789-}", "*" = any)
//   _ ...                underscore template: runs of "_" are digit fields ("__.__.____")
//   anything else ("A")  free text
// All texts are Windows-1252 bytes; positions and lengths count bytes (= characters).
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "text/numbers.h"
#include "text/strings.h"

namespace korvant::controls {

class EFilterError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class FilterKind : std::uint8_t {
    fkDecimal,     // N1..N9
    fkInteger,     // N0, N
    fkThousands,   // T<d>
    fkTemplate,    // # D M Y h m n s, {set}
    fkUnderscore,  // _
    fkScaled,      // N or T with ";"
    fkPlain,       // anything else
};

// The root of all filters. Raw value: GetStr/SetStr; shown text: GetFmtStr/SetFmtStr.
class TCustomFilter {
public:
    virtual ~TCustomFilter() = default;

    // The root raises EFilterError "<name> must be overridden" for these five.
    virtual int GetDecimals() const;
    virtual std::string GetStr() const;
    virtual void SetStr(std::string_view raw);
    virtual std::string GetFmtStr() const;
    virtual void SetFmtStr(std::string_view shown);
    // Raw to shown and back; the root leaves the text as it is.
    virtual std::string FormatText(std::string_view raw) const;
    virtual std::string UnformatText(std::string_view shown) const;

    // GetStr read as a whole number (0 for a non-number); set writes the decimal text.
    int AsInteger() const;
    void SetAsInteger(int value);
    // CommaStrToFloat of GetStr; set writes FloatToCommaStr with the raw value's decimals.
    double AsFloat() const;
    void SetAsFloat(double value);

    // FormatText of UnformatText of a shown text.
    std::string Reformat(std::string_view shown) const;

protected:
    // Decimals of the raw value text (a scaled field keeps more than it shows).
    virtual int ValueDecimals() const { return GetDecimals(); }
};

// A filter with a parsed mask (no text of its own).
class TFilter : public TCustomFilter {
public:
    TFilter() = default;

    const std::string& Mask() const { return mask_; }
    // Parses the mask when it differs from the current one, then calls MaskChanged.
    void SetMask(std::string_view mask);

    FilterKind Kind() const { return kind_; }
    int GetDecimals() const override { return decimals_; }
    int SignMode() const { return signMode_; }  // 0 positive only, 1 sign allowed, 2 negative only
    bool Thousands() const { return thousands_; }
    const std::string& Postfix() const { return postfix_; }
    double Factor() const { return factor_; }
    bool HideZero() const { return hideZero_; }
    // Number masks (N, T, scaled).
    bool IsNumberKind() const;
    // Template masks: the part after any "}" (the whole mask otherwise).
    const std::string& Template() const { return template_; }
    bool HasCharSet() const { return hasSet_; }
    // The maximum shown length the mask gives (0 for none).
    int TemplateLength() const { return templateLength_; }

    std::string FormatText(std::string_view raw) const override;
    std::string UnformatText(std::string_view shown) const override;

    // Empties the held text (nothing to do for a bare filter).
    virtual void ResetText() {}

    // Whether the mask admits a typed character (the typing rules' admission step).
    bool Admits(unsigned char c) const;
    // An underscore template filled with "_" placeholders (the editing form).
    std::string UnderscorePlaceholders(std::string_view text) const;

protected:
    // Called after the mask changed, with the template length (0 for none).
    virtual void MaskChanged(int templateLength);
    int ValueDecimals() const override;

    // Characters kept by UnformatText of a template.
    bool KeepsInTemplate(unsigned char c) const { return keep_.test(c); }
    bool IsDateTimeTemplate() const;  // D M Y h m n s masks without "#" or a set
    bool IsTemplateLiteral(unsigned char c) const;
    // A typed character as the set holds it (the set is matched without regard to case).
    unsigned char SetMemberForm(unsigned char c) const;
    // Indexes [begin, end) of the "_" fields of an underscore template.
    std::vector<std::pair<int, int>> UnderscoreFields() const;
    std::string MergeUnderscore(std::string_view text, bool placeholders) const;

private:
    std::string mask_;
    FilterKind kind_ = FilterKind::fkPlain;
    int decimals_ = 0;
    int signMode_ = 0;
    bool thousands_ = false;
    std::string postfix_;
    double factor_ = 1.0;
    bool hideZero_ = false;
    std::string template_;
    bool hasSet_ = false;
    bool setAny_ = false;  // "*" in the set: every character may be typed
    text::TCharSet set_;   // the set as written
    text::TCharSet keep_;  // characters UnformatText keeps for a template
    int templateLength_ = 0;
};

// A filter holding one shown text (display labels, FormatByMask).
class TTextFilter : public TFilter {
public:
    TTextFilter() = default;

    const std::string& ShownText() const { return shown_; }
    bool SaveLiterals() const { return saveLiterals_; }
    void SetSaveLiterals(bool on) { saveLiterals_ = on; }

    // ShownText = FormatText(raw).
    void SetStr(std::string_view raw) override;
    // ShownText itself with SaveLiterals, else its UnformatText.
    std::string GetStr() const override;
    std::string GetFmtStr() const override { return shown_; }
    void SetFmtStr(std::string_view shown) override;
    void ResetText() override;

protected:
    void MaskChanged(int templateLength) override;
    std::string shown_;

private:
    bool saveLiterals_ = false;
};

// The small edit interface an edit control offers its filter. The Qt edits implement it;
// tests use a plain object. Positions count Windows-1252 characters.
class IEditControl {
public:
    virtual ~IEditControl() = default;
    virtual std::string Text() const = 0;
    // Replaces the text; must not raise a change notification by itself.
    virtual void SetText(std::string_view text) = 0;
    // Selection start (the caret when the selection is empty) and length.
    virtual int SelStart() const = 0;
    virtual int SelLength() const = 0;
    virtual void SetSelection(int start, int length) = 0;
    // The control's own change handling: it calls the filter's Change(), then raises its change
    // event (or starts the delayed one) unless the filter is Reformatting.
    virtual void NotifyChange() = 0;
    virtual void CopyToClipboard(std::string_view text) = 0;
    // Width in pixels and the font's average character width, for deriving MaxLen
    // (a control without a size answers 0 and gets no limit).
    virtual int ClientWidth() const = 0;
    virtual int AverageCharWidth() const = 0;
};

// Keys that the filter handles on key-down. Characters (including Backspace 8 and Enter 13)
// come through KeyPress. The Qt edit maps: Divide = keypad "/", main-keyboard "7" and "/";
// Multiply = keypad or main "*"; Add = "+"; Subtract = "-".
enum class EditKey : std::uint8_t {
    Other,
    Delete,
    Left,
    Right,
    Tab,
    Enter,
    Divide,
    Multiply,
    Add,
    Subtract,
    F12,
};

struct KeyModifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

// The desk calculator's entry: called with the field's value and the operator text
// ("/", "*", "+", "-", or "" for F12); returns true with the new value in `value` when the user
// accepted a result. Empty until the calculator installs it at start-up.
using CalculatorHookFn = std::function<bool(double& value, std::string_view op)>;
extern CalculatorHookFn CalculatorHook;

// The filter of one edit control. The control calls, for each key press, KeyDown(key, mods)
// and, when that did not consume it and the key gives a character, KeyPress(ch); a key
// consumed by either never reaches the control's own handling. Enter() on focus in; Exit() on
// focus out, after the control's own checks (date, identity number ...) have run; Change() from
// NotifyChange and from every text change the control makes itself (paste, undo).
// MaxLen 0 is derived on entry: width / (average character width + 1) - 1.
class TEditFilter : public TTextFilter {
public:
    // The control owns the filter and outlives it. Starts with the mask "A".
    explicit TEditFilter(IEditControl& control);

    IEditControl& Control() const { return control_; }

    int MaxLen() const { return maxLen_; }
    // True when MaxLen was guessed from the width: it limits typing only.
    bool MaxLenDerived() const { return maxLenDerived_; }
    // Cuts a longer shown text and rewrites the control.
    void SetMaxLen(int maxLen);
    bool Editable() const { return editable_; }
    void SetEditable(bool on) { editable_ = on; }
    bool SendChange() const { return sendChange_; }
    void SetSendChange(bool on) { sendChange_ = on; }
    // On while the filter rewrites the control on its own (no change event wanted).
    bool Reformatting() const { return reformatting_; }

    // Formats, cuts to MaxLen and writes the control when the result differs.
    void SetStr(std::string_view raw) override;
    // Editable, MaxLen 0, mask "A", empty text.
    void ResetText() override;

    // The control's events. KeyDown and KeyPress return true when the key is consumed.
    // KeyPress takes a Windows-1252 byte; the edit drops characters the code page lacks.
    bool KeyDown(EditKey key, KeyModifiers mods);
    bool KeyPress(char key);
    void Enter();
    void Change();
    void Exit();
    // An underscore template with a field after the caret wants Tab for itself.
    bool WantsTab() const;

    // Selection access through the control, in this order.
    virtual int GetSelStart() const;
    virtual void SetCaret(int pos);
    virtual int GetSelLength() const;
    virtual void SetSelLength(int length);
    virtual void SelectAll();
    virtual void SendChangeNotification();

protected:
    void MaskChanged(int templateLength) override;

private:
    void DeriveMaxLen();
    std::string CutToMaxLen(std::string_view text) const;
    void WriteControl(std::string_view text);
    void Delete(bool backspace, bool shift);
    void TypeChar(unsigned char c);
    bool InsertNumber(const std::string& candidate, int caret, std::string& out,
                      int& outCaret) const;
    void TypeUnderscore(unsigned char c);
    void DeleteUnderscore(bool backspace, int selStart, int selLength);
    bool MoveField(bool forward);
    void CalculatorKey(EditKey key);
    int NumberPartLength(std::string_view text) const;

    IEditControl& control_;
    int maxLen_ = 0;
    bool maxLenDerived_ = false;
    bool editable_ = true;
    bool sendChange_ = true;
    bool reformatting_ = false;
};

// A coded list kept as one packed text: items separated by "\", an item is a text or a text
// with a code in square brackets ("Ja[J]\Nei[N]"); a "\" inside an item is stored as the
// byte 255. Adding "name=value" stores "name[value]".
class TChoiceList {
public:
    using ChangeFn = std::function<void(TChoiceList&)>;

    const std::string& Packed() const { return packed_; }
    // The packed text, or lines: a text with line breaks is split into lines (trailing empty
    // lines dropped) and each is added; any other text is the packed form itself (trailing
    // "\" and carriage returns removed, carriage returns inside turned into "\").
    void SetText(std::string_view text);
    // The items one per line ("\n" after each).
    std::string LinesText() const;

    int Count() const { return count_; }
    // Item i as stored, with "\" restored (EFilterError when out of range).
    std::string Item(int index) const;
    std::vector<std::string> Items() const;
    // The part before "[", and the code: the part in brackets, or the whole item.
    static std::string TextOf(std::string_view item);
    static std::string CodeOf(std::string_view item);
    static bool HasCode(std::string_view item);

    void Add(std::string_view item);
    // Index 0..Count; beyond that EFilterError "List index out of bounds (n)".
    void Insert(int index, std::string_view item);
    void Delete(int index);
    void Clear();

    // The change callback fires when the outermost update ends; every single change is an
    // update of its own.
    void BeginUpdate() { ++updates_; }
    void EndUpdate();
    void SetOnChange(ChangeFn fn) { onChange_ = std::move(fn); }

private:
    void Rebuild(const std::vector<std::string>& items);
    void Changed();
    static std::string Protect(std::string_view item);
    static std::string Unprotect(std::string_view item);
    static std::string Convert(std::string_view item);

    std::string packed_;
    int count_ = 0;
    int updates_ = 0;
    bool pending_ = false;
    ChangeFn onChange_;
};

// A filter over a choice list: the raw value is a code, the shown text the item's text.
class TChoiceFilter : public TCustomFilter {
public:
    TChoiceList& List() { return list_; }
    const TChoiceList& List() const { return list_; }

    int GetDecimals() const override { return 0; }
    std::string GetStr() const override { return code_; }
    void SetStr(std::string_view raw) override { code_ = raw; }
    std::string GetFmtStr() const override { return FormatText(code_); }
    void SetFmtStr(std::string_view shown) override { code_ = UnformatText(shown); }

    // The text of the first item whose text or code equals the code (case-insensitive),
    // empty when none.
    std::string FormatText(std::string_view code) const override;
    // The code of the first item whose text equals the text (case-insensitive), empty when none.
    std::string UnformatText(std::string_view text) const override;
    // The code at an index: the part in brackets when the first item has brackets, else the
    // whole item.
    std::string CodeAt(int index) const;

private:
    TChoiceList list_;
    std::string code_;
};

// Formats a raw value for display outside a control. A format text that contains "\" is a
// packed choice list ("Ugift\Gift\Samboer", "Ja[J]\Nei[N]"): the value is taken as a code and
// shown as its item text, or returned unchanged when no item matches. Any other format text
// is a filter mask: FormatByMask("1234567", "T0") == "1.234.567",
// FormatByMask("3,4567", "N3") == "3,457", FormatByMask("0,05", "N2;100;%") == "5,00 %".
// Uses one filter per thread, so it is safe from any thread and cheap for a repeated mask.
std::string FormatByMask(std::string_view value, std::string_view format);

}  // namespace korvant::controls
