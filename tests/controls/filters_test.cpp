#include "controls/filters.h"

#include <gtest/gtest.h>

#include "../common/expect_throw.h"

namespace korvant::controls {
namespace {

using K = FilterKind;

TEST(Mask, ParsesKindAndOptions) {
    struct Case {
        const char* mask;
        K kind;
        int decimals;
        int sign;
        bool hideZero;
        double factor;
        const char* postfix;
        int templateLength;
    };
    const Case cases[] = {
        {"T0", K::fkThousands, 0, 0, false, 1, "", 0},
        {"T2", K::fkThousands, 2, 0, false, 1, "", 0},
        {"N3", K::fkDecimal, 3, 0, false, 1, "", 0},
        {"N0", K::fkInteger, 0, 0, false, 1, "", 0},
        {"N", K::fkInteger, 0, 0, false, 1, "", 0},
        {"N-", K::fkInteger, 0, 0, false, 1, "", 0},  // options need three characters
        {"T0-", K::fkThousands, 0, 1, false, 1, "", 0},
        {"T2-H0", K::fkThousands, 2, 1, true, 1, "", 0},
        {"N0--", K::fkInteger, 0, 2, false, 1, "", 0},
        {"N2;100;%", K::fkScaled, 2, 0, false, 100, "%", 0},
        {"N2;%", K::fkScaled, 2, 0, false, 1, "%", 0},
        {"N2;100", K::fkScaled, 2, 0, false, 100, "", 0},
        {"N2;0;x", K::fkScaled, 2, 0, false, 1, "x", 0},
        {"T1-;1000;MNOK", K::fkScaled, 1, 1, false, 1000, "MNOK", 0},
        {"DD.MM.YYYY", K::fkTemplate, 0, 0, false, 1, "", 10},
        {"## ## ## ##", K::fkTemplate, 0, 0, false, 1, "", 11},
        {"hh:nn", K::fkTemplate, 0, 0, false, 1, "", 5},
        {"{0123456789}", K::fkTemplate, 0, 0, false, 1, "", 0},
        {"{0123456789}##-##", K::fkTemplate, 0, 0, false, 1, "", 5},
        {"{abc}x#", K::fkTemplate, 0, 0, false, 1, "", 0},
        {"{abc", K::fkTemplate, 0, 0, false, 1, "", 0},
        {"__.__.____", K::fkUnderscore, 0, 0, false, 1, "", 10},
        {"A", K::fkPlain, 0, 0, false, 1, "", 0},
        {"", K::fkPlain, 0, 0, false, 1, "", 0},
        {"X9", K::fkPlain, 0, 0, false, 1, "", 0},
    };
    for (const Case& c : cases) {
        TFilter f;
        f.SetMask(c.mask);
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(f.Kind(), c.kind);
        EXPECT_EQ(f.GetDecimals(), c.decimals);
        EXPECT_EQ(f.SignMode(), c.sign);
        EXPECT_EQ(f.HideZero(), c.hideZero);
        EXPECT_EQ(f.Factor(), c.factor);
        EXPECT_EQ(f.Postfix(), c.postfix);
        EXPECT_EQ(f.TemplateLength(), c.templateLength);
    }
    TFilter t;
    t.SetMask("T0");
    EXPECT_TRUE(t.Thousands());
    t.SetMask("N0");
    EXPECT_FALSE(t.Thousands());
}

// Raw -> shown with FormatText, shown -> raw with UnformatText.
TEST(Mask, FormatsAndUnformatsEveryKind) {
    struct Case {
        const char* mask;
        const char* raw;
        const char* shown;
        const char* back;
    };
    const Case cases[] = {
        {"T0", "1234567", "1.234.567", "1234567"},
        {"T0", "-1234", "-1.234", "-1234"},
        {"T0", "0012", "12", "12"},
        {"T0", "0", "0", "0"},
        {"T0H0", "0", "", ""},
        {"T2-H0", "0,004", "", ""},  // rounds to zero: hidden as well
        {"T0", "", "", ""},
        {"T2", "1234,5", "1.234,50", "1234,50"},
        {"T2", "x", "x", "x"},  // a text the mask cannot shape stays as it is
        {"N3", "3,4567", "3,457", "3,457"},
        {"N3", "2,5", "2,500", "2,500"},
        {"N2", "abc", "abc", "abc"},
        {"N0", "007", "007", "007"},
        {"N0H0", "0", "", ""},
        {"N2;100;%", "0,05", "5,00 %", "0,0500"},
        {"N2;100;%", "0,0525", "5,25 %", "0,0525"},
        {"T1;1000;MNOK", "2,5", "2.500,0 MNOK", "2,5000"},
        {"T0;kr", "1234", "1.234 kr", "1234"},
        {"N2;%", "5", "5,00 %", "5,00"},
        {"DD.MM.YYYY", "01012025", "01.01.2025", "01012025"},
        {"DD.MM.YYYY", "01", "01.", "01"},
        {"DD.MM.YYYY", "0101", "01.01.", "0101"},
        {"## ## ## ##", "12345678", "12 34 56 78", "12345678"},
        {"####.##.#####", "86011117947", "8601.11.17947", "86011117947"},
        {"{0123456789}(###) ###", "1", "(1", "1"},
        {"{0123456789}", "12a3", "12a3", "123"},
        {"{*}", "ab-12\xC5", "ab-12\xC5", "ab12\xC5"},
        {"{NOno0123456789MVAmva }", "NO 974 760 673 MVA", "NO 974 760 673 MVA",
         "NO 974 760 673 MVA"},
        {"{0123456789}##-##", "1234", "12-34", "1234"},
        {"__.__.____", "01012025", "01.01.2025", "01.01.2025"},
        {"__.__.____", "1.2.2025", "1 .2 .2025", "1 .2 .2025"},
        {"__.__.____", "  12", "12", "12"},
        {"__.__.____", "x", "", ""},
        {"A", "fritt \xE5", "fritt \xE5", "fritt \xE5"},
    };
    for (const Case& c : cases) {
        TFilter f;
        f.SetMask(c.mask);
        EXPECT_EQ(f.FormatText(c.raw), c.shown) << c.mask << " raw " << c.raw;
        EXPECT_EQ(f.UnformatText(c.shown), c.back) << c.mask << " shown " << c.shown;
    }
}

TEST(Mask, ReformatIsStableForNumbers) {
    TFilter f;
    for (const char* mask : {"T0", "T2", "N3", "N2;100;%", "T1;1000;MNOK", "DD.MM.YYYY"}) {
        f.SetMask(mask);
        for (const char* text : {"1234567", "-0,0049", "12.345,678", "5 %", "abc", "", "1e400"}) {
            const std::string once = f.Reformat(text);
            EXPECT_EQ(f.Reformat(once), once) << mask << " / " << text;
        }
    }
}

TEST(CustomFilter, RootRaisesForWhatMustBeOverridden) {
    TCustomFilter root;
    auto expectMessage = [](auto&& call, const char* message) {
        EXPECT_THROW_MSG(call(), EFilterError, message);
    };
    expectMessage([&] { (void)root.GetDecimals(); }, "GetDecimals must be overridden");
    expectMessage([&] { (void)root.GetStr(); }, "GetStr must be overridden");
    expectMessage([&] { root.SetStr("1"); }, "SetStr must be overridden");
    expectMessage([&] { (void)root.GetFmtStr(); }, "GetFmtStr must be overridden");
    expectMessage([&] { root.SetFmtStr("1"); }, "SetFmtStr must be overridden");
    EXPECT_EQ(root.FormatText("x"), "x");
    EXPECT_EQ(root.Reformat("x"), "x");
}

TEST(TextFilter, HoldsTheShownTextAndConvertsValues) {
    TTextFilter f;
    f.SetMask("T0");
    f.SetAsInteger(1234567);
    EXPECT_EQ(f.GetFmtStr(), "1.234.567");
    EXPECT_EQ(f.GetStr(), "1234567");
    EXPECT_EQ(f.AsInteger(), 1234567);
    f.SetFmtStr("9.876");
    EXPECT_EQ(f.AsInteger(), 9876);
    f.SetStr("12abc");
    EXPECT_EQ(f.AsInteger(), 0);

    f.SetMask("N3");
    f.SetAsFloat(2.5);
    EXPECT_EQ(f.GetFmtStr(), "2,500");
    EXPECT_DOUBLE_EQ(f.AsFloat(), 2.5);

    // A scaled field keeps the decimals it needs for the raw value.
    f.SetMask("N2;100;%");
    f.SetAsFloat(0.0525);
    EXPECT_EQ(f.GetFmtStr(), "5,25 %");
    EXPECT_EQ(f.GetStr(), "0,0525");
}

TEST(TextFilter, MaskChangeReformatsAndSaveLiteralsKeepsThem) {
    TTextFilter f;
    f.SetMask("A");
    f.SetStr("01012025");
    f.SetMask("DD.MM.YYYY");
    EXPECT_EQ(f.GetFmtStr(), "01.01.2025");
    EXPECT_EQ(f.GetStr(), "01012025");
    f.SetSaveLiterals(true);
    EXPECT_EQ(f.GetStr(), "01.01.2025");
    f.ResetText();
    EXPECT_EQ(f.GetFmtStr(), "");
}

TEST(ChoiceList, PackedFormItemsAndCodes) {
    TChoiceList list;
    list.SetText("Ugift\\Gift\\Samboer");
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Item(1), "Gift");

    list.Clear();
    list.Add("Ja=J");
    list.Add("Nei=N");
    list.Add("A\\B");
    EXPECT_EQ(list.Packed(),
              "Ja[J]\\Nei[N]\\A\xFF"
              "B");
    EXPECT_EQ(list.Item(2), "A\\B");
    EXPECT_EQ(TChoiceList::TextOf(list.Item(0)), "Ja");
    EXPECT_EQ(TChoiceList::CodeOf(list.Item(0)), "J");
    EXPECT_EQ(TChoiceList::CodeOf("Ingen"), "Ingen");

    list.Insert(0, "Vet ikke=V");
    list.Delete(3);
    EXPECT_EQ(list.Packed(), "Vet ikke[V]\\Ja[J]\\Nei[N]");
    EXPECT_EQ(list.Count(), 3);
    EXPECT_THROW(list.Insert(5, "x"), EFilterError);
    EXPECT_THROW(list.Delete(3), EFilterError);
    EXPECT_THROW((void)list.Item(-1), EFilterError);
    EXPECT_THROW_MSG(list.Insert(5, "x"), EFilterError, "List index out of bounds (5)");
    list.Insert(3, "Sist");
    EXPECT_EQ(list.Item(3), "Sist");
}

TEST(ChoiceList, SetTextFromLinesOrPackedForm) {
    TChoiceList list;
    list.SetText("Ugift\r\nGift=G\n\n\n");
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Packed(), "Ugift\\Gift[G]");
    EXPECT_EQ(list.LinesText(), "Ugift\nGift[G]\n");

    list.SetText("a\\b\\\r\\");
    EXPECT_EQ(list.Packed(), "a\\b");
    list.SetText("a\rb\rc");
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Item(2), "c");

    list.SetText("");
    EXPECT_EQ(list.Count(), 0);
    list.Add("");
    EXPECT_EQ(list.Count(), 1);  // one empty item is not an empty list
    EXPECT_EQ(list.Item(0), "");
}

TEST(ChoiceList, ChangeCallbackFiresWhenTheUpdateEnds) {
    TChoiceList list;
    int changes = 0;
    list.SetOnChange([&](TChoiceList& l) {
        ++changes;
        EXPECT_EQ(&l, &list);
    });
    list.Add("a");
    EXPECT_EQ(changes, 1);
    list.BeginUpdate();
    list.Add("b");
    list.SetText("x\\y");
    list.Delete(0);
    EXPECT_EQ(changes, 1);
    list.EndUpdate();
    EXPECT_EQ(changes, 2);
    list.EndUpdate();  // unbalanced: harmless
    EXPECT_EQ(changes, 2);
}

TEST(ChoiceFilter, LooksUpCodesAndTextsWithoutCase) {
    TChoiceFilter f;
    f.List().SetText("Ja[J]\\Nei[N]");
    EXPECT_EQ(f.FormatText("N"), "Nei");
    EXPECT_EQ(f.FormatText("n"), "Nei");
    EXPECT_EQ(f.FormatText("nei"), "Nei");
    EXPECT_EQ(f.FormatText("X"), "");
    EXPECT_EQ(f.UnformatText("nei"), "N");
    EXPECT_EQ(f.UnformatText("N"), "");
    EXPECT_EQ(f.CodeAt(1), "N");
    f.SetFmtStr("JA");
    EXPECT_EQ(f.GetStr(), "J");
    EXPECT_EQ(f.GetFmtStr(), "Ja");

    TChoiceFilter plain;
    plain.List().SetText("Ugift\\Gift\\Samboer\\Enke/enkemann");
    EXPECT_EQ(plain.FormatText("Gift"), "Gift");
    EXPECT_EQ(plain.UnformatText("samboer"), "Samboer");
    EXPECT_EQ(plain.CodeAt(3), "Enke/enkemann");
    EXPECT_THROW((void)plain.CodeAt(4), EFilterError);

    TChoiceFilter norwegian;
    norwegian.List().SetText("\xC5pen[1]\\Lukket[2]");  // Åpen
    EXPECT_EQ(norwegian.UnformatText("\xE5PEN"), "1");
    EXPECT_EQ(norwegian.FormatText("1"), "\xC5pen");
}

TEST(FormatByMask, MasksAndChoiceLists) {
    EXPECT_EQ(FormatByMask("1234567", "T0"), "1.234.567");
    EXPECT_EQ(FormatByMask("-1234", "T0"), "-1.234");
    EXPECT_EQ(FormatByMask("3,4567", "N3"), "3,457");
    EXPECT_EQ(FormatByMask("0,05", "N2;100;%"), "5,00 %");
    EXPECT_EQ(FormatByMask("01012025", "DD.MM.YYYY"), "01.01.2025");
    EXPECT_EQ(FormatByMask("1234567", "T0"), "1.234.567");  // back to a mask used before
    EXPECT_EQ(FormatByMask("Gift", "Ugift\\Gift\\Samboer"), "Gift");
    EXPECT_EQ(FormatByMask("N", "Ja[J]\\Nei[N]"), "Nei");
    EXPECT_EQ(FormatByMask("Q", "Ja[J]\\Nei[N]"), "Q");  // no match: unchanged
    EXPECT_EQ(FormatByMask("", "T0"), "");
}

}  // namespace
}  // namespace korvant::controls
