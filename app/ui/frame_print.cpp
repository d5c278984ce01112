/*
 * Builds the printout page and runs its commands. The constructor creates the choice buttons, the
 * command buttons and then every input panel; after that a change of printout, customer type or
 * civil status goes through LayoutPanels, which reads the current state, asks the panel rules what
 * to show and restacks the panels in the scroll area. Printing, preview and PDF are functions
 * handed in through SetServices, and a button stays disabled while its function is missing. The
 * commands run inside Guarded, so a standard exception ends in an error box instead of leaving the
 * click handler. The case-handler register is shared by the check before printing and by the
 * copying to the seller's fields.
 */
#include "app/ui/frame_print.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <exception>

#include "app/persist/case_handler_forms.h"
#include "app/persist/case_handlers.h"
#include "app/persist/ctrl_link.h"
#include "app/persist/widget_links.h"
#include "app/print/print_choices.h"
#include "app/ui/panel_rows.h"
#include "controls/widgets/choice_box.h"
#include "controls/widgets/colors.h"
#include "controls/widgets/dialogs.h"
#include "controls/widgets/fast_edit.h"
#include "controls/widgets/qt_text.h"
#include "platform/utf8.h"

namespace korvant::ui {

using controls::TAlfaEdit;
using controls::TNumEdit;
using P = TPrintPanel;

namespace {

constexpr int kPanelWidth = 470;
constexpr int kLabelWidth = 150;
constexpr int kChoiceWidth = 230;

// The seller's fields filled from the case handler: register key, seller control.
constexpr std::pair<const char*, const char*> kSellerFromCaseHandler[] = {
    {"Firma", "edSelgerFirma"},       {"Orgnr", "edSelgerOrgNr"},   {"Navn", "edSelgerKontakt"},
    {"Adr1", "edSelgerAdresse1"},     {"Adr2", "edSelgerAdresse2"}, {"Postnr", "edSelgerPostnr"},
    {"Poststed", "edSelgerPoststed"}, {"Tlf", "edSelgerTlf"},       {"MobTlf", "edSelgerMobil"},
    {"Fax", "edSelgerFax"},           {"Epost", "edSelgerEpost"},
};

// Every row uses the same label width, so the fields line up from panel to panel.
void addRow(QWidget* panel, const char* caption, std::initializer_list<QWidget*> edits) {
    AddPanelRow(panel, caption, edits, kLabelWidth);
}

// The heading of a group of panels, over the grid's two columns.
void addHeading(QWidget* panel, const char* text) {
    auto* heading = new QLabel(QString::fromUtf8(text), panel);
    QFont f = heading->font();
    f.setBold(true);
    heading->setFont(f);
    QGridLayout* grid = RowGrid(panel);
    // rowCount() is the index after the last row, so the heading lands below what the panel
    // already holds. It must therefore be added before the rows it stands over.
    grid->addWidget(heading, grid->rowCount(), 0, 1, 2);
}

TAlfaEdit* text(const char* name, QWidget* parent) { return MakeEdit<TAlfaEdit>(name, parent); }

// Whole kroner with thousands separators.
TNumEdit* amount(const char* name, QWidget* parent, int decimals = 0) {
    auto* e = MakeEdit<TNumEdit>(name, parent);
    // Whole numbers unless the caller asks for decimals, as the charge per extra kilometre does
    // with 2.
    e->SetDecimals(decimals);
    e->SetMaxLength(11);
    e->SetAlignment(Qt::AlignRight);
    e->setFixedWidth(90);
    return e;
}

TAlfaEdit* shortText(const char* name, QWidget* parent, int width) {
    auto* e = text(name, parent);
    e->setFixedWidth(width);
    return e;
}

QPlainTextEdit* memo(const char* name, QWidget* parent) {
    auto* m = MakeEdit<QPlainTextEdit>(name, parent);
    m->setFixedHeight(48);
    // Without this, Tab would insert a tab character instead of moving to the next field.
    m->setTabChangesFocus(true);
    return m;
}

// The employment rows of the applicant and of the spouse or partner.
void addWork(QWidget* panel, const std::string& prefix) {
    // The prefix keeps the two sets of controls apart: "Stilling" becomes "edKundeStilling" for
    // the applicant and "edKunde2Stilling" for the partner. The temporary string lives until the
    // end of the statement that uses it, so c_str() is valid during the call but must not be
    // stored here.
    auto name = [&](const char* key) { return prefix + key; };
    addRow(panel, "Arbeidsgiver", {text(name("Arbeidsgiver").c_str(), panel)});
    addRow(panel, "Stilling", {text(name("Stilling").c_str(), panel)});
    addRow(panel, "Telefon arbeid", {MakePhoneEdit(name("TlfJobb").c_str(), panel)});
    addRow(panel, "Inntekt pr mnd", {amount(name("Inntekt").c_str(), panel)});
    addRow(panel, "Ansatt fra", {shortText(name("AnsattFra").c_str(), panel, 90)});
    addRow(panel, "Ekstra inntekt pr mnd", {amount(name("EkstraInntekt").c_str(), panel)});
}

}  // namespace

TFramePrint::TFramePrint(QWidget* parent, persist::TSharedTableDb* caseHandlers)
    : QWidget(parent), caseHandlers_(caseHandlers) {
    setObjectName("FramePrint");
    persist::RegisterWidgetCtrlLinks();
    auto* page = new QHBoxLayout(this);
    page->setContentsMargins(4, 4, 4, 4);
    page->setSpacing(8);

    auto* left = new QVBoxLayout;
    edPrnChoice_ = new QGroupBox(QStringLiteral("Utskriftsvalg"), this);
    edPrnChoice_->setObjectName("edPrnChoice");
    edPrnChoice_->setFixedWidth(kChoiceWidth);
    auto* choiceLayout = new QVBoxLayout(edPrnChoice_);
    // The position of a button is the choice number that Choice() returns and the print functions
    // receive, so the order must follow ChoiceItemText.
    for (int i = 0; i < print::kPrintChoiceCount; ++i) {
        auto* b = new QRadioButton(controls::FromCp1252(print::ChoiceItemText(i)), edPrnChoice_);
        b->setObjectName(QStringLiteral("edPrnChoice%1").arg(i));
        choiceLayout->addWidget(b);
        choices_[static_cast<size_t>(i)] = b;
        // A switch makes two buttons emit toggled, the one going off and the one going on. Only
        // the latter triggers a layout.
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on) edPrnChoiceClick();
        });
    }
    left->addWidget(edPrnChoice_);

    // Adds the button to the left column at once, so the order of the calls below is the order on
    // the page.
    auto button = [&](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedWidth(kChoiceWidth);
        left->addWidget(b);
        return b;
    };
    btPrint_ = button("btPrint", QStringLiteral("Kjør Utskrift"));
    btPrint_->setDefault(true);
    btPreview_ = button("btPreview", QStringLiteral("Forhånds&visning"));
    btSaveAsPdf_ = button("btSaveAsPdf", QStringLiteral("Lagre som PDF"));
    btSaveAsPdf_->setStatusTip(
        QStringLiteral("Lagrer utskriften som PDF-fil, som standard i katalogen for datafiler"));
    connect(btPrint_, &QPushButton::clicked, this, &TFramePrint::btPrintClick);
    connect(btPreview_, &QPushButton::clicked, this, &TFramePrint::btPreviewClick);
    connect(btSaveAsPdf_, &QPushButton::clicked, this, &TFramePrint::btSaveAsPdfClick);
    left->addStretch(1);
    page->addLayout(left);

    pnPrintEdit_ = new QScrollArea(this);
    pnPrintEdit_->setObjectName("pnPrintEdit");
    pnPrintEdit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pnPrintEdit_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The width covers the panels, the vertical scroll bar and the frame on both sides. With the
    // horizontal bar off, anything narrower would cut off the right edge of the panels when the
    // vertical bar appears.
    pnPrintEdit_->setFixedWidth(kPanelWidth +
                                pnPrintEdit_->verticalScrollBar()->sizeHint().width() +
                                2 * pnPrintEdit_->frameWidth());
    content_ = new QWidget;
    content_->setFixedWidth(kPanelWidth);
    pnPrintEdit_->setWidget(content_);
    // LayoutPanels sets the height of the content widget itself, so the scroll area must not
    // resize it.
    pnPrintEdit_->setWidgetResizable(false);
    page->addWidget(pnPrintEdit_);
    page->addStretch(1);

    BuildPanels();
    // LayoutPanels stacks by height(), so the heights have to be final before the first layout.
    for (QWidget* panel : panels_) FixPanelHeight(panel);

    // Starts with all three command buttons disabled, until real functions are handed in.
    SetServices({});
    // Checking the button already runs LayoutPanels through its toggled handler, so this must come
    // after BuildPanels has filled panels_ and the controls that PanelState reads.
    choices_[0]->setChecked(true);
    LayoutPanels();
}

TFramePrint::~TFramePrint() = default;

// Creates each panel once and files it in panels_ under its enum value. LayoutPanels walks that
// array by index and uses every entry without a null check, so a new enum value needs a panel
// here. The enum order, not the order of creation below, decides the stacking.
void TFramePrint::BuildPanels() {
    auto panel = [&](P which) {
        QWidget* p = MakeRowPanel(content_, PrintPanelName(which), kPanelWidth);
        panels_[static_cast<size_t>(which)] = p;
        return p;
    };

    QWidget* noEdit = panel(P::pnNoEdit);
    auto* none =
        new QLabel(QStringLiteral("Ingen ekstra input knytt til denne utskriften"), noEdit);
    none->setContentsMargins(0, 8, 0, 8);
    // The label spans both the caption and the field column, since this panel has no fields.
    RowGrid(noEdit)->addWidget(none, 0, 0, 1, 2);

    QWidget* laan = panel(P::pnObjektLaan);
    addHeading(laan, "Objekt");
    addRow(laan, "Objekt", {text("edLaanObjekt", laan)});
    addRow(laan, "Årsmodell", {shortText("edLaanObjektModell", laan, 90)});
    addRow(laan, "Reg.nr", {shortText("edLaanObjektRegnr", laan, 90)});

    QWidget* leasing1 = panel(P::pnObjekt1Leasing);
    addHeading(leasing1, "Objekt");
    addRow(leasing1, "Objekt", {text("edLeasingObjekt", leasing1)});
    addRow(leasing1, "Årsmodell", {shortText("edLeasingObjektModell", leasing1, 90)});
    addRow(leasing1, "Reg.nr", {shortText("edLeasingObjektRegnr", leasing1, 90)});

    QWidget* leasing2 = panel(P::pnObjekt2Leasing);
    addRow(leasing2, "Ekstrautstyr", {memo("edLeasingObjektEkstraUtstyr", leasing2)});
    addRow(leasing2, "Annet", {memo("edLeasingObjektAnnet", leasing2)});
    auto* km = amount("edLeasingObjektMaxKjoreLengde", leasing2);
    km->SetPostfix(QStringLiteral("km"));
    addRow(leasing2, "Maks kjørelengde", {km});
    addRow(leasing2, "Overskridelse pr km", {amount("edLeasingObjektOveskrGb", leasing2, 2)});

    QWidget* saksbeh = panel(P::pnSaksbeh);
    addHeading(saksbeh, "Saksbehandler");
    auto* firma = text("edSaksbehFirma", saksbeh);
    auto* navn = text("edSaksbehNavn", saksbeh);
    // Firm and name come from the register, so they cannot be typed here. The background colour
    // shows this, and the tip points to the button that opens the list.
    for (TAlfaEdit* e : {firma, navn}) {
        e->setReadOnly(true);
        QPalette shown = e->palette();
        shown.setColor(QPalette::Base, controls::ReadOnlyColor());
        e->setPalette(shown);
        e->setStatusTip(QStringLiteral("Velg saksbehandler med knappen ..."));
    }
    auto* btnSaksbeh = new QPushButton(QStringLiteral("..."), saksbeh);
    btnSaksbeh->setObjectName("btnSaksbeh");
    btnSaksbeh->setFixedWidth(28);
    btnSaksbeh->setStatusTip(QStringLiteral("Velg saksbehandler"));
    connect(btnSaksbeh, &QPushButton::clicked, this, &TFramePrint::btnSaksbehClick);
    addRow(saksbeh, "Firma", {firma});
    addRow(saksbeh, "Navn", {navn, btnSaksbeh});

    QWidget* selger = panel(P::pnSelger);
    addHeading(selger, "Selger");
    addRow(selger, "Firma", {text("edSelgerFirma", selger)});
    addRow(selger, "Org.nr", {MakeOrgnrEdit("edSelgerOrgNr", selger)});
    addRow(selger, "Kontaktperson", {text("edSelgerKontakt", selger)});
    AddAddressRows(selger,
                   {"edSelgerAdresse1", "edSelgerAdresse2", "edSelgerPostnr", "edSelgerPoststed",
                    "edSelgerTlf", "edSelgerMobil", "edSelgerFax", "edSelgerEpost"},
                   kLabelWidth);
    auto* copy = new QPushButton(QStringLiteral("Saksbehandler ---> Selger"), selger);
    copy->setObjectName("btCopySaksbehToSelger");
    copy->setStatusTip(QStringLiteral("Fyller inn selgeren fra saksbehandleren"));
    connect(copy, &QPushButton::clicked, this, &TFramePrint::btCopySaksbehToSelgerClick);
    // Column 1 puts the button under the fields, not under the captions, on a new row after the
    // address.
    RowGrid(selger)->addWidget(copy, RowGrid(selger)->rowCount(), 1, Qt::AlignLeft);

    QWidget* kundeA = panel(P::pnKunde1A);
    addHeading(kundeA, "Kunde");
    // Radio buttons exclude each other within one parent. The group box gives this pair a parent
    // of its own, and the flat, borderless style keeps it from showing as a frame inside the row.
    edKundeType_ = new QGroupBox(kundeA);
    edKundeType_->setObjectName("edKundeType");
    edKundeType_->setFlat(true);
    edKundeType_->setStyleSheet(QStringLiteral("QGroupBox { border: 0; margin: 0; padding: 0; }"));
    auto* types = new QHBoxLayout(edKundeType_);
    types->setContentsMargins(0, 0, 0, 0);
    // PanelState depends on this order: index 0 is the private customer, index 1 the business
    // customer.
    kundeTypes_ = {new QRadioButton(QStringLiteral("Privatkunde"), edKundeType_),
                   new QRadioButton(QStringLiteral("Bedriftskunde"), edKundeType_)};
    for (QRadioButton* b : kundeTypes_) types->addWidget(b);
    types->addStretch(1);
    addRow(kundeA, "Kundetype", {edKundeType_});

    QWidget* kundeB = panel(P::pnKunde1B);
    addRow(kundeB, "Org.nr", {MakeOrgnrEdit("edKundeOrgnr", kundeB)});
    addRow(kundeB, "Firmanavn", {text("edKundeFirmaNavn", kundeB)});
    addRow(kundeB, "Kontaktperson", {text("edKundeKontPers", kundeB)});

    QWidget* kundeC = panel(P::pnKunde1C);
    addRow(kundeC, "Fødselsnr", {MakeFnrEdit("edKundeFnr", kundeC)});
    addRow(kundeC, "Navn", {text("edKundeNavn", kundeC)});

    QWidget* kundeD = panel(P::pnKunde1D);
    AddAddressRows(kundeD, kKundeAddressControls, kLabelWidth);

    QWidget* kundeE = panel(P::pnKunde1E);
    edKundeSivilstand_ = MakeEdit<controls::TChoiceBox>("edKundeSivilstand", kundeE);
    // Each doubled backslash is a single one in the string and stands between two items. The slash
    // in the last item is part of its text.
    edKundeSivilstand_->ChoiceItems().SetText("Ugift\\Gift\\Samboer\\Skilt\\Enke/enkemann");
    edKundeSivilstand_->setFixedWidth(130);
    addRow(kundeE, "Sivilstand", {edKundeSivilstand_});
    addRow(kundeE, "Statsborgerskap", {text("edKundeStatsborgerskap", kundeE)});
    addWork(kundeE, "edKunde");

    QWidget* ektefelle = panel(P::pnEktefelle);
    addHeading(ektefelle, "Ektefelle / samboer");
    addRow(ektefelle, "Fødselsnr", {MakeFnrEdit("edKunde2ID", ektefelle)});
    addRow(ektefelle, "Navn", {text("edKunde2Navn", ektefelle)});
    addWork(ektefelle, "edKunde2");

    QWidget* okonomi = panel(P::pnOkonomi);
    addHeading(okonomi, "Økonomi");
    addRow(okonomi, "Total gjeld", {amount("edKundeTotalGjeld", okonomi)});
    addRow(okonomi, "Gjeldsutgifter pr mnd", {amount("edKundeGjeldUtgPrMnd", okonomi)});
    addRow(okonomi, "Bankforbindelse", {text("edKundeBankForbindelse", okonomi)});
    addRow(okonomi, "Referanseperson", {text("edKundeRefPerson", okonomi)});

    QWidget* husstand = panel(P::pnHusstand);
    addHeading(husstand, "Husstand");
    // Reuses the amount field for a head count, cut down to three characters and a narrower box.
    auto* persons = amount("edKundeHustandAntPers", husstand);
    persons->SetMaxLength(3);
    persons->setFixedWidth(50);
    addRow(husstand, "Antall personer", {persons});
    addRow(husstand, "Husleie pr mnd", {amount("edKundeHusleie", husstand)});

    // The field database keeps these handlers when it binds the controls.
    persist::SetChangeHandler(edKundeType_, [this](QObject*) { edKundeTypeClick(); });
    persist::SetChangeHandler(edKundeSivilstand_, [this](QObject*) { edKundeSivilstandChange(); });
}

// May be called again at a later time, since the buttons are enabled or disabled anew from what
// the new set contains.
void TFramePrint::SetServices(TFramePrintServices services) {
    services_ = std::move(services);
    btPrint_->setEnabled(static_cast<bool>(services_.Print));
    btPreview_->setEnabled(static_cast<bool>(services_.Preview));
    // Saving needs both functions, because the file dialog opens with the name that PdfFileName
    // proposes.
    btSaveAsPdf_->setEnabled(services_.SaveAsPdf && services_.PdfFileName);
}

int TFramePrint::Choice() const {
    for (int i = 0; i < print::kPrintChoiceCount; ++i)
        if (choices_[static_cast<size_t>(i)]->isChecked()) return i;
    return -1;
}

void TFramePrint::SetChoice(int choice) {
    // A number outside the range is ignored and the current choice stays. A real change runs the
    // layout through the button's toggled signal.
    if (choice >= 0 && choice < print::kPrintChoiceCount)
        choices_[static_cast<size_t>(choice)]->setChecked(true);
}

TPrintPanelState TFramePrint::PanelState() const {
    TPrintPanelState state;
    state.Choice = Choice();
    // With neither type chosen, Customer keeps the default value of TPrintPanelState.
    if (kundeTypes_[0]->isChecked())
        state.Customer = TCustomerType::Privat;
    else if (kundeTypes_[1]->isChecked())
        state.Customer = TCustomerType::Bedrift;
    state.Sivilstand = edKundeSivilstand_->Choice();
    return state;
}

// Works in four steps that must keep their order: note where the panel with the focus is, compute
// the new tops, move the panels and resize the content, then scroll so that the noted panel
// appears at its old place.
void TFramePrint::LayoutPanels() {
    QScrollBar* bar = pnPrintEdit_->verticalScrollBar();
    // The panel being edited and where it is on the screen now.
    QWidget* focus = QApplication::focusWidget();
    int edited = -1;
    std::optional<int> oldTop;
    for (int i = 0; i < kPrintPanelCount && focus; ++i) {
        QWidget* p = panels_[static_cast<size_t>(i)];
        // isHidden() looks at the panel's own flag, not at whether the whole page is on the
        // screen. The focus may also be outside the panels, and then edited stays -1.
        if (!p->isHidden() && p->isAncestorOf(focus)) {
            edited = i;
            // The content widget's y is the negative scroll offset. A panel at 300 with the
            // content at -120 stands 180 below the top of the view; if its new top is 420, a
            // scroll value of 240 puts it at 180 again.
            oldTop = p->y() + content_->y();
            break;
        }
    }
    // Scrolling back moves the content widget to 0, so oldTop has to be read before this.
    bar->setValue(0);

    const TPrintPanelState state = PanelState();
    std::array<int, kPrintPanelCount> heights{};
    std::array<bool, kPrintPanelCount> shown{};
    for (int i = 0; i < kPrintPanelCount; ++i) {
        heights[static_cast<size_t>(i)] = panels_[static_cast<size_t>(i)]->height();
        shown[static_cast<size_t>(i)] = PrintPanelShown(TPrintPanel(i), state);
    }
    const std::vector<std::optional<int>> tops = StackPanels(heights, shown);
    int bottom = 0;
    for (int i = 0; i < kPrintPanelCount; ++i) {
        QWidget* p = panels_[static_cast<size_t>(i)];
        const std::optional<int>& top = tops[static_cast<size_t>(i)];
        // A panel without a top is one that the state does not call for, so it is hidden and
        // leaves bottom unchanged.
        p->setVisible(top.has_value());
        if (!top) continue;
        p->move(0, *top);
        bottom = *top + p->height();
    }
    // The height comes before the scroll value: the range of the bar follows the content, and
    // setValue clamps to that range.
    content_->setFixedHeight(bottom);
    // If the edited panel is hidden by the new layout, its entry in tops is empty and is passed on
    // as such, just as when no panel had the focus.
    bar->setValue(
        ScrollAfterLayout(oldTop, edited >= 0 ? tops[static_cast<size_t>(edited)] : std::nullopt));
}

// The next three handlers only restack, because LayoutPanels reads all three controls afresh
// through PanelState.
void TFramePrint::edPrnChoiceClick() { LayoutPanels(); }
void TFramePrint::edKundeTypeClick() { LayoutPanels(); }
void TFramePrint::edKundeSivilstandChange() { LayoutPanels(); }

persist::TSharedTableDb* TFramePrint::CaseHandlers() const {
    // A register given to the constructor wins. Otherwise the process-wide one is fetched at each
    // call and not kept; the result may be null, which callers have to check.
    return caseHandlers_ ? caseHandlers_ : persist::CaseHandlers();
}

std::string TFramePrint::CaseHandlerName() const {
    persist::TSharedTableDb* reg = CaseHandlers();
    // A negative id means that no record is current, so there is no name to read.
    if (!reg || reg->CurrentId() < 0) return {};
    return reg->ReadValue("Navn");
}

void TFramePrint::CheckCaseHandler() {
    // The result of the dialog is not checked here, so the caller goes on even if the user picked
    // nobody. The dialog also has its own Guarded, so a failure in it is shown there and does not
    // stop the caller's command.
    if (AsksForCaseHandler(PanelState(), CaseHandlerName())) btnSaksbehClick();
}

// Catches standard exceptions only; anything else passes through. The command runs at once, so
// lambdas may capture locals by reference.
void TFramePrint::Guarded(const std::function<void()>& command) {
    try {
        command();
    } catch (const std::exception& e) {
        // The report engine and the print manager raise Windows-1252 texts, the field
        // database UTF-8 ones.
        const std::string_view what = e.what();
        // Text that is valid UTF-8 is taken as such, anything else as Windows-1252. An "ø" is the
        // bytes C3 B8 in UTF-8 but the single byte F8 in Windows-1252, which is not valid UTF-8.
        // Plain ASCII reads the same either way.
        controls::ShowError(QString(), platform::IsValidUtf8(what)
                                           ? QString::fromUtf8(what.data(), qsizetype(what.size()))
                                           : controls::FromCp1252(what));
    }
}

void TFramePrint::btPrintClick() {
    // The button is disabled without the function, but this method is public and can be called
    // directly.
    if (!services_.Print) return;
    Guarded([&] {
        // Read once before the dialog, so the printout is the one chosen at the click.
        const int choice = Choice();
        CheckCaseHandler();
        // Printed also when the list was left without a choice.
        services_.Print(choice);
    });
}

void TFramePrint::btPreviewClick() {
    if (!services_.Preview) return;
    // Unlike printing and saving, the preview does not ask for a case handler.
    Guarded([&] { services_.Preview(Choice()); });
}

void TFramePrint::btSaveAsPdfClick() {
    if (!services_.SaveAsPdf || !services_.PdfFileName) return;
    Guarded([&] {
        // The same number is used for the case-handler check, the proposed name and the saving, so
        // the file name belongs to the printout written.
        const int choice = Choice();
        // The PDF is the document that is sent: it names the case handler as a print does.
        CheckCaseHandler();
        const std::filesystem::path proposed = services_.PdfFileName(choice);
        QString chosen = controls::GetSaveFileName(this, QStringLiteral("Lagre som PDF"),
                                                   QString::fromStdString(proposed.string()),
                                                   QStringLiteral("PDF-dokument (*.pdf)"));
        // An empty name means that the dialog was cancelled, and nothing is saved.
        if (chosen.isEmpty()) return;
        // The test ignores case: "tilbud.PDF" is kept, "tilbud" becomes "tilbud.pdf" and
        // "tilbud.doc" becomes "tilbud.doc.pdf".
        if (!chosen.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
            chosen += QStringLiteral(".pdf");
        services_.SaveAsPdf(choice, std::filesystem::path(chosen.toStdString()));
    });
}

void TFramePrint::btnSaksbehClick() {
    Guarded([&] {
        // The register is used only after the null test; without one, the other overload is called
        // with just the parent.
        if (persist::TSharedTableDb* reg = CaseHandlers())
            persist::ShowCaseHandlerList(*reg, this);
        else
            persist::ShowCaseHandlerList(this);  // says that no register is open
    });
}

void TFramePrint::btCopySaksbehToSelgerClick() {
    Guarded([&] {
        // Gives the user a chance to pick someone first. The current record is then tested again
        // below, since the list may be closed without a choice.
        if (CaseHandlerName().empty()) btnSaksbehClick();
        persist::TSharedTableDb* reg = CaseHandlers();
        // Without a case handler there is nothing to copy; the seller stays as typed.
        if (!reg || reg->CurrentId() < 0) return;
        // Overwrites every listed seller field, also with an empty value from the register. The
        // controls are found by object name and used directly, so each name in the table must
        // match a TFastEdit created in BuildPanels.
        for (const auto& [key, control] : kSellerFromCaseHandler)
            findChild<controls::TFastEdit*>(QString::fromLatin1(control))
                ->SetStr(reg->ReadValue(key));
    });
}

}  // namespace korvant::ui
