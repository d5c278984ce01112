/*
 * Builds the customer page as a fixed-width column of four input panels in a scroll box, with a
 * notes field beside it. The panels are children of one content widget and are placed by hand, not
 * by a layout, so their heights must be fixed before the first placement. A change of the customer
 * type runs edKundeTypeChange, which shows or hides the two panels that depend on the type,
 * restacks the rest and sizes the content widget to match.
 */
#include "app/ui/frame_kunde.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/persist/ctrl_link.h"
#include "app/persist/widget_links.h"
#include "app/ui/panel_rows.h"
#include "controls/widgets/fast_edit.h"
#include "controls/widgets/select_edits.h"

namespace korvant::ui {

using controls::TAlfaEdit;

namespace {

constexpr int kPanelWidth = 380;
constexpr int kLabelWidth = 100;

template <class TEdit>
TEdit* edit(const char* name, QWidget* parent) {
    return MakeEdit<TEdit>(name, parent);
}

void addRow(QWidget* panel, const char* caption, std::initializer_list<QWidget*> edits) {
    AddPanelRow(panel, caption, edits, kLabelWidth);
}

}  // namespace

QWidget* TFrameKunde::makePanel(const char* name) {
    return MakeRowPanel(content_, name, kPanelWidth);
}

TFrameKunde::TFrameKunde(QWidget* parent) : QWidget(parent) {
    setObjectName("FrameKunde");
    persist::RegisterWidgetCtrlLinks();
    auto* page = new QHBoxLayout(this);
    page->setContentsMargins(4, 4, 4, 4);

    scrollBox_ = new QScrollArea(this);
    scrollBox_->setObjectName("ScrollBox1");
    scrollBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollBox_->setFrameShape(QFrame::NoFrame);
    // The 20 extra pixels leave room beside the panels for the vertical scroll bar, as the
    // horizontal one is off.
    scrollBox_->setFixedWidth(kPanelWidth + 20);
    content_ = new QWidget;
    content_->setFixedWidth(kPanelWidth);
    scrollBox_->setWidget(content_);
    // The content widget keeps the size set here and in edKundeTypeChange instead of following the
    // box.
    scrollBox_->setWidgetResizable(false);

    pnKunde1A_ = makePanel("pnKunde1A");
    edKundeType_ = edit<controls::TRadioGroupEdit>("edKundeType", pnKunde1A_);
    edKundeType_->SetItems({"Privatkunde", "Bedriftskunde"});
    edKundeType_->SetMaxColCount(2);
    edKundeType_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    addRow(pnKunde1A_, "Kundetype", {edKundeType_});

    pnKunde1B_ = makePanel("pnKunde1B");
    addRow(pnKunde1B_, "Firmanavn", {edit<TAlfaEdit>("edKundeFirmaNavn", pnKunde1B_)});
    addRow(pnKunde1B_, "Kontaktperson", {edit<TAlfaEdit>("edKundeKontPers", pnKunde1B_)});
    addRow(pnKunde1B_, "Org.nr", {MakeOrgnrEdit("edKundeOrgnr", pnKunde1B_)});

    pnKunde1C_ = makePanel("pnKunde1C");
    addRow(pnKunde1C_, "Navn", {edit<TAlfaEdit>("edKundeNavn", pnKunde1C_)});
    addRow(pnKunde1C_, "Fødselsnr", {MakeFnrEdit("edKundeFnr", pnKunde1C_)});

    pnKunde1D_ = makePanel("pnKunde1D");
    AddAddressRows(pnKunde1D_, kKundeAddressControls, kLabelWidth);

    auto* notes = new QVBoxLayout;
    notes->addWidget(new QLabel(QString::fromUtf8("Diverse notater"), this));
    auto* edNotater = new QPlainTextEdit(this);
    edNotater->setObjectName("edNotater");
    edNotater->setTabChangesFocus(true);  // Tab goes on as in every other field
    notes->addWidget(edNotater, 1);

    page->addWidget(scrollBox_);
    page->addLayout(notes, 1);

    for (QWidget* panel : {pnKunde1A_, pnKunde1B_, pnKunde1C_, pnKunde1D_}) FixPanelHeight(panel);
    // The field database keeps this handler when it binds the choice to "Kundetype".
    persist::SetChangeHandler(edKundeType_, [this](QObject*) { edKundeTypeChange(); });
    // Index 0 is "Privatkunde", the first item set above. The direct call below places the panels
    // even if setting the index does not run the handler.
    edKundeType_->SetItemIndex(0);
    edKundeTypeChange();
}

void TFrameKunde::edKundeTypeChange() {
    const int chosen = edKundeType_->ItemIndex();
    // Listed in stacking order from the top. A choice other than 0 or 1 hides both middle panels.
    const std::pair<QWidget*, bool> panels[] = {{pnKunde1A_, true},
                                                {pnKunde1B_, chosen == 1},
                                                {pnKunde1C_, chosen == 0},
                                                {pnKunde1D_, true}};
    int top = 0;
    for (const auto& [panel, shown] : panels) {
        panel->setVisible(shown);
        // A hidden panel takes no space: with heights 30, 90, 60 and 200 a private customer gets
        // tops 0, 30 and 90, and the content becomes 290 high.
        if (!shown) continue;
        panel->move(0, top);
        top += panel->height();
    }
    content_->setFixedHeight(top);
}

}  // namespace korvant::ui
