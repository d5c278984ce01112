// The template, date and check-digit edits: preset masks and the checks that run when the
// user leaves the field. A failed check shows its message (through the modal seam) and gives
// the focus back; the wrong value stays for the user to correct.
#pragma once

#include <QDate>
#include <QPointer>
#include <QToolButton>

#include "controls/edit_rules.h"
#include "controls/widgets/fast_edit.h"

class QCalendarWidget;

namespace korvant::controls {

// Shows a failed check's message, or writes back the completed value; false on failure.
bool ApplyExitCheck(TFastEdit& edit, const TExitCheckResult& result);

// Post codes, phone, identity and account numbers, dates and times by template.
class TMalEdit : public TFastEdit {
    Q_OBJECT
    Q_PROPERTY(MaskKindValue MaskKind READ MaskKindProperty WRITE SetMaskKindProperty)
    Q_PROPERTY(QString Mal READ MalProperty WRITE SetMalProperty)
    Q_PROPERTY(bool DefaultCheck READ DefaultCheck WRITE SetDefaultCheck)
    Q_PROPERTY(bool PersNrAcceptDate READ PersNrAcceptDate WRITE SetPersNrAcceptDate)
    Q_PROPERTY(bool SaveLiterals READ SaveLiterals WRITE SetSaveLiterals)
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
public:
    // TMaskEditKind for the property system (.ui files write "TMalEdit::mkDate").
    enum MaskKindValue { mkCustom, mkPostNr, mkPhone, mkPersNr, mkAccount, mkDate, mkTime };
    Q_ENUM(MaskKindValue)

    explicit TMalEdit(QWidget* parent = nullptr);

    TMaskEditKind MaskKind() const { return kind_; }
    // Sets the kind's preset mask (mkCustom keeps the mask).
    void SetMaskKind(TMaskEditKind kind);
    // For mkDate also the date mask; a mask that is no date shows "Ulovlig datoformat".
    void SetMalText(std::string_view mal);
    std::string DateMask() const { return dateMask_; }

    bool DefaultCheck() const { return defaultCheck_; }
    void SetDefaultCheck(bool on) { defaultCheck_ = on; }
    bool PersNrAcceptDate() const { return persNrAcceptDate_; }
    void SetPersNrAcceptDate(bool on) { persNrAcceptDate_ = on; }
    bool SaveLiterals() const { return Filter().SaveLiterals(); }
    void SetSaveLiterals(bool on) { Filter().SetSaveLiterals(on); }
    int MaxLength() const { return Filter().MaxLen(); }
    void SetMaxLength(int length) { Filter().SetMaxLen(length); }

protected:
    bool ExitCheck() override;

private:
    MaskKindValue MaskKindProperty() const { return static_cast<MaskKindValue>(kind_); }
    void SetMaskKindProperty(MaskKindValue kind) { SetMaskKind(static_cast<TMaskEditKind>(kind)); }
    QString MalProperty() const;
    void SetMalProperty(const QString& mal);

    TMaskEditKind kind_ = TMaskEditKind::mkCustom;
    std::string dateMask_ = "DD.MM.YYYY";
    bool defaultCheck_ = true;
    bool persNrAcceptDate_ = false;
};

// The shared base of the date and check-digit edits.
class TCustomSpecialEdit : public TFastEdit {
    Q_OBJECT
    Q_PROPERTY(bool DefaultCheck READ DefaultCheck WRITE SetDefaultCheck)
    Q_PROPERTY(bool SaveLiterals READ SaveLiterals WRITE SetSaveLiterals)
public:
    explicit TCustomSpecialEdit(QWidget* parent = nullptr);
    bool DefaultCheck() const { return defaultCheck_; }
    void SetDefaultCheck(bool on) { defaultCheck_ = on; }
    bool SaveLiterals() const { return Filter().SaveLiterals(); }
    void SetSaveLiterals(bool on) { Filter().SetSaveLiterals(on); }

private:
    bool defaultCheck_ = true;
};

class TDatetimeEdit;

// The small button with a down arrow at the right end of a date edit.
class TDatetimeDropDownBtn : public QToolButton {
    Q_OBJECT
public:
    explicit TDatetimeDropDownBtn(TDatetimeEdit* edit);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The month calendar that drops down under a date edit.
class TCalendarDropDown : public QWidget {
    Q_OBJECT
public:
    explicit TCalendarDropDown(TDatetimeEdit* edit);
    QCalendarWidget* Calendar() const { return calendar_; }

signals:
    void Chosen(QDate date);
    void Cancelled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCalendarWidget* calendar_;
};

// Dates and times ("DD.MM.YYYY", "DD.MM.YYYY hh:nn", "hh:nn"), with the exit check and an
// optional calendar.
class TDatetimeEdit : public TCustomSpecialEdit {
    Q_OBJECT
    Q_PROPERTY(QString Mal READ MalProperty WRITE SetMalProperty)
    Q_PROPERTY(int DateWindow READ DateWindow WRITE SetDateWindow)
    Q_PROPERTY(bool AutoGuess READ AutoGuess WRITE SetAutoGuess)
    Q_PROPERTY(bool CalendarPopupEnabled READ CalendarPopupEnabled WRITE SetCalendarPopupEnabled)
public:
    explicit TDatetimeEdit(QWidget* parent = nullptr);
    ~TDatetimeEdit() override;

    // Splits the mask into date and time masks; a time mask without ":" raises EFilterError.
    void SetMalText(std::string_view mal);
    const TDatetimeMasks& Masks() const { return masks_; }
    int DateWindow() const { return dateWindow_; }
    void SetDateWindow(int window) { dateWindow_ = window; }
    bool AutoGuess() const { return autoGuess_; }
    void SetAutoGuess(bool on) { autoGuess_ = on; }
    bool CalendarPopupEnabled() const { return calendarEnabled_; }
    void SetCalendarPopupEnabled(bool on);

    // The date part read with the date mask (0 when there is no valid date).
    TPackedDate AsPackedDate() const;

    // The calendar: opened by the arrow button or a blank; a chosen date goes into the date
    // part, Esc puts back the text the field had.
    void OpenCalendar();
    TCalendarDropDown* CalendarDropDown() const { return dropDown_; }

protected:
    bool ExitCheck() override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString MalProperty() const;
    void SetMalProperty(const QString& mal);
    void PlaceButton();
    void CalendarChosen(QDate date);
    void CalendarCancelled();

    TDatetimeMasks masks_;
    int dateWindow_ = kDefaultDateWindow;
    bool autoGuess_ = false;
    bool calendarEnabled_ = false;
    bool reformatting_ = false;
    TDatetimeDropDownBtn* button_ = nullptr;
    QPointer<TCalendarDropDown> dropDown_;
    std::string textBeforeCalendar_;
};

// Numbers with check digits: modulus 10 or 11, national identity, organisation and account
// numbers.
class TCdvEdit : public TCustomSpecialEdit {
    Q_OBJECT
    Q_PROPERTY(CDVKindValue CDVKind READ CDVKindProperty WRITE SetCDVKindProperty)
    Q_PROPERTY(QString Mal READ MalProperty WRITE SetMalProperty)
    Q_PROPERTY(bool AcceptDate READ AcceptDate WRITE SetAcceptDate)
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
public:
    enum CDVKindValue { cdv10, cdv11, cdvFodselsnr, cdvOrgnr, cdvKontonr };
    Q_ENUM(CDVKindValue)

    explicit TCdvEdit(QWidget* parent = nullptr);

    TCDVKind CDVKind() const { return kind_; }
    // Sets the kind's preset mask.
    void SetCDVKind(TCDVKind kind);
    bool AcceptDate() const { return acceptDate_; }
    void SetAcceptDate(bool on) { acceptDate_ = on; }
    int MaxLength() const { return Filter().MaxLen(); }
    void SetMaxLength(int length) { Filter().SetMaxLen(length); }

protected:
    bool ExitCheck() override;

private:
    CDVKindValue CDVKindProperty() const { return static_cast<CDVKindValue>(kind_); }
    void SetCDVKindProperty(CDVKindValue kind) { SetCDVKind(static_cast<TCDVKind>(kind)); }
    QString MalProperty() const;
    void SetMalProperty(const QString& mal);

    TCDVKind kind_ = TCDVKind::cdv10;
    bool acceptDate_ = false;
};

}  // namespace korvant::controls
