#include "calculator/form_kalkulator.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "calculator/calculator.h"
#include "controls/filters.h"
#include "controls/widgets/dialogs.h"
#include "controls/widgets/fast_edit.h"
#include "ui_form_kalkulator.h"

namespace korvant::calculator {
namespace {

using controls::TModalRequest;
using controls::TModalScript;
using controls::TNumEdit;

std::string shown(const QLineEdit* e) { return e->text().toStdString(); }

// A shown form with the focus in the expression, as a user has it.
struct OpenForm {
    TFormKalkulator form;
    Ui::TFormKalkulator& ui = form.Form();
    OpenForm() {
        form.show();
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        ui.edUttrykk->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
    }
    void Type(const char* keys) { QTest::keyClicks(ui.edUttrykk, QString::fromLatin1(keys)); }
    std::string Expression() const { return QString(ui.edUttrykk->text()).toStdString(); }
    std::string Result() const { return form.ResultText().toStdString(); }
};

TEST(FormKalkulator, CaptionAndControls) {
    TFormKalkulator form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Korvant  -  Kalkulator"));
    EXPECT_EQ(form.objectName(), QStringLiteral("FormKalkulator"));
    auto& ui = form.Form();
    EXPECT_EQ(ui.btnReturner->text(), QStringLiteral("Returner"));
    EXPECT_EQ(ui.btnAvbryt->text(), QStringLiteral("Avbryt"));
    EXPECT_EQ(ui.btnPkt->text(), QStringLiteral("."));
    EXPECT_EQ(ui.btnMult->text(), QStringLiteral("x"));
    EXPECT_FALSE(ui.btnPtns->icon().isNull());
    EXPECT_FALSE(ui.btnSlett->icon().isNull());
    EXPECT_EQ(ui.edUttrykk->MaxLength(), kExpressionMaxLength);
    EXPECT_EQ(ui.edSum->MaxLength(), kResultMaxLength);
    EXPECT_TRUE(ui.edSum->Readonly());
    EXPECT_EQ(ui.edSum->focusPolicy(), Qt::NoFocus);
}

TEST(FormKalkulator, TypingEvaluatesAfterEveryKey) {
    OpenForm f;
    f.Type("1000+");
    EXPECT_EQ(f.Result(), "1000");
    EXPECT_TRUE(f.form.ResultIsRed());
    f.Type("250");
    EXPECT_EQ(f.Result(), "1250");
    EXPECT_FALSE(f.form.ResultIsRed());
    // "*" and "x" become the centred dot; "." the decimal comma.
    f.Type("*2.5");
    EXPECT_EQ(f.Expression(), "1000+250\u20222,5");
    EXPECT_EQ(f.Result(), "1625");
    // Letters and blanks are swallowed.
    f.Type("ab ");
    EXPECT_EQ(f.Expression(), "1000+250\u20222,5");
}

TEST(FormKalkulator, OperatorsReplaceEachOtherAndCommasGetANought) {
    OpenForm f;
    f.Type("5+-");
    EXPECT_EQ(f.Expression(), "5-");
    f.Type("*/");
    EXPECT_EQ(f.Expression(), "5/");
    f.Type("(.");
    EXPECT_EQ(f.Expression(), "5/(0,");
    f.form.SetExpression("");
    f.Type("2^-");
    EXPECT_EQ(f.Expression(), "2^-");
    f.Type("1");
    EXPECT_EQ(f.Result(), "0,5");
    // Two hundred and fifty operators typed leave one.
    f.form.SetExpression("7");
    for (int i = 0; i < 125; ++i) f.Type("+-");
    EXPECT_EQ(f.Expression(), "7-");
}

TEST(FormKalkulator, ButtonsInsertAtTheCaret) {
    OpenForm f;
    f.ui.btn1->click();
    f.ui.btn2->click();
    f.ui.btnMult->click();
    f.ui.btnPrntsStart->click();
    f.ui.btnPkt->click();
    f.ui.btn5->click();
    f.ui.btnPrntsStopp->click();
    EXPECT_EQ(f.Expression(), "12\u2022(0,5)");
    EXPECT_EQ(f.Result(), "6");
    f.ui.btnPtns->click();
    f.ui.btn2->click();
    EXPECT_EQ(f.Result(), "36");  // left to right: (12 x 0,5)^2
    // In the middle: the caret after "12".
    f.ui.edUttrykk->setCursorPosition(2);
    f.ui.btn0->click();
    EXPECT_EQ(f.Expression(), "120\u2022(0,5)^2");
    f.ui.btnSlett->click();
    EXPECT_EQ(f.Expression(), "120\u2022(0,5)^");
    f.ui.btnBlankUt->click();
    EXPECT_EQ(f.Expression(), "");
    EXPECT_EQ(f.Result(), "");
    EXPECT_TRUE(f.ui.edUttrykk->hasFocus());
}

TEST(FormKalkulator, DigitsTypedWithCtrlStillHeld) {
    OpenForm f;
    QTest::keyClick(f.ui.edUttrykk, Qt::Key_2, Qt::ControlModifier);
    QTest::keyClick(f.ui.edUttrykk, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    QTest::keyClick(f.ui.edUttrykk, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(f.Expression(), "2+3");
    EXPECT_EQ(f.Result(), "5");
}

TEST(FormKalkulator, PercentButtonAndKey) {
    OpenForm f;
    f.Type("200+10");
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.ui.btnPrsnt->isEnabled());
    f.Type("%");
    EXPECT_EQ(f.Expression(), "200+20");
    EXPECT_EQ(f.Result(), "220");
    f.Type("+");
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.ui.btnPrsnt->isEnabled());  // ends in an operator
    f.form.SetExpression("2^3");
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.ui.btnPrsnt->isEnabled());  // a power
    f.form.SetExpression("250000-20");
    f.ui.edUttrykk->setCursorPosition(3);
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.ui.btnPrsnt->isEnabled());  // caret not at the end
    f.Type("%");                               // beeps, changes nothing
    EXPECT_EQ(f.Expression(), "250000-20");
    f.ui.edUttrykk->setCursorPosition(9);
    QCoreApplication::processEvents();
    ASSERT_TRUE(f.ui.btnPrsnt->isEnabled());
    f.ui.btnPrsnt->click();
    EXPECT_EQ(f.Expression(), "250000-50000");
    EXPECT_EQ(f.Result(), "200 000");
}

TEST(FormKalkulator, EqualsMakesTheResultTheExpression) {
    OpenForm f;
    f.Type("12345+0.5");
    f.ui.btnErLik->click();
    EXPECT_EQ(f.Expression(), "12345,5");
    EXPECT_EQ(f.Result(), "12 345,5");
    EXPECT_EQ(f.ui.edUttrykk->cursorPosition(), 7);
    // A message is not a number: "=" leaves the expression as it is.
    f.form.SetExpression("4/0");
    EXPECT_EQ(f.Result(), std::string(kMsgDivisionByZero));
    f.ui.btnErLik->click();
    EXPECT_EQ(f.Expression(), "4/0");
}

TEST(FormKalkulator, ResultFieldGivesTheFocusBack) {
    OpenForm f;
    f.ui.edSum->setFocus(Qt::OtherFocusReason);  // a program cannot give it the focus either
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.ui.edUttrykk->hasFocus());
}

// The calculator through the hook, from a number field, as Ctrl + key opens it.
class CalculatorHookTest : public testing::Test {
protected:
    void SetUp() override {
        InstallCalculator();
        window_.resize(300, 100);
        field_ = new TNumEdit(&window_);
        new QVBoxLayout(&window_);
        window_.layout()->addWidget(field_);
        window_.show();
        window_.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
        field_->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
    }
    void TearDown() override { controls::CalculatorHook = nullptr; }

    static TFormKalkulator& formOf(TModalRequest& r) {
        auto* form = qobject_cast<TFormKalkulator*>(r.dialog);
        EXPECT_NE(form, nullptr);
        return *form;
    }

    QWidget window_;
    TNumEdit* field_ = nullptr;
};

TEST_F(CalculatorHookTest, CtrlPlusOpensWithTheValueAndReturnsTheResult) {
    field_->SetStr("1000");
    std::string opened, openedResult;
    bool openedRed = false;
    TModalScript modal;
    modal.Then([&](TModalRequest& r) {
        auto& form = formOf(r);
        opened = form.Expression();
        openedResult = form.ResultText().toStdString();
        openedRed = form.ResultIsRed();
        QTest::keyClicks(form.Form().edUttrykk, QStringLiteral("250"));
        form.Form().btnReturner->click();
        return QDialog::Accepted;
    });
    QTest::keyClick(field_, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    ASSERT_EQ(modal.Shown().size(), 1u);
    EXPECT_EQ(modal.Shown()[0].objectName, QStringLiteral("FormKalkulator"));
    EXPECT_EQ(opened, "1000+");
    EXPECT_EQ(openedResult, "1000");
    EXPECT_TRUE(openedRed);
    EXPECT_EQ(field_->GetStr(), "1250");
    EXPECT_EQ(shown(field_), "1.250");
    EXPECT_TRUE(field_->hasFocus());
}

TEST_F(CalculatorHookTest, OperatorsAndAnEmptyField) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* value;
        const char* opened;
    };
    const Case cases[] = {
        {Qt::Key_Asterisk, Qt::ControlModifier, "12", "12\u2022"},
        {Qt::Key_Minus, Qt::ControlModifier, "12", "12-"},
        {Qt::Key_Slash, Qt::ControlModifier | Qt::KeypadModifier, "12", "12/"},
        {Qt::Key_F12, Qt::ControlModifier, "12", "12"},
        {Qt::Key_Plus, Qt::ControlModifier, "", ""},  // a zero value starts empty
    };
    for (const Case& c : cases) {
        field_->SetStr(c.value);
        std::string opened = "-";
        TModalScript modal;
        modal.Then([&](TModalRequest& r) {
            opened = QString(formOf(r).Form().edUttrykk->text()).toStdString();
            return QDialog::Rejected;
        });
        QTest::keyClick(field_, c.key, c.mods);
        EXPECT_EQ(opened, c.opened) << c.opened;
        EXPECT_EQ(field_->GetStr(), c.value) << "cancel leaves the field";
    }
}

TEST_F(CalculatorHookTest, FaultsReturnNothingToTheField) {
    field_->SetMaxLength(6);  // at most "99.999"
    field_->SetStr("1000");
    struct Case {
        const char* expression;
        std::string message;
    };
    const Case cases[] = {
        {"(2+3", std::string(kMsgUnbalanced)},
        {"8/0", std::string(kMsgDivisionByZero)},
        {"1000\x95"
         "1000",
         std::string(kMsgTooLargeForField)},
        {"5-10", std::string(kMsgNoNegative)},
        {"99999999999\x95"
         "99999999999",
         std::string(kMsgOverflow)},
    };
    for (const Case& c : cases) {
        std::string message;
        bool stayedOpen = false;
        TModalScript modal;
        modal.Then([&](TModalRequest& r) {
            auto& form = formOf(r);
            form.SetExpression(c.expression);
            form.Form().btnReturner->click();
            stayedOpen = form.isVisible() && form.result() != QDialog::Accepted;
            message = form.ResultText().toStdString();
            EXPECT_TRUE(form.ResultIsRed());
            return QDialog::Rejected;  // the user gives up: Avbryt
        });
        QTest::keyClick(field_, Qt::Key_F12, Qt::ControlModifier);
        EXPECT_TRUE(stayedOpen) << c.expression;
        EXPECT_EQ(message, c.message) << c.expression;
        EXPECT_EQ(field_->GetStr(), "1000") << c.expression;
    }
}

TEST_F(CalculatorHookTest, ResultsFitTheFieldsRules) {
    // Rounded as the field shows numbers; a scaled field gets the value back through its factor.
    field_->SetDecimals(2);
    field_->SetStr("10");
    TModalScript modal;
    modal.Then([&](TModalRequest& r) {
        auto& form = formOf(r);
        form.SetExpression("10/3");
        form.Form().btnReturner->click();
        return QDialog::Accepted;
    });
    QTest::keyClick(field_, Qt::Key_F12, Qt::ControlModifier);
    EXPECT_EQ(field_->GetStr(), "3,33");

    TNumEdit whole;
    whole.SetStr("1");
    EXPECT_EQ(FieldRefusal(whole, 2147483647.0), std::nullopt);
    EXPECT_EQ(FieldRefusal(whole, 2147483648.0), std::string(kMsgTooLargeForField));
    EXPECT_EQ(FieldRefusal(whole, -1.0), std::string(kMsgNoNegative));
    whole.SetAllowNegative(true);
    EXPECT_EQ(FieldRefusal(whole, -1.0), std::nullopt);
    whole.SetAllowPositive(false);
    EXPECT_EQ(FieldRefusal(whole, 1.0), std::string(kMsgNoPositive));
    EXPECT_EQ(FieldRefusal(whole, -0.2), std::nullopt);  // rounds to 0
}

TEST_F(CalculatorHookTest, EnterReturnsAndEscCancels) {
    field_->SetStr("40");
    {
        TModalScript modal;
        modal.Then([&](TModalRequest& r) {
            auto& form = formOf(r);
            QTest::keyClicks(form.Form().edUttrykk, QStringLiteral("2"));
            QTest::keyClick(form.Form().edUttrykk, Qt::Key_Return);
            return form.result();
        });
        QTest::keyClick(field_, Qt::Key_Plus, Qt::ControlModifier);
    }
    EXPECT_EQ(field_->GetStr(), "42");
    {
        TModalScript modal;
        modal.Then([&](TModalRequest& r) {
            auto& form = formOf(r);
            QTest::keyClicks(form.Form().edUttrykk, QStringLiteral("8"));
            QTest::keyClick(form.Form().edUttrykk, Qt::Key_Escape);
            return form.result();
        });
        QTest::keyClick(field_, Qt::Key_Plus, Qt::ControlModifier);
    }
    EXPECT_EQ(field_->GetStr(), "42");
}

TEST_F(CalculatorHookTest, ToolBarButton) {
    field_->SetStr("300");
    std::string opened = "-";
    {
        TModalScript modal;
        modal.Then([&](TModalRequest& r) {
            opened = formOf(r).Expression();
            return QDialog::Rejected;
        });
        CalculatorButtonClick(field_);
    }
    EXPECT_EQ(opened, "300+");
    // Without a number field the calculator starts empty and gives nothing back.
    QPushButton other(&window_);
    {
        TModalScript modal;
        modal.Then([&](TModalRequest& r) {
            opened = formOf(r).Expression();
            formOf(r).SetExpression("7");
            formOf(r).Form().btnReturner->click();
            return QDialog::Accepted;
        });
        CalculatorButtonClick(&other);
        EXPECT_EQ(modal.Shown().size(), 1u);
    }
    EXPECT_EQ(opened, "");
    EXPECT_EQ(field_->GetStr(), "300");
}

}  // namespace
}  // namespace korvant::calculator
