#include "app/ui/frame_kunde.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/persist/ctrl_link.h"
#include "app/persist/widget_links.h"
#include "controls/widgets/fast_edit.h"
#include "controls/widgets/select_edits.h"
#include "controls/widgets/special_edits.h"

namespace korvant::ui {

using controls::TAlfaEdit;
using controls::TCdvEdit;
using controls::TMalEdit;

namespace {

constexpr int kPanelWidth = 380;
constexpr int kLabelWidth = 100;

// The dotted grey rule between two rows of a panel.
class TDottedRule : public QWidget {
public:
    explicit TDottedRule(QWidget* parent) : QWidget(parent) { setFixedHeight(3); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(QPen(QColor(160, 160, 160), 1, Qt::DotLine));
        painter.drawLine(0, 1, width(), 1);
    }
};

QLabel* label(const char* text, QWidget* parent) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setFixedWidth(kLabelWidth);
    return l;
}

template <class TEdit>
TEdit* edit(const char* name, QWidget* parent) {
    auto* e = new TEdit(parent);
    e->setObjectName(name);
    return e;
}

// Adds a row "label: edits" and the rule under it.
void addRow(QGridLayout* grid, const char* caption, std::initializer_list<QWidget*> edits) {
    QWidget* panel = grid->parentWidget();
    const int row = grid->rowCount();
    grid->addWidget(label(caption, panel), row, 0);
    auto* line = new QHBoxLayout;
    line->setSpacing(4);
    bool fixed = true;
    for (QWidget* e : edits) {
        const bool sized = e->sizePolicy().horizontalPolicy() == QSizePolicy::Fixed ||
                           e->maximumWidth() < QWIDGETSIZE_MAX;
        line->addWidget(e, sized ? 0 : 1);
        fixed = fixed && sized;
    }
    // Edits of a fixed size keep it; text edits take the row's width.
    if (fixed) line->addStretch(1);
    grid->addLayout(line, row, 1);
    grid->addWidget(new TDottedRule(panel), row + 1, 0, 1, 2);
}

}  // namespace

QWidget* TFrameKunde::makePanel(const char* name) {
    auto* panel = new QWidget(content_);
    panel->setObjectName(name);
    panel->setFixedWidth(kPanelWidth);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(6, 3, 6, 3);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    grid->setColumnStretch(1, 1);
    return panel;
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
    scrollBox_->setFixedWidth(kPanelWidth + 20);
    content_ = new QWidget;
    content_->setFixedWidth(kPanelWidth);
    scrollBox_->setWidget(content_);
    scrollBox_->setWidgetResizable(false);

    pnKunde1A_ = makePanel("pnKunde1A");
    edKundeType_ = edit<controls::TRadioGroupEdit>("edKundeType", pnKunde1A_);
    edKundeType_->SetItems({"Privatkunde", "Bedriftskunde"});
    edKundeType_->SetMaxColCount(2);
    edKundeType_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    addRow(static_cast<QGridLayout*>(pnKunde1A_->layout()), "Kundetype", {edKundeType_});

    pnKunde1B_ = makePanel("pnKunde1B");
    auto* gridB = static_cast<QGridLayout*>(pnKunde1B_->layout());
    addRow(gridB, "Firmanavn", {edit<TAlfaEdit>("edKundeFirmaNavn", pnKunde1B_)});
    addRow(gridB, "Kontaktperson", {edit<TAlfaEdit>("edKundeKontPers", pnKunde1B_)});
    auto* orgnr = edit<TCdvEdit>("edKundeOrgnr", pnKunde1B_);
    orgnr->SetCDVKind(controls::TCDVKind::cdvOrgnr);
    orgnr->SetMaxLength(12);
    orgnr->setFixedWidth(100);
    addRow(gridB, "Org.nr", {orgnr});

    pnKunde1C_ = makePanel("pnKunde1C");
    auto* gridC = static_cast<QGridLayout*>(pnKunde1C_->layout());
    addRow(gridC, "Navn", {edit<TAlfaEdit>("edKundeNavn", pnKunde1C_)});
    auto* fnr = edit<TCdvEdit>("edKundeFnr", pnKunde1C_);
    fnr->SetCDVKind(controls::TCDVKind::cdvFodselsnr);
    fnr->setProperty("Mal", QStringLiteral("##.##.## #####"));
    fnr->SetMaxLength(14);
    fnr->setFixedWidth(100);
    addRow(gridC, "Fødselsnr", {fnr});

    pnKunde1D_ = makePanel("pnKunde1D");
    auto* gridD = static_cast<QGridLayout*>(pnKunde1D_->layout());
    addRow(gridD, "Adresse1", {edit<TAlfaEdit>("edKundeAdresse1", pnKunde1D_)});
    addRow(gridD, "Adresse2", {edit<TAlfaEdit>("edKundeAdresse2", pnKunde1D_)});
    auto* postNr = edit<TMalEdit>("edKundePostNr", pnKunde1D_);
    postNr->SetMaskKind(controls::TMaskEditKind::mkCustom);
    postNr->SetMalText("A");
    postNr->setFixedWidth(50);
    addRow(gridD, "Postnr / poststed", {postNr, edit<TAlfaEdit>("edKundePoststed", pnKunde1D_)});
    const std::pair<const char*, const char*> phones[] = {
        {"Telefonnr", "edKundeTlf"}, {"Mobiltlf.nr", "edKundeMobil"}, {"Telefax", "edKundeFax"}};
    for (const auto& [caption, name] : phones) {
        auto* phone = edit<TMalEdit>(name, pnKunde1D_);
        phone->SetMaskKind(controls::TMaskEditKind::mkPhone);
        phone->SetMaxLength(11);
        phone->setFixedWidth(100);
        addRow(gridD, caption, {phone});
    }
    addRow(gridD, "E-post", {edit<TAlfaEdit>("edKundeEpost", pnKunde1D_)});

    auto* notes = new QVBoxLayout;
    notes->addWidget(new QLabel(QString::fromUtf8("Diverse notater"), this));
    auto* edNotater = new QPlainTextEdit(this);
    edNotater->setObjectName("edNotater");
    notes->addWidget(edNotater, 1);

    page->addWidget(scrollBox_);
    page->addLayout(notes, 1);

    for (QWidget* panel : {pnKunde1A_, pnKunde1B_, pnKunde1C_, pnKunde1D_})
        panel->setFixedHeight(panel->sizeHint().height());
    // The field database keeps this handler when it binds the choice to "Kundetype".
    persist::SetChangeHandler(edKundeType_, [this](QObject*) { edKundeTypeChange(); });
    edKundeType_->SetItemIndex(0);
    edKundeTypeChange();
}

void TFrameKunde::edKundeTypeChange() {
    const int chosen = edKundeType_->ItemIndex();
    const std::pair<QWidget*, bool> panels[] = {{pnKunde1A_, true},
                                                {pnKunde1B_, chosen == 1},
                                                {pnKunde1C_, chosen == 0},
                                                {pnKunde1D_, true}};
    int top = 0;
    for (const auto& [panel, shown] : panels) {
        panel->setVisible(shown);
        if (!shown) continue;
        panel->move(0, top);
        top += panel->height();
    }
    content_->setFixedHeight(top);
}

}  // namespace korvant::ui
