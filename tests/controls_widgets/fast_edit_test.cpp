#include "controls/widgets/fast_edit.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QSignalSpy>
#include <QTest>

#include "controls/widgets/clock.h"
#include "controls/widgets/dialogs.h"
#include "widget_test_support.h"

namespace korvant::controls {
namespace {

using test_support::Shown;
using test_support::TestWindow;

TEST(NumEdit, PropertiesRebuildTheMask) {
    TNumEdit e;
    EXPECT_EQ(e.Mal(), "T0");
    e.SetDecimals(2);
    e.SetAllowNegative(true);
    EXPECT_EQ(e.Mal(), "T2-");
    e.SetShowNull(false);
    EXPECT_EQ(e.Mal(), "T2-H0");
    // Negative only; switching the sign off again brings the positive values back.
    e.SetAllowPositive(false);
    EXPECT_EQ(e.Mal(), "T2--H0");
    e.SetAllowNegative(false);
    EXPECT_TRUE(e.AllowPositive());
    EXPECT_EQ(e.Mal(), "T2H0");
    e.SetAllowPositive(false);
    EXPECT_TRUE(e.AllowNegative());
    // Properties as a .ui form sets them.
    TNumEdit rate;
    rate.setProperty("Fmt1000", false);
    rate.setProperty("Decimals", 2);
    rate.setProperty("Factor", 100.0);
    rate.setProperty("Postfix", QStringLiteral("%"));
    EXPECT_EQ(rate.Mal(), "N2;100;%");
    rate.SetStr("0,0525");
    EXPECT_EQ(Shown(&rate), "5,25 %");
}

TEST(NumEdit, TypedKeysGoThroughTheFilter) {
    TestWindow w;
    auto* amount = w.Add<TNumEdit>("edPris");
    auto* rate = w.Add<TNumEdit>("edRente");
    rate->SetDecimals(3);
    w.Show();
    TestWindow::Focus(amount);
    QTest::keyClicks(amount, "12a34567");
    EXPECT_EQ(Shown(amount), "1.234.567");
    EXPECT_EQ(amount->GetStr(), "1234567");
    QTest::keyClick(amount, Qt::Key_Backspace);
    EXPECT_EQ(Shown(amount), "123.456");
    TestWindow::Focus(rate);
    QTest::keyClicks(rate, "5,1234-");  // a fourth decimal and a sign are refused
    EXPECT_EQ(Shown(rate), "5,123");
    rate->SetStr("5");
    TestWindow::Focus(amount);  // leaving writes the decimals
    EXPECT_EQ(Shown(rate), "5,000");
}

TEST(NumEdit, UserKeyHandlerRunsBeforeTheFilterAndCanSwallow) {
    TestWindow w;
    auto* e = w.Add<TNumEdit>();
    std::string seen;
    e->OnKeyPress = [&](TFastEdit& sender, QChar& ch) {
        seen += sender.text().toStdString() + "|";  // the filter has not handled this key yet
        if (ch == QLatin1Char('9')) ch = QChar();
    };
    w.Show();
    TestWindow::Focus(e);
    QTest::keyClicks(e, "1923");
    EXPECT_EQ(Shown(e), "123");
    EXPECT_EQ(seen, "|1|1|12|");
}

TEST(NumEdit, CtrlArithmeticKeysCallTheCalculator) {
    TestWindow w;
    auto* e = w.Add<TNumEdit>();
    e->SetDecimals(2);
    w.Show();
    TestWindow::Focus(e);
    e->SetStr("100");
    std::vector<std::pair<double, std::string>> calls;
    CalculatorHook = [&](double& value, std::string_view op) {
        calls.emplace_back(value, std::string(op));
        value = value * 2;
        return true;
    };
    QTest::keyClick(e, Qt::Key_Plus, Qt::ControlModifier);
    QTest::keyClick(e, Qt::Key_F12, Qt::ControlModifier);
    QTest::keyClick(e, Qt::Key_Slash, Qt::ControlModifier | Qt::KeypadModifier);
    CalculatorHook = nullptr;
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], std::make_pair(100.0, std::string("+")));
    EXPECT_EQ(calls[1], std::make_pair(200.0, std::string("")));
    EXPECT_EQ(calls[2].second, "/");
    EXPECT_EQ(Shown(e), "800,00");
}

struct PasteCase {
    const char* name;
    const char* mask;
    const char* before;
    const char* pasted;
    const char* after;  // the shown text; equal to `before` when refused
};

class Paste : public testing::TestWithParam<PasteCase> {};

TEST_P(Paste, IsTypedOrRefusedAsAWhole) {
    const PasteCase& c = GetParam();
    TestWindow w;
    auto* e = w.Add<TFastEdit>();
    w.Show();
    TestWindow::Focus(e);
    e->Filter().SetMask(c.mask);
    e->SetFmtStr(c.before);
    QSignalSpy changes(e, &TFastEdit::OnChange);
    QGuiApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
    QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Shown(e), c.after);
    EXPECT_EQ(changes.count(), std::string(c.before) == c.after ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, Paste,
    testing::Values(PasteCase{"AmountAsShown", "T0", "", "1.234.567", "1.234.567"},
                    PasteCase{"LettersIntoANumber", "T0", "12", "12abc", "12"},
                    PasteCase{"RateWithPostfix", "N2;100;%", "", "5,25 %", "5,25 %"},
                    PasteCase{"DateAsShown", "DD.MM.YYYY", "", "01.02.2025", "01.02.2025"},
                    PasteCase{"HundredDigitsIntoADate", "DD.MM.YYYY", "01.",
                              "1234567890123456789012345678901234567890", "01."},
                    PasteCase{"OrgNumberWithLetters", "{NOno0123456789MVAmva }", "",
                              "NO 123456785 MVA", "NO 123456785 MVA"},
                    PasteCase{"LineBreaksInText", "A", "", "Storgata 1\nOslo", "Storgata 1 Oslo"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FastEdit, PasteLongerThanMaxLenIsRefused) {
    TestWindow w;
    auto* e = w.Add<TAlfaEdit>();
    e->SetMaxLength(5);
    w.Show();
    TestWindow::Focus(e);
    e->SetStr("ab");
    EXPECT_FALSE(e->PasteText(QStringLiteral("cdefg")));
    EXPECT_EQ(Shown(e), "ab");
    EXPECT_TRUE(e->PasteText(QStringLiteral("cde")));
    EXPECT_EQ(Shown(e), "abcde");
}

TEST(FastEdit, NorwegianLettersReachTheFilterAsWindows1252) {
    TestWindow w;
    auto* e = w.Add<TAlfaEdit>();
    w.Show();
    TestWindow::Focus(e);
    QTest::keyClicks(e, QStringLiteral("Bjørn Ærø"));
    EXPECT_EQ(e->GetStr(), "Bj\xF8rn \xC6r\xF8");
    EXPECT_EQ(e->RawText(), QStringLiteral("Bjørn Ærø"));
}

TEST(FastEdit, ReadonlyRefusesTypingAndPaste) {
    TestWindow w;
    auto* e = w.Add<TAlfaEdit>();
    e->SetStr("fast");
    e->SetReadonly(true);
    w.Show();
    TestWindow::Focus(e);
    QTest::keyClicks(e, "x");
    QTest::keyClick(e, Qt::Key_Backspace);
    EXPECT_FALSE(e->PasteText(QStringLiteral("y")));
    EXPECT_EQ(Shown(e), "fast");
}

// ---- Delayed change --------------------------------------------------------------------------

class ChangeDelay : public testing::Test {
protected:
    void SetUp() override {
        field_ = w_.Add<TNumEdit>("edPris");
        other_ = w_.Add<TNumEdit>("edRente");
        field_->SetChangeDelay(true);
        w_.Show();
        TestWindow::Focus(field_);
        QObject::connect(field_, &TFastEdit::OnChange, [this] { times_.push_back(clock_.Now()); });
    }

    void Type(const char* keys, int gapMs) {
        for (const char* k = keys; *k; ++k) {
            QTest::keyClick(field_, *k);
            clock_.Advance(gapMs);
        }
    }

    TManualClock clock_;
    TestWindow w_;
    TNumEdit* field_ = nullptr;
    TNumEdit* other_ = nullptr;
    std::vector<qint64> times_;
};

TEST_F(ChangeDelay, QuickTypingRaisesOneChangeAfterThePause) {
    // Keys 150 ms apart, starting at different phases of the 400 ms tick.
    for (int phase : {0, 130, 390}) {
        times_.clear();
        clock_.Advance(phase);
        field_->SetStr("");
        times_.clear();
        Type("123456", 150);
        const qint64 lastKey = clock_.Now() - 150;
        EXPECT_TRUE(times_.empty()) << "phase " << phase;
        clock_.Advance(2000);
        ASSERT_EQ(times_.size(), 1u) << "phase " << phase;
        EXPECT_GE(times_[0] - lastKey, 800) << "phase " << phase;
        EXPECT_LE(times_[0] - lastKey, 1200) << "phase " << phase;
        EXPECT_FALSE(field_->ChangePending());
    }
}

TEST_F(ChangeDelay, LeavingRaisesThePendingChangeAtOnceAndOnlyOnce) {
    Type("42", 100);
    EXPECT_TRUE(field_->ChangePending());
    TestWindow::Focus(other_);
    ASSERT_EQ(times_.size(), 1u);
    clock_.Advance(3000);
    EXPECT_EQ(times_.size(), 1u);
    // Without the focus the field is not bound: a change from code comes at once.
    field_->SetStr("7");
    EXPECT_EQ(times_.size(), 2u);
}

TEST_F(ChangeDelay, AFieldWithoutTheDelayRaisesEveryChange) {
    QSignalSpy changes(other_, &TFastEdit::OnChange);
    TestWindow::Focus(other_);
    QTest::keyClicks(other_, "123");
    EXPECT_EQ(changes.count(), 3);
}

TEST_F(ChangeDelay, ADestroyedFieldLeavesNoBindingBehind) {
    Type("1", 0);
    delete field_;
    field_ = nullptr;
    clock_.Advance(3000);  // no tick may reach the deleted field
    EXPECT_EQ(TChangeEventTimer::Instance().Bound(), nullptr);
}

}  // namespace
}  // namespace korvant::controls

namespace korvant::controls {
namespace {

TEST(FastEdit, InsertTextGoesInAtTheCaret) {
    TNumEdit e;
    e.SetStr("1200");
    e.setCursorPosition(1);  // "1|.200"
    e.InsertText("5");
    EXPECT_EQ(Shown(&e), "15.200");
    EXPECT_EQ(e.cursorPosition(), 2);
}

TEST(FastEdit, UnderscoreTemplateTakesTabUntilTheLastField) {
    TestWindow w;
    auto* e = w.Add<TFastEdit>();
    auto* next = w.Add<TAlfaEdit>();
    e->Filter().SetMask("__.__");
    w.Show();
    TestWindow::Focus(e);
    QTest::keyClick(e, '1');
    QTest::keyClick(e, Qt::Key_Tab);
    EXPECT_TRUE(e->hasFocus());
    QTest::keyClick(e, '2');
    EXPECT_EQ(Shown(e), "1_.2_");
    QTest::keyClick(e, Qt::Key_Tab);  // from the last field Tab leaves
    EXPECT_TRUE(next->hasFocus());
    EXPECT_EQ(e->GetFmtStr(), "1 .2");
}

}  // namespace
}  // namespace korvant::controls
