/*
 * Drives the edit filter key by key against a fake edit control and checks text, caret, selection
 * and notifications. A case starts with a Field, which joins the filter under test to its fake
 * control. Place sets the text and selection from a marked string, Keys sends a script of keys,
 * and Marked turns the outcome back into the same notation for comparison. The filter keeps its
 * own idea of the shown text, so a test that writes to the control directly has to call Change
 * afterwards. The later tests cover length limits, leaving the field, mask changes and the
 * calculator keys.
 */
#include "controls/filters.h"

#include <gtest/gtest.h>

#include "fake_edit.h"
#include "platform/cp1252.h"

namespace korvant::controls {
namespace {

using test_support::Field;

// Keys in a script: printable characters and Backspace are typed; these stand for other keys.
constexpr char kDel = '\x7f';
constexpr char kShiftDel = '\x1a';
constexpr char kLeft = '\x01';
constexpr char kRight = '\x02';
constexpr char kTab = '\t';
// The same code as Ctrl+C, so a script cannot send that key; the control key test calls KeyPress
// directly instead.
constexpr char kShiftTab = '\x03';

// Plays a script on the filter one byte at a time. What the filter returns is dropped here, so
// tests of whether a key is consumed call KeyDown or KeyPress themselves.
void Keys(Field& f, std::string_view keys) {
    for (char k : keys) {
        switch (k) {
            case kDel: f.filter.KeyDown(EditKey::Delete, {}); break;
            case kShiftDel: f.filter.KeyDown(EditKey::Delete, {.shift = true}); break;
            case kLeft: f.filter.KeyDown(EditKey::Left, {}); break;
            case kRight: f.filter.KeyDown(EditKey::Right, {}); break;
            case kTab: f.filter.KeyDown(EditKey::Tab, {}); break;
            case kShiftTab: f.filter.KeyDown(EditKey::Tab, {.shift = true}); break;
            // Backspace comes this way too, since the filter takes it as a character and not as an
            // EditKey.
            default: f.filter.KeyPress(k); break;
        }
    }
}

// "12|34" puts the caret after 12; "1[23]4" selects 23.
void Place(Field& f, std::string_view marked) {
    // Positions are counted in the text without its marks: "1[23]4" gives the text 1234, start 1
    // and end 3, so two characters are selected.
    std::string text;
    int start = -1, end = -1;
    for (char c : marked) {
        if (c == '|' || c == '[')
            start = static_cast<int>(text.size());
        else if (c == ']')
            end = static_cast<int>(text.size());
        else
            text += c;
    }
    // Writing to the control bypasses the filter; Change makes it take over the new text before
    // any key arrives.
    f.edit.text = text;
    f.filter.Change();
    // Text without a mark gets the caret at its end.
    if (start < 0) start = static_cast<int>(text.size());
    // Done after Change, so the caret ends up where the marks say whatever that call did to it.
    f.edit.SetSelection(start, end < 0 ? 0 : end - start);
}

std::string Marked(const Field& f) {
    std::string s = f.edit.text;
    if (f.edit.selLength > 0) {
        // The closing bracket goes in first. Inserting the opening one earlier would shift the end
        // position by one.
        s.insert(static_cast<size_t>(f.edit.selStart + f.edit.selLength), "]");
        s.insert(static_cast<size_t>(f.edit.selStart), "[");
    } else {
        s.insert(static_cast<size_t>(f.edit.selStart), "|");
    }
    return s;
}

// One script with the expected outcome; before and after both use the notation of Place and
// Marked.
struct TypingCase {
    const char* mask;
    const char* before;  // text with caret or selection
    const char* keys;
    const char* after;
};

void RunCases(const TypingCase* begin, const TypingCase* end) {
    for (auto* c = begin; c != end; ++c) {
        // A new field for each case, so no text, caret or limit carries over from the one before.
        Field f(c->mask);
        Place(f, c->before);
        Keys(f, c->keys);
        EXPECT_EQ(Marked(f), c->after) << c->mask << ": " << c->before << " + keys";
        // Checked after every script: the filter's own copy of the text must not drift from what
        // the control shows.
        EXPECT_EQ(f.filter.ShownText(), f.edit.text) << c->mask;
    }
}

TEST(EditFilterTyping, NumberMasks) {
    // T groups thousands and N does not, and the digit after it is the number of decimals. One
    // minus at the end allows a sign, while two make each number negative except zero. After
    // regrouping, the caret keeps its place among the digits: 9 typed into 1|23 gives 1.9|23,
    // still with two digits to its right. T0 drops a leading zero, but N0 keeps 007.
    const TypingCase cases[] = {
        {"T0", "|", "1234567", "1.234.567|"},
        {"T0", "1.234|", "5", "12.345|"},
        {"T0", "|1.234", "5", "5|1.234"},
        {"T0", "1|23", "9", "1.9|23"},
        {"T0", "|", "05", "5|"},
        {"T0", "|", "-", "|"},  // no sign in the mask
        {"T0", "|", "a,.", "|"},
        {"T0-", "|", "-1234", "-1.234|"},
        {"T0-", "12|", "-", "12|"},  // a sign only first
        {"T0-", "|-5", "3", "|-5"},  // nothing in front of the sign
        {"T0-", "-5|", "-", "-5|"},
        {"N3", "3,456|", "7", "3,456|"},  // a fourth decimal
        {"N3", "3|", ",,", "3,|"},        // a second comma
        {"N3", "3|", ".5", "3,5|"},       // the point types a comma
        {"N3", "[3,456]", "7", "7|"},     // typing replaces the selection
        {"N0", "|", "007", "007|"},
        {"N0--", "|", "5", "-5|"},
        {"N0--", "|", "0", "0|"},
        {"T2--", "|", "1234", "-1.234|"},
        {"N2;100;%", "|", "5", "5| %"},
        {"N2;100;%", "5| %", ",25", "5,25| %"},
        {"N2;100;%", "5 %|", "3", "53| %"},  // a caret in the postfix types at the number's end
        {"N2;100;%", "5,25| %", "1", "5,25| %"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

TEST(EditFilterTyping, TemplateMasks) {
    // A literal typed after a single digit completes that group with a zero, so 1.1.25 becomes
    // 01.01.25. After a full group the literal appears by itself, which is why 0101 already ends
    // in a point. Letters in braces list what may be typed.
    const TypingCase cases[] = {
        {"DD.MM.YYYY", "|", "0101", "01.01.|"},
        {"DD.MM.YYYY", "|", "1.1.25", "01.01.25|"},
        {"DD.MM.YYYY", "|", ".", "|"},  // a literal needs a digit before it
        {"DD.MM.YYYY", "01.|", ".", "01.|"},
        {"DD.MM.YYYY", "|", "3.", "03.|"},
        {"DD.MM.YYYY", "|", "01012025", "01.01.2025|"},
        {"DD.MM.YYYY", "01.01.2025|", "1", "01.01.2025|"},  // full
        {"DD.MM.YYYY", "|", "a", "|"},
        {"hh:nn", "|", "9:3", "09:3|"},
        {"## ## ## ##", "|", "12345678", "12 34 56 78|"},
        {"## ## ## ##", "|", "12", "12 |"},
        {"## ## ## ##", "12 34 56 78|", "9", "12 34 56 78|"},
        {"## ## ## ##", "|", "a-", "|"},
        {"##.##.#####", "|", "01017", "01.01.7|"},
        {"{0123456789-}", "|", "12-3a", "12-3|"},
        {"{abc}", "|", "ABz", "ab|"},  // the set decides the case
        {"{*}", "|", "x-1", "x1|"},    // "*" types anything, keeps digits and letters
        {"{NOno0123456789MVAmva }", "|", "no 974x", "no 974|"},
        {"A", "|", "Hei p\xE5 deg", "Hei p\xE5 deg|"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

TEST(EditFilterTyping, Deleting) {
    // Deleting works on digits, not on separators: Backspace in 1.|234 removes the 1 and the point
    // goes with it. The postfix follows the number, so removing the last digit of 5 % empties the
    // field.
    const TypingCase cases[] = {
        {"T0", "12.345|", "\b", "1.234|"},
        {"T0", "1.|234", "\b", "|234"},  // over the separator to the digit
        {"T0", "|1.234", "\x7f", "|234"},
        {"T0", "1|.234", "\x7f", "1|34"},
        {"T0", "1.[234].567", "\x7f", "1|.567"},
        {"T0", "|", "\b\x7f", "|"},
        {"N3", "3,45|6", "\b", "3,4|6"},
        {"N2;100;%", "5,25 %|", "\b", "5,2| %"},  // never inside the postfix
        {"N2;100;%", "5| %", "\b", "|"},
        {"N2;100;%", "5,25 [%]", "\x7f", "5,25| %"},  // the postfix cannot be deleted
        {"DD.MM.YYYY", "01.0|1.", "\b", "01.|1."},
        {"A", "a[bc]d", "\b", "a|d"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

TEST(EditFilterTyping, ShiftDeleteCopiesTheSelection) {
    Field f("## ## ## ##");
    Place(f, "12 [34] 56");
    Keys(f, std::string(1, kShiftDel));
    EXPECT_EQ(f.edit.clipboard, "34");
    // A number would be regrouped after this; here the blanks on both sides of the removed group
    // stay in place.
    EXPECT_EQ(Marked(f), "12 | 56");  // a template is not closed up
    EXPECT_EQ(f.filter.GetStr(), "1256");
}

TEST(EditFilterTyping, UnderscoreTemplate) {
    Field f("__.__.____");
    // Entering the empty field shows the placeholders, with the caret in front of the first.
    f.filter.Enter();
    EXPECT_EQ(Marked(f), "|__.__.____");
    // The two counters match, so each notification so far was raised while the filter was
    // reformatting and none looks like typing.
    EXPECT_EQ(f.edit.notificationsWhileReformatting, f.edit.notifications);
    Keys(f, "1");
    EXPECT_EQ(Marked(f), "1|_.__.____");
    Keys(f, "2");
    EXPECT_EQ(Marked(f), "12.|__.____");  // a full field jumps to the next
    Keys(f, "\b");
    // Backspace from the start of the second group passes over the point and takes the 2 in the
    // first.
    EXPECT_EQ(Marked(f), "1|_.__.____");
    EXPECT_TRUE(f.filter.WantsTab());
    // Tab moves to the next group although the first holds only one digit, and the gap stays as a
    // placeholder.
    Keys(f, "\t3");
    EXPECT_EQ(Marked(f), "1_.3|_.____");
    Keys(f, "\t2025");
    EXPECT_EQ(Marked(f), "1_.3_.2025|");
    EXPECT_FALSE(f.filter.WantsTab());
    // With no group left to go to, the key is not consumed, so the control can move the focus.
    EXPECT_FALSE(f.filter.KeyDown(EditKey::Tab, {}));  // Tab leaves from the last field
    Keys(f, "\x03");
    EXPECT_EQ(Marked(f), "1_.3_.|2025");
    Keys(f, "\x01\x01");
    // Two presses cross six positions, so Left does not go character by character in this
    // template.
    EXPECT_EQ(Marked(f), "|1_.3_.2025");
    Keys(f, "\x02\x7f");  // a lone digit becomes a placeholder
    EXPECT_EQ(Marked(f), "1_.|__.2025");
    Keys(f, "\x02\x02\x7f");  // others close up
    // Removing the 2 from 2025 shifts 025 left and puts a placeholder at the end, so the group
    // keeps its width.
    EXPECT_EQ(Marked(f), "1_.__.|025_");
    Keys(f, "x");
    EXPECT_EQ(Marked(f), "1_.__.|025_");  // only digits
    Place(f, "1_.__.[025]_");
    Keys(f, "9");
    EXPECT_EQ(Marked(f), "1_.__.9|___");
    f.filter.Exit();
    // The placeholders are gone and the empty middle group is not remembered: the 9 from the third
    // group now stands in the second, after the 1 and its blank.
    EXPECT_EQ(f.edit.text, "1 .9");  // fields fill in order outside editing
}

TEST(EditFilter, ReadOnlyConsumesButKeepsTheText) {
    Field f("T0");
    f.filter.SetStr("1234");
    f.filter.SetEditable(false);
    Place(f, "1.234|");
    // The key is reported as handled, which keeps the control from acting on it, but the text
    // stays.
    EXPECT_TRUE(f.filter.KeyPress('5'));
    EXPECT_TRUE(f.filter.KeyPress('\b'));
    EXPECT_TRUE(f.filter.KeyDown(EditKey::Delete, {}));
    EXPECT_EQ(f.edit.text, "1.234");
}

TEST(EditFilter, ControlKeysPassOnAndEnterCollapses) {
    Field f("A");
    Place(f, "a[bc]");
    EXPECT_FALSE(f.filter.KeyPress('\r'));
    // Enter drops the selection and leaves the caret at its start, while the key itself still goes
    // on to the control.
    EXPECT_EQ(Marked(f), "a|bc");
    EXPECT_FALSE(f.filter.KeyPress('\x03'));  // Ctrl+C belongs to the control
    EXPECT_FALSE(f.filter.KeyDown(EditKey::Enter, {}));
    EXPECT_TRUE(f.filter.KeyPress('x'));
}

TEST(EditFilter, MaxLenCutsAndRefuses) {
    Field f("T0");
    f.filter.SetMaxLen(4);
    Place(f, "999|");
    Keys(f, "9");  // 9.999 would not fit: refused rather than cut to 9.99
    EXPECT_EQ(Marked(f), "999|");
    f.filter.SetStr("123456");
    // The limit counts separators: 123.456 is cut after four characters, which leaves the point at
    // the end.
    EXPECT_EQ(f.edit.text, "123.");
    EXPECT_EQ(f.filter.ShownText(), "123.");
    f.filter.SetMaxLen(2);
    EXPECT_EQ(f.edit.text, "12");
    f.edit.text = "pasted text";  // a paste past the limit
    f.filter.Change();
    EXPECT_EQ(f.edit.text, "pa");
    EXPECT_EQ(f.filter.ShownText(), "pa");
}

TEST(EditFilter, MaxLenComesFromTheTemplateOrTheWidth) {
    Field date("DD.MM.YYYY");
    EXPECT_EQ(date.filter.MaxLen(), 10);
    Field free("A");
    free.edit.width = 100;
    free.edit.averageCharWidth = 6;
    free.filter.Enter();
    EXPECT_EQ(free.filter.MaxLen(), 13);  // 100 / (6 + 1) - 1
    Field none("A");
    none.filter.Enter();
    // The width is unset here, so there is nothing to derive a limit from and 0 stands for none.
    EXPECT_EQ(none.filter.MaxLen(), 0);  // no size known: no limit

    // A limit from the width only stops typing: a longer value from a file survives entry,
    // being set again and the change re-read, so saving never writes it back cut.
    Field late("A");
    late.filter.SetStr("abcdefghijklmnopqrstuvwxyz");
    late.edit.width = 40;
    late.edit.averageCharWidth = 4;
    late.filter.Enter();
    // 40 / (4 + 1) - 1 = 7, far less than the 26 letters already in the field.
    EXPECT_EQ(late.filter.MaxLen(), 7);
    late.filter.Change();
    late.filter.SetStr("abcdefghijklmnopqrstuvwxyz!");
    EXPECT_EQ(late.edit.text, "abcdefghijklmnopqrstuvwxyz!");
    EXPECT_EQ(late.filter.ShownText(), "abcdefghijklmnopqrstuvwxyz!");
    Field typed("A");
    typed.edit.width = 40;
    typed.edit.averageCharWidth = 4;
    typed.filter.Enter();
    for (char c : std::string("abcdefghij")) typed.filter.KeyPress(c);
    // The same limit of 7 does hold for keys: h, i and j are refused.
    EXPECT_EQ(typed.edit.text, "abcdefg");
    // An explicit limit still cuts what code sets.
    late.filter.SetMaxLen(3);
    EXPECT_EQ(late.edit.text, "abc");
}

TEST(EditFilter, SetStrWritesOnlyChanges) {
    Field f("T0");
    f.filter.SetStr("1234567");
    EXPECT_EQ(f.edit.text, "1.234.567");
    EXPECT_EQ(f.edit.notifications, 1);
    f.filter.SetStr("1234567");
    // Setting the same value again leaves the text as it is and raises no second notification.
    EXPECT_EQ(f.edit.notifications, 1);
    f.filter.SetSendChange(false);
    f.filter.SetStr("1");
    EXPECT_EQ(f.edit.text, "1");
    EXPECT_EQ(f.edit.notifications, 1);
    EXPECT_EQ(f.filter.AsInteger(), 1);
}

TEST(EditFilter, ExitRules) {
    struct Case {
        const char* mask;
        const char* typed;
        const char* afterExit;
    };
    // Leaving the field fills up the decimals, and H0 blanks a zero, also one typed as -0,00.
    // Without H0 the 0 stays. The date only gets its zeros: 25 is not widened to 2025 by the
    // filter.
    const Case cases[] = {
        {"N3", "5", "5,000"},
        {"N3", "5,123", "5,123"},
        {"N2H0", "0", ""},
        {"N2-H0", "-0,00", ""},
        {"T0", "0", "0"},
        {"T0H0", "0", ""},
        {"N0", "007", "007"},
        {"N2;100;%", "5", "5,00 %"},
        {"DD.MM.YYYY", "1.1.25", "01.01.25"},
        {"N3", "", ""},
    };
    for (const Case& c : cases) {
        Field f(c.mask);
        f.filter.Enter();
        Keys(f, c.typed);
        f.filter.Exit();
        EXPECT_EQ(f.edit.text, c.afterExit) << c.mask << " " << c.typed;
        EXPECT_EQ(f.filter.ShownText(), c.afterExit) << c.mask;
    }
}

TEST(EditFilter, MaskChangeSetsMaxLenAndReformats) {
    Field f("A");
    f.filter.SetStr("1234");
    f.filter.SetMask("## ##");
    // The limit follows the template, two digits, a blank and two digits, and the text already
    // present is put into the new form.
    EXPECT_EQ(f.filter.MaxLen(), 5);
    EXPECT_EQ(f.edit.text, "12 34");
    EXPECT_EQ(f.filter.GetStr(), "1234");
    f.filter.SetEditable(false);
    f.filter.ResetText();
    // ResetText clears more than the text: mask, limit and the editable flag return to their
    // starting values.
    EXPECT_EQ(f.filter.Mask(), "A");
    EXPECT_EQ(f.filter.MaxLen(), 0);
    EXPECT_TRUE(f.filter.Editable());
    EXPECT_EQ(f.edit.text, "");
}

TEST(EditFilter, CalculatorKeys) {
    // CalculatorHook is shared by all fields, and the lambdas below refer to locals of this test.
    // The destructor clears it even when an ASSERT leaves the test early.
    struct HookGuard {
        ~HookGuard() { CalculatorHook = nullptr; }
    } guard;
    Field f("N2;100;%");
    // The stored value is multiplied by the mask's factor for display: 0,0525 * 100 = 5,25.
    f.filter.SetStr("0,0525");
    ASSERT_EQ(f.edit.text, "5,25 %");

    // Without the calculator the key is consumed and nothing happens.
    EXPECT_TRUE(f.filter.KeyDown(EditKey::Multiply, {.ctrl = true}));
    EXPECT_EQ(f.edit.text, "5,25 %");

    double seen = 0;
    std::string op;
    CalculatorHook = [&](double& value, std::string_view o) {
        seen = value;
        op = o;
        value = value * 2 + 0.01;
        return true;
    };
    EXPECT_TRUE(f.filter.KeyDown(EditKey::Multiply, {.ctrl = true}));
    EXPECT_DOUBLE_EQ(seen, 5.25);  // the shown value, times the factor
    EXPECT_EQ(op, "*");
    // 5,25 * 2 + 0,01 = 10,51 is shown, and dividing by the factor of 100 gives the 0,1051 read
    // back below.
    EXPECT_EQ(f.edit.text, "10,51 %");
    EXPECT_EQ(f.filter.GetStr(), "0,1051");

    EXPECT_TRUE(f.filter.KeyDown(EditKey::F12, {.ctrl = true}));
    // Ctrl+F12 calls the calculator without an operator, unlike the four arithmetic keys.
    EXPECT_EQ(op, "");
    const std::pair<EditKey, const char*> ops[] = {
        {EditKey::Divide, "/"}, {EditKey::Add, "+"}, {EditKey::Subtract, "-"}};
    for (auto [key, text] : ops) {
        EXPECT_TRUE(f.filter.KeyDown(key, {.ctrl = true}));
        EXPECT_EQ(op, text);
    }

    // The value is changed although the call returns false, which proves that the filter ignores
    // it after a cancel.
    CalculatorHook = [&](double& value, std::string_view) {
        value = 99;
        return false;  // cancelled
    };
    // Read afresh, because the accepted calls above were free to change the number.
    const std::string before = f.edit.text;
    f.filter.KeyDown(EditKey::Add, {.ctrl = true});
    EXPECT_EQ(f.edit.text, before);

    EXPECT_FALSE(f.filter.KeyDown(EditKey::Add, {}));  // without Ctrl: a plain key
    Field text("A");
    EXPECT_FALSE(text.filter.KeyDown(EditKey::Add, {.ctrl = true}));  // not a number field
}

TEST(EditFilter, TypesWindows1252Letters) {
    Field f("A");
    // Keys sends single bytes, so the word must be in Windows-1252 first; in UTF-8 each of the two
    // special letters would arrive as two separate characters.
    const std::string word = platform::utf8ToCp1252("Blåbær");
    Keys(f, word);
    // The literal is split because a b directly after \xE5 would be read as one more hexadecimal
    // digit.
    EXPECT_EQ(f.edit.text,
              "Bl\xE5"
              "b\xE6r");
    EXPECT_EQ(platform::cp1252ToUtf8(f.filter.GetStr()), "Blåbær");
}

}  // namespace
}  // namespace korvant::controls
