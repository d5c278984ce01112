/*
 * Checks the rules behind the edit controls as plain functions, without creating a widget.
 * Settings or typed text go in, and a mask, a layout, a colour or an exit result comes out. The
 * exit checks share one result: whether the check failed, the message to show, and an optional
 * rewrite with the text to put back in the field. Where a two-digit year has to be widened, a
 * ScopedToday fixes the century. Messages are compared as Windows-1252 bytes.
 */
#include "controls/edit_rules.h"

#include <gtest/gtest.h>

#include "../common/expect_throw.h"

#include "controls/filters.h"

namespace korvant::controls {
namespace {

TEST(NumEditMask, FromTheProperties) {
    struct Case {
        bool fmt1000;
        int decimals;
        bool allowNegative, allowPositive, showNull;
        double factor;
        const char* postfix;
        const char* mask;
    };
    // The parts are appended in a fixed order: grouping and decimals, sign, H0 when zero is
    // hidden, then factor and postfix. A negative-only number gets two minus signs. The factor is
    // written with a decimal comma, so 0.5 becomes 0,5, and a factor of 1 is left out. Of 12
    // decimals only the last digit, 2, reaches the mask.
    const Case cases[] = {
        {true, 0, false, true, true, 1, "", "T0"},
        {true, 2, true, true, true, 1, "", "T2-"},
        {true, 2, true, true, false, 1, "", "T2-H0"},
        {false, 3, false, true, true, 1, "", "N3"},
        {true, 0, true, false, true, 1, "", "T0--"},
        {false, 2, false, true, true, 100, "%", "N2;100;%"},
        {true, 0, false, true, true, 0.5, "", "T0;0,5"},
        {true, 0, false, true, true, 0, "kr", "T0;kr"},  // a factor of 0 counts as 1
        {true, 12, false, true, true, 1, "", "T2"},      // one digit is used
    };
    for (const Case& c : cases) {
        TNumEditOptions o;
        o.fmt1000 = c.fmt1000;
        o.decimals = c.decimals;
        o.allowNegative = c.allowNegative;
        o.allowPositive = c.allowPositive;
        o.showNull = c.showNull;
        o.factor = c.factor;
        o.postfix = c.postfix;
        EXPECT_EQ(NumEditMask(o), c.mask) << c.mask;
    }
}

TEST(MalEdit, DateMasksOfTemplates) {
    EXPECT_EQ(MalDateMask("DD.MM.YYYY"), "DD.MM.YYYY");
    EXPECT_EQ(MalDateMask("YYMMDD"), "YYMMDD");
    // A template of plain digit places counts as a date when its groups have a date's lengths:
    // four places first mean the year comes first. Points are required, as the hyphens below give
    // nothing.
    EXPECT_EQ(MalDateMask("##.##.##"), "DD.MM.YY");
    EXPECT_EQ(MalDateMask("##.##.####"), "DD.MM.YYYY");
    EXPECT_EQ(MalDateMask("####.##.##"), "YYYY.MM.DD");
    EXPECT_EQ(MalDateMask("##-##-##"), std::nullopt);
    EXPECT_EQ(MalEditPreset(TMaskEditKind::mkAccount), "####.##.#####");
    EXPECT_EQ(MalEditPreset(TMaskEditKind::mkCustom), "");
}

// Builds the state of an edit after typing. The text goes through a real filter with the preset
// mask, so shown and raw agree with each other as the exit check expects.
TMalEditState malState(TMaskEditKind kind, std::string_view shown) {
    TMalEditState s;
    s.kind = kind;
    s.mal = MalEditPreset(kind);
    s.dateMask = "DD.MM.YYYY";
    TTextFilter f;
    f.SetMask(s.mal);
    f.SetFmtStr(shown);
    s.shown = f.GetFmtStr();
    s.raw = f.GetStr();
    return s;
}

TEST(MalEdit, ExitChecks) {
    // Makes 01.02.25 below widen to 2025 whatever the real date is.
    ScopedToday today(MakePackedDate(15, 6, 2025));
    struct Case {
        TMaskEditKind kind;
        const char* shown;
        const char* message;  // empty: passes
        const char* rewrite;  // empty: nothing written back
    };
    // An empty field passes, so leaving it blank is no error. For times, a lone hour digit is
    // padded in front and a lone minute digit behind: 9 becomes 090000, but 12:3 becomes 123000.
    // The rewrite has no colons, unlike the shown text.
    const Case cases[] = {
        {TMaskEditKind::mkPersNr, "", "", ""},
        {TMaskEditKind::mkPersNr, "01.01.25.12345", "Personnummer er ikke korrekt", ""},
        {TMaskEditKind::mkPersNr, "15.07.60.10029", "", ""},
        {TMaskEditKind::mkAccount, "1234.56.78903", "", ""},
        {TMaskEditKind::mkAccount, "1234.56.78904", "Kontonummer ikke korrekt", ""},
        {TMaskEditKind::mkDate, "01.02.25", "", "01.02.2025"},
        {TMaskEditKind::mkDate, "31.02.2025", "Dato er ikke korrekt", ""},
        {TMaskEditKind::mkTime, "9", "", "090000"},
        {TMaskEditKind::mkTime, "12:3", "", "123000"},
        {TMaskEditKind::mkTime, "24:00:00", "Klokkeslett er ikke korrekt", ""},
        {TMaskEditKind::mkTime, "", "", ""},
    };
    for (const Case& c : cases) {
        const TExitCheckResult r = MalEditExitCheck(malState(c.kind, c.shown));
        // A message and a failure always go together: an empty expected message means that the
        // check must pass.
        EXPECT_EQ(r.failed, *c.message != 0) << c.shown;
        EXPECT_EQ(r.message, c.message) << c.shown;
        EXPECT_EQ(r.rewrite.value_or(""), c.rewrite) << c.shown;
        if (r.failed) {
            EXPECT_EQ(r.title, "Feil");
        }
    }
    // The same number fails in the table above; switching off defaultCheck lets it through.
    TMalEditState unchecked = malState(TMaskEditKind::mkPersNr, "01.01.25.12345");
    unchecked.defaultCheck = false;
    EXPECT_FALSE(MalEditExitCheck(unchecked).failed);
    // Six digits are only a birth date, not a full number, and pass because persNrAcceptDate is
    // set.
    TMalEditState birthDate = malState(TMaskEditKind::mkPersNr, "010125");
    birthDate.persNrAcceptDate = true;
    EXPECT_FALSE(MalEditExitCheck(birthDate).failed);
}

TEST(DatetimeEdit, MasksSplitAtTheBlank) {
    // The blank decides what MM means: months before it, minutes after it. The minutes are turned
    // into nn so that the joined filter mask stays unambiguous.
    const auto m = SplitDatetimeMal("dd.mm.yyyy HH:MM");
    EXPECT_EQ(m.dateMask, "DD.MM.YYYY");
    EXPECT_EQ(m.timeMask, "hh:nn");
    EXPECT_EQ(m.FilterMask(), "DD.MM.YYYY hh:nn");
    // Without a blank, the colon is what marks the whole mask as a time.
    EXPECT_EQ(SplitDatetimeMal("mm:ss").timeMask, "nn:ss");
    EXPECT_EQ(SplitDatetimeMal("DD.MM.YYYY").timeMask, "");
    // After the blank a time is expected, and without a colon it is refused.
    EXPECT_THROW_MSG(SplitDatetimeMal("DD.MM.YYYY hhmm"), EFilterError,
                     "Tidsmaske m\xE5 inneholde \":\"");
}

TEST(DatetimeEdit, ExitChecks) {
    ScopedToday today(MakePackedDate(15, 6, 2025));
    struct Case {
        const char* mal;
        const char* shown;
        const char* message;
        const char* rewrite;
    };
    // A date already in its full form gives no rewrite, while 01.01.25 is widened to the mask's
    // four-digit year. The time 24:00 is accepted here, although the time kind of MalEditExitCheck
    // refuses 24:00:00.
    const Case cases[] = {
        {"DD.MM.YYYY", "01.01.25", "", "01.01.2025"},
        {"DD.MM.YYYY", "01.01.2025", "", ""},
        {"DD.MM.YYYY", "31.02.25", "Dato er ikke korrekt", ""},
        {"DD.MM.YYYY", "29.02.2100", "", ""},
        {"DD.MM.YYYY", "", "", ""},
        {"hh:nn", "24:00", "", ""},
        {"hh:nn", "23:60", "Klokkeslett er ikke korrekt", ""},
        {"DD.MM.YYYY hh:nn", "01.02.25 25:00", "Klokkeslett er ikke korrekt", ""},
        {"DD.MM.YYYY hh:nn", "01.02.25 08:30", "", "01.02.2025 08:30"},
    };
    for (const Case& c : cases) {
        // The shown text is set directly here, without passing through a filter as malState does.
        TDatetimeEditState s;
        s.masks = SplitDatetimeMal(c.mal);
        s.shown = c.shown;
        const TExitCheckResult r = DatetimeEditExitCheck(s);
        EXPECT_EQ(r.message, c.message) << c.shown;
        EXPECT_EQ(r.rewrite.value_or(""), c.rewrite) << c.shown;
    }
}

TEST(CdvEdit, Checks) {
    struct Case {
        TCDVKind kind;
        const char* raw;
        bool acceptDate;
        const char* message;
    };
    // The organisation number may stand between NO and MVA. Its check digit follows from the sum
    // 138, which leaves 6 when divided by 11, and 11 - 6 = 5. A bare date passes as a birth number
    // only with acceptDate, and 310260 fails even then because February has no 31st.
    const Case cases[] = {
        {TCDVKind::cdv10, "", false, ""},
        {TCDVKind::cdv10, "79927398713", false, ""},
        {TCDVKind::cdv10, "79927398710", false, "Tallrekken er ikke CDV-gyldig"},
        {TCDVKind::cdv11, "123456785", false, ""},
        {TCDVKind::cdvOrgnr, "NO 123456785 MVA", false, ""},
        {TCDVKind::cdvOrgnr, "NO 123456784 MVA", false, "Organisasjonsnr er ikke korrekt"},
        {TCDVKind::cdvKontonr, "12345678903", false, ""},
        {TCDVKind::cdvKontonr, "12345678904", false, "Kontonummer er ikke korrekt"},
        {TCDVKind::cdvFodselsnr, "15076010029", false, ""},
        {TCDVKind::cdvFodselsnr, "150760", false,
         "F\xF8"
         "dselsnummer er ikke korrekt"},
        {TCDVKind::cdvFodselsnr, "150760", true, ""},
        {TCDVKind::cdvFodselsnr, "310260", true,
         "F\xF8"
         "dselsnummer er ikke korrekt"},
    };
    for (const Case& c : cases) {
        const TExitCheckResult r = CdvEditExitCheck(c.kind, c.raw, c.acceptDate);
        EXPECT_EQ(r.message, c.message) << c.raw;
        if (r.failed) {
            EXPECT_EQ(r.icon, TCheckIcon::Warning);
        }
    }
    EXPECT_EQ(CdvPreset(TCDVKind::cdvFodselsnr), "###### #####");
}

TEST(SelectEdit, ArrowKeysPassOverSeparators) {
    const std::vector<std::string> loan = {"Annuitet", "Serie"};
    // -1 means that nothing is selected yet, so a step down lands on the first item.
    EXPECT_EQ(StepSelectItem(loan, -1, true), 0);
    EXPECT_EQ(StepSelectItem(loan, 0, false), 0);
    EXPECT_EQ(StepSelectItem(loan, 1, true), 1);
    const std::vector<std::string> items = {"-", "A", "-", "B", "-", "C"};
    // When only a separator lies in that direction, the selection stays where it was instead of
    // landing on it.
    EXPECT_EQ(StepSelectItem(items, 1, false), 1);  // the separator is the first item
    EXPECT_EQ(StepSelectItem(items, 1, true), 3);
    EXPECT_EQ(StepSelectItem(items, 3, false), 1);
    const std::vector<std::string> tail = {"A", "B", "-", "C"};
    EXPECT_EQ(StepSelectItem(tail, 1, true), 3);
    const std::vector<std::string> lastSep = {"A", "-"};
    EXPECT_EQ(StepSelectItem(lastSep, 0, true), 0);  // the separator is the last item
}

TEST(RadioGroup, Layout) {
    // Two buttons fit in one row, with the first at 4 and the second at 4 + 60 + 10 = 74.
    TRadioLayoutInput in{{60, 80}, 10, 16, 2, 2, 2};
    TRadioLayout two = LayoutRadioGroup(in);
    ASSERT_EQ(two.places.size(), 2u);
    EXPECT_TRUE(two.autoSize);
    EXPECT_EQ(two.places[0].top, two.places[1].top);  // one row
    EXPECT_EQ(two.places[0].left, 4);
    EXPECT_EQ(two.places[1].left, 4 + 60 + 10);
    in.buttonWidths = {60, 80, 50};
    TRadioLayout three = LayoutRadioGroup(in);
    EXPECT_FALSE(three.autoSize);
    EXPECT_EQ(three.places[2].top, three.places[0].top + 16);
    EXPECT_EQ(three.places[2].left, 4);
    EXPECT_EQ(three.height, 2 * 16 + 2);  // round(3 / 2 + 0,49) = 2 rows
    // With one column the rounding gives round(3 + 0,49) = 3, so full rows add no empty one.
    in.maxColCount = 1;
    EXPECT_EQ(LayoutRadioGroup(in).height, 3 * 16 + 2);
    // The running maximum width carries into later columns.
    in.maxColCount = 3;
    in.buttonWidths = {80, 20, 20};
    TRadioLayout wide = LayoutRadioGroup(in);
    EXPECT_EQ(wide.places[1].width, 80);
    // The first button's 80 also applies to the two narrower ones, so the third starts at 4 + 2 *
    // 90 = 184.
    EXPECT_EQ(wide.places[2].left, 4 + 2 * (80 + 10));
}

TEST(FormPlace, StoredXywh) {
    // A width or height of zero or less makes the whole entry unusable, whereas a negative
    // position, as below, is allowed.
    EXPECT_EQ(ParseFormPlace("100,100,0,0"), std::nullopt);
    EXPECT_EQ(ParseFormPlace("10,20,300,-1"), std::nullopt);
    EXPECT_EQ(ParseFormPlace("10,20,300"), std::nullopt);
    EXPECT_EQ(ParseFormPlace("a,20,300,200"), std::nullopt);
    EXPECT_EQ(ParseFormPlace(""), std::nullopt);
    // The outer parentheses keep the macro from splitting its arguments at the commas of the
    // array.
    EXPECT_EQ(ParseFormPlace("-10, 20,300,200"), (std::array<int, 4>{-10, 20, 300, 200}));
    EXPECT_EQ(FormatFormPlace(-10, 20, 300, 200), "-10,20,300,200");
}

TEST(Tint, SignedByteChanges) {
    constexpr std::uint32_t white = 0xFFFFFF, face = 0xF0F0F0;
    // Each change is a byte read as signed: 236 means -20, so 255 - 20 = 235, which is 0xEB.
    EXPECT_EQ(TintRgb(white, 236, 236, 236, 24, std::nullopt, white), 0xEBEBEBu);
    EXPECT_EQ(TintRgb(white, 236, 236, 236, 15, std::nullopt, white), white);
    EXPECT_EQ(TintRgb(face, 241, 241, 241, 32, std::nullopt, white), 0xE1E1E1u);
    EXPECT_EQ(TintRgb(0x101010, 231, 0, 0, 24, std::nullopt, white), 0x001010u);  // clamped
    // 0xF0 + 15 gives 0xFF in all three parts, which equals the window colour passed last, so the
    // top byte is lowered by one to keep the two apart.
    EXPECT_EQ(TintRgb(face, 15, 15, 15, 24, std::nullopt, white), 0xFEFFFFu);     // not the window
    // Nothing is added, but the result equals the optional colour, so here the top byte is raised
    // by one.
    EXPECT_EQ(TintRgb(face, 0, 0, 0, 24, 0xF0F0F0u, white), 0xF1F0F0u);           // not read-only
}

}  // namespace
}  // namespace korvant::controls
