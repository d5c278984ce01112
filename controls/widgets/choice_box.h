// The coded drop-down list and the check box.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <string>
#include <string_view>

#include "controls/filters.h"
#include "controls/widgets/change_timer.h"

namespace korvant::controls {

// A drop-down list over a TChoiceList ("Ugift\Gift\Samboer", "Ja[J]\Nei[N]"): it shows the
// items' texts and its value is the selected item's code (`Choice`).
class TChoiceBox : public QComboBox, public IDelayedChange {
    Q_OBJECT
    Q_PROPERTY(QString ChoiceItems READ ChoiceItemsProperty WRITE SetChoiceItemsProperty)
    Q_PROPERTY(QString Choice READ ChoiceProperty WRITE SetChoiceProperty)
    Q_PROPERTY(bool ChangeDelay READ ChangeDelay WRITE SetChangeDelay)
    Q_PROPERTY(bool CanDelete READ CanDelete WRITE SetCanDelete)
public:
    explicit TChoiceBox(QWidget* parent = nullptr);
    ~TChoiceBox() override;

    // The items; the visible list follows every change that ends an update.
    TChoiceList& ChoiceItems() { return filter_.List(); }
    const TChoiceList& ChoiceItems() const { return filter_.List(); }
    TChoiceFilter& Filter() { return filter_; }

    // The selected item's code (empty when nothing is selected).
    std::string Choice() const;
    // Selects the first item whose text or code equals the value (any case), none without a
    // match; a changed selection raises the change at once.
    void SetChoice(std::string_view code);

    bool ChangeDelay() const { return changeDelay_; }
    void SetChangeDelay(bool on);
    // Off: a list with items never shows an empty selection.
    bool CanDelete() const { return canDelete_; }
    void SetCanDelete(bool on);
    bool ChangePending() const { return changePending_; }

    void FireChange() override;

signals:
    void OnChange();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString ChoiceItemsProperty() const;
    void SetChoiceItemsProperty(const QString& items);
    QString ChoiceProperty() const;
    void SetChoiceProperty(const QString& code);
    void RebuildItems();
    void Select(int index);
    void UserChanged();

    TChoiceFilter filter_;
    bool changeDelay_ = false;
    bool canDelete_ = true;
    bool changePending_ = false;
    bool selecting_ = false;
};

// A check box; its value is Checked. OnClick comes with every change of the state, by the user
// or by code. TrueText and FalseText ("True", "False") are kept for the forms only.
class TBoxCheck : public QCheckBox {
    Q_OBJECT
    Q_PROPERTY(QString TrueText READ TrueText WRITE SetTrueText)
    Q_PROPERTY(QString FalseText READ FalseText WRITE SetFalseText)
public:
    explicit TBoxCheck(QWidget* parent = nullptr);
    bool Checked() const { return isChecked(); }
    void SetChecked(bool on) { setChecked(on); }
    QString TrueText() const { return trueText_; }
    void SetTrueText(const QString& text) { trueText_ = text; }
    QString FalseText() const { return falseText_; }
    void SetFalseText(const QString& text) { falseText_ = text; }

signals:
    void OnClick();

private:
    QString trueText_ = QStringLiteral("True");
    QString falseText_ = QStringLiteral("False");
};

}  // namespace korvant::controls
