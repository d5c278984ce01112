// The page "&Kunde": who the customer is, with contact details and free notes. Every field is
// bound to the section "Kunde" of the calculation file by the file manager; the page's one rule
// is the layout switch between a private and a business customer.
#pragma once

#include <QWidget>

class QPlainTextEdit;
class QScrollArea;

namespace korvant::controls {
class TAlfaEdit;
class TCdvEdit;
class TMalEdit;
class TRadioGroupEdit;
}  // namespace korvant::controls

namespace korvant::ui {

class TFrameKunde : public QWidget {
    Q_OBJECT
public:
    explicit TFrameKunde(QWidget* parent = nullptr);

    // Lays the four panels out from the top: the type choice, then the company fields for a
    // business customer or the name and birth number for a private one, then the address.
    void edKundeTypeChange();

    QWidget* pnKunde1A() const { return pnKunde1A_; }
    QWidget* pnKunde1B() const { return pnKunde1B_; }
    QWidget* pnKunde1C() const { return pnKunde1C_; }
    QWidget* pnKunde1D() const { return pnKunde1D_; }
    controls::TRadioGroupEdit* edKundeType() const { return edKundeType_; }

private:
    QWidget* makePanel(const char* name);

    QScrollArea* scrollBox_;
    QWidget* content_;
    QWidget* pnKunde1A_;
    QWidget* pnKunde1B_;
    QWidget* pnKunde1C_;
    QWidget* pnKunde1D_;
    controls::TRadioGroupEdit* edKundeType_;
};

}  // namespace korvant::ui
