/*
 * Builds captioned input rows on a two-column grid: fixed-width labels in column 0, edits in
 * column 1, a dotted rule across both below. MakeRowPanel comes first, since AddPanelRow reaches
 * the grid through the panel's layout. The edit makers set kind and width, and AddPanelRow reads
 * those widths to share out the row.
 */
#include "app/ui/panel_rows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "controls/widgets/fast_edit.h"
#include "controls/widgets/special_edits.h"

namespace korvant::ui {

TDottedRule::TDottedRule(QWidget* parent) : QWidget(parent) { setFixedHeight(3); }

void TDottedRule::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QPen(QColor(160, 160, 160), 1, Qt::DotLine));
    painter.drawLine(0, 1, width(), 1);
}

QWidget* MakeRowPanel(QWidget* parent, const char* name, int width) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFixedWidth(width);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(6, 3, 6, 3);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    grid->setColumnStretch(1, 1);
    return panel;
}

// The cast is unchecked, so the panel's layout must be a QGridLayout, as MakeRowPanel installs.
QGridLayout* RowGrid(QWidget* panel) { return static_cast<QGridLayout*>(panel->layout()); }

void AddPanelRow(QWidget* panel, const char* caption, std::initializer_list<QWidget*> edits,
                 int labelWidth) {
    QGridLayout* grid = RowGrid(panel);
    // An empty QGridLayout already reports one row, so the first caption goes to row 1 and its
    // rule to row 2, the next caption to row 3; row 0 stays empty.
    const int row = grid->rowCount();
    auto* label = new QLabel(QString::fromUtf8(caption), panel);
    label->setFixedWidth(labelWidth);
    grid->addWidget(label, row, 0);
    auto* line = new QHBoxLayout;
    line->setSpacing(4);
    bool fixed = true;
    for (QWidget* e : edits) {
        // setFixedWidth limits the maximum width but leaves the size policy alone, so both are
        // tested. A 50 pixel postcode edit gets stretch 0, a freely sized neighbour stretch 1 and
        // the remaining width.
        const bool sized = e->sizePolicy().horizontalPolicy() == QSizePolicy::Fixed ||
                           e->maximumWidth() < QWIDGETSIZE_MAX;
        line->addWidget(e, sized ? 0 : 1);
        fixed = fixed && sized;
    }
    // With fixed edits only, the trailing stretch takes the spare width and keeps them beside the
    // label.
    if (fixed) line->addStretch(1);
    grid->addLayout(line, row, 1);
    grid->addWidget(new TDottedRule(panel), row + 1, 0, 1, 2);
}

QWidget* MakeOrgnrEdit(const char* name, QWidget* parent) {
    auto* e = MakeEdit<controls::TCdvEdit>(name, parent);
    e->SetCDVKind(controls::TCDVKind::cdvOrgnr);
    e->SetMaxLength(12);
    e->setFixedWidth(100);
    return e;
}

QWidget* MakeFnrEdit(const char* name, QWidget* parent) {
    auto* e = MakeEdit<controls::TCdvEdit>(name, parent);
    e->SetCDVKind(controls::TCDVKind::cdvFodselsnr);
    // The mask has 11 places, two dots and a space, 14 characters, which the maximum length
    // matches.
    e->setProperty("Mal", QStringLiteral("##.##.## #####"));
    e->SetMaxLength(14);
    e->setFixedWidth(100);
    return e;
}

QWidget* MakePostNrEdit(const char* name, QWidget* parent) {
    auto* e = MakeEdit<controls::TMalEdit>(name, parent);
    e->SetMaskKind(controls::TMaskEditKind::mkCustom);
    e->SetMalText("A");
    e->setFixedWidth(50);
    return e;
}

QWidget* MakePhoneEdit(const char* name, QWidget* parent) {
    auto* e = MakeEdit<controls::TMalEdit>(name, parent);
    e->SetMaskKind(controls::TMaskEditKind::mkPhone);
    e->SetMaxLength(11);
    e->setFixedWidth(100);
    return e;
}

void AddAddressRows(QWidget* panel, const TAddressControls& names, int labelWidth) {
    auto text = [panel](const char* name) { return MakeEdit<controls::TAlfaEdit>(name, panel); };
    AddPanelRow(panel, "Adresse1", {text(names.Adresse1)}, labelWidth);
    AddPanelRow(panel, "Adresse2", {text(names.Adresse2)}, labelWidth);
    AddPanelRow(panel, "Postnr / poststed",
                {MakePostNrEdit(names.PostNr, panel), text(names.Poststed)}, labelWidth);
    AddPanelRow(panel, "Telefonnr", {MakePhoneEdit(names.Tlf, panel)}, labelWidth);
    AddPanelRow(panel, "Mobiltlf.nr", {MakePhoneEdit(names.Mobil, panel)}, labelWidth);
    AddPanelRow(panel, "Telefax", {MakePhoneEdit(names.Fax, panel)}, labelWidth);
    AddPanelRow(panel, "E-post", {text(names.Epost)}, labelWidth);
}

// The size hint is taken once, so call this after the last row; later rows do not raise the
// height.
void FixPanelHeight(QWidget* panel) { panel->setFixedHeight(panel->sizeHint().height()); }

}  // namespace korvant::ui
