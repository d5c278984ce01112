// The edit controls over TEditFilter: every number, text, template, date and check-digit field
// of the program. The filter holds the shown text and decides what a key does; the edit maps
// Qt's keys, paste, focus and painting onto it and raises the change events, at once or, with
// ChangeDelay, through the process-wide change timer once the user pauses.
//
// Values: GetStr/SetStr are the raw value (what calculation files store, Windows-1252);
// GetFmtStr/SetFmtStr the shown text; AsInteger/AsFloat for numbers. Do not use QLineEdit's
// setText: it bypasses the filter's formatting.
//
// Events: OnChange (after the change rules), OnEnter and OnExit (after the field's checks).
#pragma once

#include <QLineEdit>
#include <functional>
#include <string>
#include <string_view>

#include "controls/edit_rules.h"
#include "controls/filters.h"
#include "controls/widgets/change_timer.h"

namespace korvant::controls {

// A single-line edit with the program's flat look: a gray one-pixel frame and the text
// margins it paints with.
class TCustomTavloEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TCustomTavloEdit(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The text margins for the current font (left, top).
    void UpdateMargins();
    QPoint TextMargins() const { return margins_; }
    // The gray frame of the flat look.
    void PaintFrame(QPainter& painter) const;

private:
    QPoint margins_;
};

class TFastEdit : public TCustomTavloEdit, public IEditControl, public IDelayedChange {
    Q_OBJECT
    Q_PROPERTY(Qt::Alignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(bool ChangeDelay READ ChangeDelay WRITE SetChangeDelay)
    Q_PROPERTY(bool Readonly READ Readonly WRITE SetReadonly)
public:
    explicit TFastEdit(QWidget* parent = nullptr);
    ~TFastEdit() override;

    TEditFilter& Filter() { return filter_; }
    const TEditFilter& Filter() const { return filter_; }

    std::string GetStr() const { return filter_.GetStr(); }
    void SetStr(std::string_view raw) { filter_.SetStr(raw); }
    std::string GetFmtStr() const { return filter_.GetFmtStr(); }
    void SetFmtStr(std::string_view shown) { filter_.SetFmtStr(shown); }
    // The raw value as a Qt string (Windows-1252 converted).
    QString RawText() const;
    void SetRawText(const QString& raw);
    int AsInteger() const { return filter_.AsInteger(); }
    void SetAsInteger(int value) { filter_.SetAsInteger(value); }
    double AsFloat() const { return filter_.AsFloat(); }
    void SetAsFloat(double value) { filter_.SetAsFloat(value); }
    // Inserts at the caret into the shown text and puts the caret after it.
    void InsertText(std::string_view text);

    std::string Mal() const { return filter_.Mask(); }

    // Alignment of the text while the field has no focus (left while editing).
    Qt::Alignment Alignment() const { return alignment_; }
    void SetAlignment(Qt::Alignment alignment);
    bool ChangeDelay() const { return changeDelay_; }
    void SetChangeDelay(bool on);
    bool Readonly() const { return !filter_.Editable(); }
    void SetReadonly(bool on);
    bool ChangePending() const { return changePending_; }

    // The owner's own key handlers, run before the filter; setting the key (or character) to 0
    // swallows it. Detached while they run, so they cannot re-enter.
    std::function<void(TFastEdit& sender, int& key, Qt::KeyboardModifiers modifiers)> OnKeyDown;
    std::function<void(TFastEdit& sender, QChar& key)> OnKeyPress;

    // Raises OnChange now (clears a pending delayed change).
    void FireChange() override;

    // Pastes a text as if typed key by key: refused as a whole (nothing changes) when the
    // filter refuses any of its characters or it does not fit.
    bool PasteText(const QString& text);

signals:
    void OnChange();
    void OnEnter();
    void OnExit();

protected:
    // The field's own check on leaving; false keeps the focus in the field (the check has shown
    // its message). Runs before the filter's exit handling.
    virtual bool ExitCheck() { return true; }
    // Sets the mask (TAlfaEdit, TNumEdit and the template edits set it from their properties).
    void SetMal(std::string_view mask);
    // Runs the entry and exit handling as the focus would (TRadioGroupEdit, tests).
    void DoEnter();
    bool DoExit();

    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    // IEditControl
    std::string Text() const override;
    void SetText(std::string_view text) override;
    int SelStart() const override;
    int SelLength() const override;
    void SetSelection(int start, int length) override;
    void NotifyChange() override;
    void CopyToClipboard(std::string_view text) override;
    int ClientWidth() const override;
    int AverageCharWidth() const override;

private:
    void TextChangedByEdit();
    void CutSelection();
    void PasteClipboard();
    bool Entered() const { return entered_; }

    TEditFilter filter_{*this};
    Qt::Alignment alignment_ = Qt::AlignLeft;
    bool changeDelay_ = false;
    bool changePending_ = false;
    bool settingText_ = false;
    bool entered_ = false;
};

// Free text with an optional length limit.
class TAlfaEdit : public TFastEdit {
    Q_OBJECT
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
public:
    explicit TAlfaEdit(QWidget* parent = nullptr);
    int MaxLength() const { return Filter().MaxLen(); }
    void SetMaxLength(int length) { Filter().SetMaxLen(length); }
};

// Amounts, rates and periods. Every property change rebuilds the mask (NumEditMask): a new
// edit has "T0".
class TNumEdit : public TFastEdit {
    Q_OBJECT
    Q_PROPERTY(bool AllowNegative READ AllowNegative WRITE SetAllowNegative)
    Q_PROPERTY(bool AllowPositive READ AllowPositive WRITE SetAllowPositive)
    Q_PROPERTY(bool Fmt1000 READ Fmt1000 WRITE SetFmt1000)
    Q_PROPERTY(int Decimals READ Decimals WRITE SetDecimals)
    Q_PROPERTY(double Factor READ Factor WRITE SetFactor)
    Q_PROPERTY(QString Postfix READ Postfix WRITE SetPostfix)
    Q_PROPERTY(bool ShowNull READ ShowNull WRITE SetShowNull)
    Q_PROPERTY(bool SaveLiterals READ SaveLiterals WRITE SetSaveLiterals)
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
public:
    explicit TNumEdit(QWidget* parent = nullptr);

    bool AllowNegative() const { return options_.allowNegative; }
    // Off while AllowPositive is off turns AllowPositive on.
    void SetAllowNegative(bool on);
    bool AllowPositive() const { return options_.allowPositive; }
    // Off while AllowNegative is off turns AllowNegative on.
    void SetAllowPositive(bool on);
    bool Fmt1000() const { return options_.fmt1000; }
    void SetFmt1000(bool on);
    int Decimals() const { return options_.decimals; }
    void SetDecimals(int decimals);
    double Factor() const { return options_.factor; }
    void SetFactor(double factor);
    QString Postfix() const;
    void SetPostfix(const QString& postfix);
    bool ShowNull() const { return options_.showNull; }
    void SetShowNull(bool on);
    bool SaveLiterals() const { return Filter().SaveLiterals(); }
    void SetSaveLiterals(bool on) { Filter().SetSaveLiterals(on); }
    int MaxLength() const { return Filter().MaxLen(); }
    void SetMaxLength(int length) { Filter().SetMaxLen(length); }

private:
    void Rebuild();
    TNumEditOptions options_;
};

}  // namespace korvant::controls
