// The rows of the pages' input panels built in code: a label, the edits, a dotted grey rule
// under each row. The customer page and the printouts page share them.
#pragma once

#include <QGridLayout>
#include <QWidget>

#include <initializer_list>

class QLabel;

namespace korvant::ui {

// The dotted grey rule between two rows of a panel.
class TDottedRule : public QWidget {
public:
    explicit TDottedRule(QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
};

// A panel of fixed width with its grid of rows, named as the forms name it.
QWidget* MakeRowPanel(QWidget* parent, const char* name, int width);
QGridLayout* RowGrid(QWidget* panel);

// A control of the page under its object name.
template <class TEdit>
TEdit* MakeEdit(const char* name, QWidget* parent) {
    auto* e = new TEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

// Adds the row "caption: edits" and the rule under it. Edits of a fixed size keep it; text
// edits take the row's width.
void AddPanelRow(QWidget* panel, const char* caption, std::initializer_list<QWidget*> edits,
                 int labelWidth);

// The edit kinds the customer's fields have wherever they are shown (one key, one kind):
// organisation number, birth number, postcode, phone number.
QWidget* MakeOrgnrEdit(const char* name, QWidget* parent);
QWidget* MakeFnrEdit(const char* name, QWidget* parent);
QWidget* MakePostNrEdit(const char* name, QWidget* parent);
QWidget* MakePhoneEdit(const char* name, QWidget* parent);

// The object names of an address block (the customer's, the seller's).
struct TAddressControls {
    const char* Adresse1;
    const char* Adresse2;
    const char* PostNr;
    const char* Poststed;
    const char* Tlf;
    const char* Mobil;
    const char* Fax;
    const char* Epost;
};
// The rows "Adresse1", "Adresse2", "Postnr / poststed", "Telefonnr", "Mobiltlf.nr", "Telefax",
// "E-post".
void AddAddressRows(QWidget* panel, const TAddressControls& names, int labelWidth);
// The customer's address block, bound to the same keys on every page that shows it.
inline constexpr TAddressControls kKundeAddressControls = {
    "edKundeAdresse1", "edKundeAdresse2", "edKundePostNr", "edKundePoststed",
    "edKundeTlf",      "edKundeMobil",    "edKundeFax",    "edKundeEpost",
};

// Fixes the panel's height to what its rows need (the pages stack panels by hand).
void FixPanelHeight(QWidget* panel);

}  // namespace korvant::ui
