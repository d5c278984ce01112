// TFormKalkulator: the modal desk calculator. The expression is typed and edited freely in
// edUttrykk and evaluated after every change; edSum shows the running result (red while it is
// provisional or faulty). "Returner" closes with the result, "Avbryt" without.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "calculator/calc_rules.h"
#include "controls/widgets/form_base.h"

namespace Ui {
class TFormKalkulator;
}

namespace korvant::calculator {

// Why a value cannot go into the field the calculator was opened from (a message for edSum),
// or nothing when it can.
using TFieldCheck = std::function<std::optional<std::string>(double value)>;

class TFormKalkulator : public controls::TBrixForm {
    Q_OBJECT
public:
    explicit TFormKalkulator(QWidget* parent = nullptr);
    ~TFormKalkulator() override;

    Ui::TFormKalkulator& Form() { return *ui_; }

    // The expression (Windows-1252, the multiplication sign as 0x95); setting it puts the caret
    // at the end and evaluates it.
    std::string Expression() const;
    void SetExpression(std::string_view expression);
    // What edSum shows and whether it is red.
    QString ResultText() const;
    bool ResultIsRed() const { return red_; }
    // The value "Returner" accepted.
    double ReturnedValue() const { return returned_; }

    void SetFieldCheck(TFieldCheck check) { fieldCheck_ = std::move(check); }

    // The caption: the product name and "  -  Kalkulator".
    static QString Caption();

private:
    void edUttrykkChange();
    void edUttrykkKeyDown(int& key, Qt::KeyboardModifiers modifiers);
    void edUttrykkKeyPress(QChar& ch);
    void edUttrykkEnter();
    void edSumEnter();
    void btnDigitClick(char digit);
    void btnInsertClick(std::string_view text);
    void btnPktClick();
    void btnPrsntClick();
    void btnErLikClick();
    void btnSlettClick();
    void btnBlankUtClick();
    void btnReturnerClick();

    // Typed characters, whether from a key or a key held with Ctrl.
    bool TypeKey(char c);
    void Percent();
    char CharBeforeCaret() const;
    bool CaretAtEnd() const;
    void ReplaceExpression(const std::string& expression);
    void ShowResult(const std::string& text, bool red);
    void PostPercentUpdate();
    void UpdatePercentButton();

    std::unique_ptr<Ui::TFormKalkulator> ui_;
    TFieldCheck fieldCheck_;
    double returned_ = 0;
    bool red_ = false;
    bool changing_ = false;
    bool percentPending_ = false;
};

}  // namespace korvant::calculator
