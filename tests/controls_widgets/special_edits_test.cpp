/*
 * Checks what date, mask and check-digit edits do when the focus leaves them. Each exit test fills
 * a field, moves the focus to a second edit, and then reads the recorded message boxes, the text
 * and the focus. A refused value gives one message and brings the focus back, while an accepted
 * one leaves it on the second edit. The calendar drop-down and the mask presets are tested
 * directly, without leaving the field.
 */
#include "controls/widgets/special_edits.h"

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QTest>

#include "controls/widgets/dialogs.h"
#include "widget_test_support.h"

namespace korvant::controls {
namespace {

using test_support::Shown;
using test_support::TestWindow;

// Starts each test with the focus in an empty date field and a second edit to leave for. The
// window is the last object declared, so it and its edits are destroyed before the message
// recorder and the fixed date.
class DateEdit : public testing::Test {
protected:
    void SetUp() override {
        date_ = w_.Add<TDatetimeEdit>("edDato");
        other_ = w_.Add<TAlfaEdit>("edNavn");
        w_.Show();
        TestWindow::Focus(date_);
    }
    // Leaves the date field for the other one; the focus comes back after a failed check.
    void Leave() {
        TestWindow::Focus(other_);
        // Focus has already run the events once; this second pass takes what was queued meanwhile,
        // such as the return of the focus.
        QCoreApplication::processEvents();
    }

    // Fixes today at 15 June 2025, so that no result depends on the day the tests run.
    ScopedToday today_{MakePackedDate(15, 6, 2025)};
    TModalScript modal_;
    TestWindow w_;
    TDatetimeEdit* date_ = nullptr;
    TAlfaEdit* other_ = nullptr;
};

TEST_F(DateEdit, DigitsWithoutDotsAreCompletedOnExit) {
    QTest::keyClicks(date_, "0101");
    // The dots appear while typing; the century is added only on leaving, when 25 becomes 2025.
    EXPECT_EQ(Shown(date_), "01.01.");
    QTest::keyClicks(date_, "25");
    Leave();
    EXPECT_EQ(Shown(date_), "01.01.2025");
    EXPECT_EQ(date_->AsPackedDate(), MakePackedDate(1, 1, 2025));
    EXPECT_TRUE(modal_.Shown().empty());
    EXPECT_TRUE(other_->hasFocus());
}

TEST_F(DateEdit, AnImpossibleDateIsRefusedAndKeepsTheFocus) {
    QTest::keyClicks(date_, "310225");
    Leave();
    ASSERT_EQ(modal_.Shown().size(), 1u);
    EXPECT_EQ(modal_.Shown()[0].text, "Dato er ikke korrekt");
    EXPECT_EQ(modal_.Shown()[0].title, "Feil");
    EXPECT_TRUE(date_->hasFocus());
    EXPECT_EQ(Shown(date_), "31.02.25");  // left for the user to correct
    // Corrected, it can be left; the field passed through on the way back was not checked.
    date_->selectAll();
    QTest::keyClicks(date_, "310325");
    Leave();
    EXPECT_EQ(Shown(date_), "31.03.2025");
    // The recorder keeps earlier boxes, so a size still at 1 means that no new one came.
    EXPECT_EQ(modal_.Shown().size(), 1u);
}

TEST_F(DateEdit, TimeChecks) {
    date_->SetMalText("hh:mm");
    // Behind the hours, mm is taken as minutes and stored as nn.
    EXPECT_EQ(date_->Mal(), "hh:nn");
    QTest::keyClicks(date_, "2400");
    // 24:00 is accepted as a time, while 23:60 further down is not.
    EXPECT_EQ(Shown(date_), "24:00");
    Leave();
    EXPECT_TRUE(modal_.Shown().empty());
    TestWindow::Focus(date_);
    // Sets the text from code; the check still comes on leaving, as it does for typed text.
    date_->SetFmtStr("23:60");
    Leave();
    ASSERT_EQ(modal_.Shown().size(), 1u);
    EXPECT_EQ(modal_.Shown()[0].text, "Klokkeslett er ikke korrekt");
    EXPECT_TRUE(date_->hasFocus());
    // An unusable mask is reported by an exception at the call itself, not by a message box on
    // leaving.
    EXPECT_THROW(date_->SetMalText("DD.MM.YYYY hhmm"), EFilterError);
}

TEST_F(DateEdit, CalendarWritesTheChosenDateAndEscPutsBackTheOld) {
    date_->SetCalendarPopupEnabled(true);
    date_->SetFmtStr("10.06.2025");
    QTest::keyClick(date_, Qt::Key_Space);
    TCalendarDropDown* drop = date_->CalendarDropDown();
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drop->Calendar()->selectedDate(), QDate(2025, 6, 10));
    // Selecting a date writes it to the field while the calendar is still open, so Esc has to
    // bring back the text from before the opening.
    drop->Calendar()->setSelectedDate(QDate(2025, 6, 20));
    EXPECT_EQ(Shown(date_), "20.06.2025");
    QTest::keyClick(drop->Calendar(), Qt::Key_Escape);
    EXPECT_EQ(Shown(date_), "10.06.2025");
    // Qt does not carry out a deleteLater from an ordinary processEvents at the same loop level,
    // so the deferred deletes are sent explicitly before the pointer is expected to be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(date_->CalendarDropDown(), nullptr);
    date_->OpenCalendar();
    ASSERT_NE(date_->CalendarDropDown(), nullptr);
    // Emits the signal that a mouse click on a day would give.
    emit date_->CalendarDropDown()->Calendar()->clicked(QDate(2025, 7, 1));
    EXPECT_EQ(Shown(date_), "01.07.2025");
}

// One row of the exit test: make builds the field in the given window, which then owns it, typed
// is the UTF-8 input, and name becomes the test's name.
struct CheckCase {
    const char* name;
    std::function<TFastEdit*(TestWindow&)> make;
    const char* typed;
    const char* message;  // empty: passes
};

class ExitCheck : public testing::TestWithParam<CheckCase> {};

TEST_P(ExitCheck, ShowsItsMessageAndKeepsTheFocus) {
    const CheckCase& c = GetParam();
    TModalScript modal;
    TestWindow w;
    TFastEdit* field = c.make(w);
    auto* other = w.Add<TAlfaEdit>();
    w.Show();
    TestWindow::Focus(field);
    QTest::keyClicks(field, QString::fromUtf8(c.typed));
    TestWindow::Focus(other);
    QCoreApplication::processEvents();
    // Looks at the first character: an empty message means that the value must pass.
    if (*c.message) {
        ASSERT_EQ(modal.Shown().size(), 1u);
        EXPECT_EQ(modal.Shown()[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(modal.Shown()[0].icon, QMessageBox::Warning);
        EXPECT_TRUE(field->hasFocus());
    } else {
        // gtest evaluates the streamed part only when the check fails, so element 0 is not read
        // from an empty list.
        EXPECT_TRUE(modal.Shown().empty()) << modal.Shown()[0].text.toStdString();
        EXPECT_TRUE(other->hasFocus());
    }
}

TFastEdit* persNr(TestWindow& w) {
    auto* e = w.Add<TMalEdit>("edPersonnr");
    e->SetMaskKind(TMaskEditKind::mkPersNr);
    return e;
}

// Takes a second argument and so does not fit CheckCase::make by itself; the rows wrap it in a
// lambda that fixes the kind.
TFastEdit* cdv(TestWindow& w, TCDVKind kind) {
    auto* e = w.Add<TCdvEdit>("edCdv");
    e->SetCDVKind(kind);
    return e;
}

// The valid and invalid organisation numbers differ only in the check digit: with weights 3 2 7 6
// 5 4 3 2, 12345678 sums to 138, 138 mod 11 is 6, and 11 - 6 gives 5, so 123456785 passes and
// 123456784 fails. Letters and spaces around the number do not count against it, and an empty
// field passes. The last argument names the tests, so the names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Edits, ExitCheck,
    testing::Values(
        CheckCase{"PersNrWrongDigits", persNr, "01012512345", "Personnummer er ikke korrekt"},
        CheckCase{"PersNrValid", persNr, "15076010029", ""},
        CheckCase{"PersNrEmpty", persNr, "", ""},
        CheckCase{"OrgnrWithLetters", [](TestWindow& w) { return cdv(w, TCDVKind::cdvOrgnr); },
                  "NO 123456785 MVA", ""},
        CheckCase{"OrgnrWrongDigit", [](TestWindow& w) { return cdv(w, TCDVKind::cdvOrgnr); },
                  "123456784", "Organisasjonsnr er ikke korrekt"},
        CheckCase{"Fodselsnr", [](TestWindow& w) { return cdv(w, TCDVKind::cdvFodselsnr); },
                  "01012512345", "Fødselsnummer er ikke korrekt"},
        CheckCase{"Kontonr", [](TestWindow& w) { return cdv(w, TCDVKind::cdvKontonr); },
                  "12345678903", ""},
        CheckCase{"Mod10", [](TestWindow& w) { return cdv(w, TCDVKind::cdv10); }, "1234",
                  "Tallrekken er ikke CDV-gyldig"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MalEdit, PresetsAndTheDateMask) {
    TModalScript modal;
    TMalEdit e;
    e.setProperty("MaskKind", QVariant::fromValue(TMalEdit::mkPhone));
    EXPECT_EQ(e.Mal(), "## ## ## ##");
    e.SetMaskKind(TMaskEditKind::mkDate);
    e.SetMalText("##.##.##");
    EXPECT_EQ(e.DateMask(), "DD.MM.YY");
    // A mask that is no date format shows a box instead of throwing, and the last good date mask
    // stays in use.
    e.SetMalText("##-##");
    ASSERT_EQ(modal.Shown().size(), 1u);
    EXPECT_EQ(modal.Shown()[0].text, "Ulovlig datoformat");
    EXPECT_EQ(modal.Shown()[0].title, "Feil!");
    EXPECT_EQ(e.DateMask(), "DD.MM.YY");  // unchanged
}

}  // namespace
}  // namespace korvant::controls
