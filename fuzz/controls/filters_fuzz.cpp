// Random masks, raw texts and key sequences against the filters: nothing may crash, the shown
// text never outgrows MaxLen, and Reformat is stable where the kind promises it.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "controls/checkdigits.h"
#include "controls/dates.h"
#include "controls/filters.h"

using namespace korvant::controls;

namespace {

// Deals out the fuzzer's bytes in order. Once they run out byte() gives 0, so callers need no
// length checks of their own.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::string text(size_t maxLen) {
        // The first byte sets the wished length: with maxLen 24, a byte of 30 asks for 30 % 25 = 5
        // characters. The text is shorter when the input ends first.
        size_t n = byte() % (maxLen + 1);
        std::string s;
        while (n-- && !empty()) s.push_back(static_cast<char>(byte()));
        return s;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Masks that random bytes would seldom spell out. mask() picks by remainder, so adding an entry
// changes which mask an existing input selects.
const char* const kMasks[] = {
    "T0",
    "T2",
    "N3",
    "N0",
    "N",
    "T0-",
    "T2-H0",
    "N0--",
    "N2;100;%",
    "T1;1000;MNOK",
    "N2;%",
    "T0;kr",
    "DD.MM.YYYY",
    "DD.MM.YY",
    "hh:nn",
    "## ## ## ##",
    "##.##.## #####",
    "####.##.#####",
    "{0123456789}",
    "{0123456789-}",
    "{NOno0123456789MVAmva }",
    "{*}",
    "{abc}##-##",
    "__.__.____",
    "(___) ___-____",
    "A",
    "",
    "N2H0",
    "T3--;0,01;x y",
};

std::string mask(Input& in) {
    uint8_t sel = in.byte();
    // Byte values below 200 choose a listed mask, for example 31 % 29 = 2 for "N3"; the other 56
    // values read up to 24 raw bytes as the mask.
    if (sel < 200) return kMasks[sel % (sizeof kMasks / sizeof kMasks[0])];
    return in.text(24);
}

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "filters_fuzz: %s\n", what);
        // Ending the process is what makes the fuzzer record the input as a crash; the message
        // alone would let the run go on.
        std::abort();
    }
}

// Accepts 1, 10 and so on up to 1000000. Exact comparison works because a double holds these
// values exactly; a factor such as 0.01 is refused, which leaves its texts out of the stability
// check.
bool isPowerOfTen(double f) {
    for (double p = 1; p <= 1e6; p *= 10)
        if (f == p) return true;
    return false;
}

bool hasDigitLiteral(std::string_view tmpl) {
    for (char c : tmpl)
        if (c >= '0' && c <= '9') return true;
    return false;
}

// Kinds whose shown text is a fixed point of Reformat.
bool promisesStableReformat(const TFilter& f) {
    switch (f.Kind()) {
        case FilterKind::fkDecimal:
        case FilterKind::fkInteger:
        case FilterKind::fkThousands:
        case FilterKind::fkPlain: return true;
        case FilterKind::fkScaled: return isPowerOfTen(f.Factor());
        case FilterKind::fkTemplate: return !f.HasCharSet() && !hasDigitLiteral(f.Template());
        case FilterKind::fkUnderscore: return !hasDigitLiteral(f.Template());
    }
    // A kind added without a case above promises nothing, so its texts go unchecked until it is
    // listed.
    return false;
}

// The first pass may change the text freely and only the second must leave it alone, so raw input
// can be passed as well as shown text.
void checkReformat(const TFilter& f, std::string_view text) {
    if (!promisesStableReformat(f)) return;
    const std::string once = f.Reformat(text);
    check(f.Reformat(once) == once, "Reformat not stable");
}

// An edit control held in memory. SetText stores the text without telling the filter; only
// NotifyChange leads back into Change().
class Edit : public IEditControl {
public:
    std::string text;
    int start = 0, length = 0;
    TEditFilter* filter = nullptr;
    std::string Text() const override { return text; }
    void SetText(std::string_view t) override { text = t; }
    int SelStart() const override { return start; }
    int SelLength() const override { return length; }
    void SetSelection(int s, int l) override {
        start = s;
        length = l;
    }
    void NotifyChange() override {
        // The pointer is null while the filter is being constructed, because TEditFilter needs the
        // control first.
        if (filter) filter->Change();
    }
    void CopyToClipboard(std::string_view) override {}
    int ClientWidth() const override { return 120; }
    int AverageCharWidth() const override { return 5; }
};

void checkEdit(const Edit& edit, const TEditFilter& f) {
    // The length is checked only against a positive MaxLen that is not derived; otherwise only the
    // agreement between filter and control is tested.
    if (f.MaxLen() > 0 && !f.MaxLenDerived()) {
        check(edit.text.size() <= static_cast<size_t>(f.MaxLen()),
              "control text longer than MaxLen");
        check(f.ShownText().size() <= static_cast<size_t>(f.MaxLen()),
              "shown text longer than MaxLen");
    }
    check(f.ShownText() == edit.text, "shown text differs from the control");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    // Fixes today's date so that a saved input gives the same result on any day; being static, it
    // holds across all inputs.
    static const ScopedToday today(MakePackedDate(15, 6, 2026));
    // Answers with fixed arithmetic: an empty op turns 4 into -4, any other turns it into 4 * 3 +
    // 0.5 = 12.5.
    CalculatorHook = [](double& value, std::string_view op) {
        value = op.empty() ? -value : value * 3 + 0.5;
        return true;
    };

    // The mask is read first, then the raw text, then the steps. Another order would give every
    // saved input a new meaning.
    const std::string m = mask(in);
    const std::string raw = in.text(40);
    TTextFilter text;
    text.SetMask(m);
    text.SetStr(raw);
    checkReformat(text, raw);
    checkReformat(text, text.ShownText());
    (void)FormatByMask(raw, m);

    Edit edit;
    TEditFilter f(edit);
    edit.filter = &f;
    f.SetMask(m);
    f.SetStr(raw);
    checkEdit(edit, f);
    // KeyDown below indexes this with k % 11, so that divisor must follow the number of entries.
    const EditKey keys[] = {EditKey::Other, EditKey::Delete,   EditKey::Left,   EditKey::Right,
                            EditKey::Tab,   EditKey::Enter,    EditKey::Divide, EditKey::Multiply,
                            EditKey::Add,   EditKey::Subtract, EditKey::F12};
    // Each step uses at least one byte, and the cap of 200 bounds the time spent on a long input.
    for (int steps = 0; steps < 200 && !in.empty(); ++steps) {
        const uint8_t op = in.byte() % 16;
        switch (op) {
            case 0:
            case 1:
            case 2: f.KeyPress(static_cast<char>(in.byte())); break;
            case 3: {
                uint8_t k = in.byte(), mods = in.byte();
                f.KeyDown(
                    keys[k % 11],
                    {.shift = (mods & 1) != 0, .ctrl = (mods & 2) != 0, .alt = (mods & 4) != 0});
                break;
            }
            case 4:
                // The signed bytes give -128 to 127 and the control stores them as they are, so
                // the filter also meets negative positions and ones past the end of the text.
                edit.SetSelection(static_cast<int8_t>(in.byte()), static_cast<int8_t>(in.byte()));
                break;
            case 5: f.SetStr(in.text(30)); break;
            case 6:
                // The text grows without regard to MaxLen before the filter hears of it; Change()
                // has to bring both back in line or checkEdit stops the run.
                edit.text += in.text(30);  // a paste
                f.Change();
                break;
            case 7: f.Enter(); break;
            case 8: f.Exit(); break;
            case 9: f.SetMaxLen(in.byte() % 40); break;
            case 10: f.SetMask(mask(in)); break;
            case 11: f.SetEditable(in.byte() & 1); break;
            case 12: f.SetFmtStr(in.text(30)); break;
            case 13: {
                // v runs from -128000 to 127255, and dividing by 7 mostly gives values with no
                // finite decimal form, of either sign.
                int v = static_cast<int8_t>(in.byte()) * 1000 + in.byte();
                f.SetAsFloat(v / 7.0);
                break;
            }
            // A random byte is a digit in only 10 of 256 cases, so digits, backspace and minus
            // have steps of their own.
            case 14: f.KeyPress(static_cast<char>('0' + in.byte() % 10)); break;
            case 15: f.KeyPress(in.byte() & 1 ? '\b' : '-'); break;
        }
        checkEdit(edit, f);
        checkReformat(f, f.ShownText());
    }

    // The choice list and the date and code helpers on the same bytes.
    TChoiceFilter choice;
    choice.List().SetText(raw);
    (void)choice.FormatText(m);
    (void)choice.UnformatText(m);
    // An empty list would make Count() - 1 negative. Inserting at Count() appends, so at least two
    // entries stand before Delete(0).
    if (choice.List().Count() > 0) {
        (void)choice.CodeAt(choice.List().Count() - 1);
        choice.List().Insert(choice.List().Count(), m);
        choice.List().Delete(0);
    }
    // The window is -1 for an empty text, otherwise the first character as a signed byte; the
    // parity of the length sets the last argument.
    const int window = raw.empty() ? -1 : static_cast<int8_t>(raw[0]);
    const TPackedDate d = ParseDateText(raw, m, window, raw.size() & 1);
    // A result of 0 is accepted as no date; anything else must be a valid one.
    check(d == 0 || IsValidPackedDate(d), "ParseDateText gave an invalid date");
    (void)FormatPackedDate(d, m);
    (void)FormatPackedDate(static_cast<TPackedDate>(raw.size() * 2654435761u), m);
    (void)FodselsnrToDate(raw);
    (void)IsValidFodselsnr(raw);
    (void)IsValidKontonr(raw);
    (void)IsValidOrgnr(raw);
    (void)IsCdvValid(raw, 10 + (raw.size() & 1));
    return 0;
}
