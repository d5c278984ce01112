/*
 * Builds the main window around one calculation manager and turns menu, toolbar and tab events
 * into calls to the file, print and error managers. The constructor creates the frames first, then
 * the managers that work on them, then starts a new calculation and opens a file argument if there
 * is one. Commands that can throw mostly run through Guarded, which shows the error. Whatever
 * replaces or copies calculation data ends in PageChanged, which brings the visible page up to
 * date.
 */
#include "app/ui/form_main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenuBar>
#include <QProcess>
#include <QTabBar>
#include <QTranslator>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>
#include <system_error>

#include "app/persist/case_handler_forms.h"
#include "app/persist/file_util.h"
#include "app/print/qt/prn_mng.h"
#include "app/ui/form_data_dir.h"
#include "app/ui/frame_beregninger.h"
#include "app/ui/frame_kunde.h"
#include "app/ui/frame_print.h"
#include "app/ui/frames.h"
#include "controls/widgets/colors.h"
#include "controls/widgets/dialogs.h"
#include "platform/registry.h"
#include "report/qt/print/print_options.h"
#include "report/qt/print/printer_setup_dialog.h"
#include "support/folders.h"
#include "support/ini.h"
#include "support/log.h"
#include "support/system.h"

namespace fs = std::filesystem;

// The bundled icons live in this static library; the resource must be registered by hand.
static void InitIconResources() { Q_INIT_RESOURCE(icons); }

namespace korvant::ui {

namespace {

constexpr int kDarken = -20;
// Name of the dynamic property that carries a help number on pages and menu actions. HelpContext
// reads it from the page being shown.
constexpr const char* kHelpContext = "HelpContext";

QString PathText(const fs::path& p) { return QString::fromStdString(p.string()); }

// "Tavlo på internett: www.tavlo.no": the item names the address it opens.
QString HomePageCaption(const QUrl& home) {
    QString caption = QStringLiteral("Tavlo på internett");
    if (home.isEmpty()) return caption;
    // Only host and path are shown, and the loop below drops closing slashes, so a bare host with
    // the path "/" appears as the host alone.
    QString address = home.host() + home.path();
    while (address.endsWith(QLatin1Char('/'))) address.chop(1);
    return caption + QStringLiteral(": ") + address;
}

// The desktop theme's icon wins; the bundled one steps in where the theme has none. `fallback` is
// the file name without folder and suffix, so "new" stands for :/korvant/icons/new.svg.
QIcon ThemeIcon(const char* theme, const char* fallback) {
    return QIcon::fromTheme(
        QString::fromLatin1(theme),
        QIcon(QStringLiteral(":/korvant/icons/%1.svg").arg(QString::fromLatin1(fallback))));
}

// The printouts page's buttons run the print manager.
TFramePrintServices PrintServices(print::TPrnMng& prnMng) {
    // Each callback holds the print manager by reference, so none may be called once that manager
    // has been destroyed.
    TFramePrintServices s;
    s.Print = [&prnMng](int choice) { prnMng.Print(choice); };
    s.Preview = [&prnMng](int choice) { prnMng.Preview(choice); };
    s.SaveAsPdf = [&prnMng](int choice, const fs::path& file) { prnMng.SaveAsPdf(choice, file); };
    s.PdfFileName = [&prnMng](int choice) { return prnMng.DefaultPdfPath(choice); };
    return s;
}

void ShowFailure(const std::exception& e) {
    controls::ShowError(QString(), QString::fromUtf8(e.what()));
}

}  // namespace

template <class F>
void TFormMain::Guarded(F&& command) {
    // An exception must not travel through Qt's event loop, so it ends here in an error box. Only
    // std::exception and its descendants are caught. The command may have done part of its work by
    // then; nothing is rolled back.
    try {
        command();
    } catch (const std::exception& e) {
        ShowFailure(e);
    }
}

TFormMain::TFormMain(calc::TCalcManager& manager, persist::TIniSectionDb* settings,
                     const QStringList& args, TFormMainServices services, QWidget* parent)
    : TBrixForm(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      manager_(manager),
      settings_(settings),
      services_(std::move(services)) {
    // Must run before BuildToolbar, which may fall back on the bundled icons.
    InitIconResources();
    setObjectName(QStringLiteral("FormMain"));
    setAttribute(Qt::WA_QuitOnClose);
    // The result is not used: a registration that fails does not keep the window from opening.
    RegisterProgram();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    mnMain = new QMenuBar(this);
    mnMain->setObjectName(QStringLiteral("mnMain"));
    layout->setMenuBar(mnMain);

    pnToolbar = new QWidget(this);
    pnToolbar->setObjectName(QStringLiteral("pnToolbar"));
    pnToolbar->setFixedHeight(33);
    layout->addWidget(pnToolbar);

    tabsMain = new QTabWidget(this);
    tabsMain->setObjectName(QStringLiteral("tabsMain"));
    QFont bold = tabsMain->tabBar()->font();
    bold.setBold(true);
    tabsMain->tabBar()->setFont(bold);
    tabsMain->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: 120px; }"));
    tabsMain->tabBar()->setExpanding(false);
    layout->addWidget(tabsMain, 1);
    // The last argument is the page's help number. The calculations page has 0 because HelpContext
    // asks its current sub-page instead.
    pgKunde = AddPage("pgKunde", QStringLiteral("&Kunde"), 0);
    pgLeasing = AddPage("pgLeasing", QStringLiteral("Alt. &Leasing"), 21);
    pgLaan = AddPage("pgLaan", QStringLiteral("Alt. Lå&n"), 31);
    pgRapporter = AddPage("pgRapporter", QStringLiteral("&Beregninger"), 0);
    pgPrint = AddPage("pgPrint", QStringLiteral("&Utskrifter"), 23);

    pnFooter = new QWidget(this);
    pnFooter->setObjectName(QStringLiteral("pnFooter"));
    pnFooter->setFixedHeight(63);
    layout->addWidget(pnFooter);

    // The frames.
    // The status frame and its manager come first: the calculations page sets its filter.
    FrameStatus = new TFrameStatus(pnFooter);
    auto* footerLayout = new QHBoxLayout(pnFooter);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    footerLayout->addWidget(FrameStatus);
    // The sink writes to the memo of the status frame and the error manager is built on the sink,
    // which fixes the order of these lines. The calculations page further down takes the error
    // manager in its constructor.
    errorSink_ = std::make_unique<TMemoSink>(FrameStatus->memoError);
    errorMng_ = std::make_unique<calc::TErrorMng>(*errorSink_, manager_);
    FrameKunde = new TFrameKunde(pgKunde);
    pgKunde->layout()->addWidget(FrameKunde);
    auto* leasing = new TFrameLeasing(manager_.Leasing, pgLeasing);
    pgLeasing->layout()->addWidget(leasing);
    FrameLeasing = leasing;
    auto* laan = new TFrameLaan(manager_.Laan, pgLaan);
    pgLaan->layout()->addWidget(laan);
    FrameLaan = laan;
    FrameBeregninger = new TFrameBeregninger(manager_, *errorMng_, pgRapporter);
    pgRapporter->layout()->addWidget(FrameBeregninger);
    FramePrint = new TFramePrint(pgPrint);
    pgPrint->layout()->addWidget(FramePrint);

    BuildToolbar(pnToolbar);
    BuildMenus();

    resize(788, 595);
    controls::SetTintedBackground(pnToolbar, kDarken);
    controls::SetTintedBackground(pnFooter, kDarken);

    SetHintMemo(FrameStatus->memoHint);
    tabsMain->setCurrentWidget(pgLeasing);

    // The old version is offered only where its templates still lie; elsewhere a left-over
    // copy of it is removed.
    const fs::path oldProgram = OldVersionProgram();
    std::error_code ec;
    const bool oldVisible = fs::exists(support::ProgramFolder() / "tilbleas.rtf", ec);
    // The action is looked up by its object name, so BuildMenus must have run before this. The
    // menu item and the removal below exclude each other: the program file is deleted only while
    // the item is hidden.
    MenuAction(QStringLiteral("mnRunOldVersion"))->setVisible(oldVisible);
    if (!oldVisible && fs::remove(oldProgram, ec))
        support::LogFmt("Gammel versjon fjernet: %s", oldProgram.c_str());

    // Takes pointers to four frames, so it can be made only after them. settings_ may be null, as
    // mnDataPathClick also allows for.
    fileMng_ = std::make_unique<persist::TFileMng>(
        this, persist::TFileMngFrames{FrameKunde, FrameLeasing, FrameLaan, FramePrint}, settings_);
    // The printer setup's job types exist before the print manager asks for their options.
    reportqt::RegisterJobTypes(reportqt::TPrinterSetup::Instance());
    // Reads its sources from the calculation manager and the file manager, so it is built after
    // the file manager and destroyed before it.
    prnMng_ = std::make_unique<print::TPrnMng>(print::ProgramSources(manager_, *fileMng_));
    FramePrint->SetServices(PrintServices(*prnMng_));

    // Without it the pages would show their defaults while the calculations had none (no
    // start date, no term, no VAT on the object) until the first "Ny".
    Guarded([this] { fileMng_->StartNew(); });
    // Only the first argument is looked at. It comes after StartNew, so a file that is refused
    // leaves the window with a fresh calculation.
    if (!args.isEmpty()) OpenFileArgument(args.front());
    PageChanged();
    RestorePlace();

    // Installed on the application, so eventFilter sees the events of every object in the GUI
    // thread, dialogs included, and has to sort out its own.
    qApp->installEventFilter(this);
    OnFirstActivate = [this](TBrixForm&) { FormActivate(); };
    // Connected last on purpose: adding tabs and choosing the leasing page above also change the
    // current page, and PageChanged uses the error manager and the frames. The direct call to
    // PageChanged has already covered the first page.
    connect(tabsMain, &QTabWidget::currentChanged, this, [this] { PageChanged(); });
}

TFormMain::~TFormMain() {
    // FormDestroy: the place first, then the file manager (its bindings need the frames).
    controls::SaveFormPlace(this);
    // The print manager goes before the file manager it was built on. The frames are child widgets
    // and are deleted only after this body, so they still exist while the file manager is taken
    // down.
    prnMng_.reset();
    fileMng_.reset();
    errorMng_.reset();
}

// Gives each page an object name, a help number and an empty layout. The constructor places the
// frames through page->layout(), so the layout must not be left out.
QWidget* TFormMain::AddPage(const char* name, const QString& caption, int helpContext) {
    auto* page = new QWidget(tabsMain);
    page->setObjectName(QString::fromLatin1(name));
    page->setProperty(kHelpContext, helpContext);
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    tabsMain->addTab(page, caption);
    return page;
}

void TFormMain::BuildToolbar(QWidget* toolbar) {
    auto* l = new QHBoxLayout(toolbar);
    l->setContentsMargins(4, 2, 4, 2);
    l->setSpacing(2);
    auto button = [&](const char* name, const QString& hint, const QIcon& icon) {
        auto* b = new QToolButton(toolbar);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoRaise(true);
        b->setIcon(icon);
        b->setIconSize(QSize(22, 22));
        b->setToolTip(hint);
        b->setStatusTip(hint);
        // A click leaves the keyboard focus in the edit that had it. btnCalculatorClick depends on
        // this, as it sends its key to the focused widget.
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    auto* btnNew = button("btnNew", QStringLiteral("Ny"), ThemeIcon("document-new", "new"));
    auto* btnLoad =
        button("btnLoad", QStringLiteral("Hent fra fil"), ThemeIcon("document-open", "open"));
    auto* btnSave =
        button("btnSave", QStringLiteral("Lagre til fil"), ThemeIcon("document-save", "save"));
    auto* btnPrint =
        button("btnPrint", QStringLiteral("Utskrift"), ThemeIcon("document-print", "print"));
    auto* btnCalculator = button("btnCalculator", QStringLiteral("Kalkulator"),
                                 ThemeIcon("accessories-calculator", "calculator"));
    auto* btnHelp = button("btnHelp", QStringLiteral("Hjelp"), ThemeIcon("help-browser", "help"));
    auto* btnExit =
        button("btnExit", QStringLiteral("Avslutt Korvant"), ThemeIcon("application-exit", "exit"));
    for (QToolButton* b : {btnNew, btnLoad, btnSave, btnPrint}) l->addWidget(b);
    l->addStretch();
    for (QToolButton* b : {btnCalculator, btnHelp, btnExit}) l->addWidget(b);
    connect(btnNew, &QToolButton::clicked, this, &TFormMain::mnNewClick);
    connect(btnLoad, &QToolButton::clicked, this, &TFormMain::mnLoadClick);
    connect(btnSave, &QToolButton::clicked, this, &TFormMain::mnSaveClick);
    connect(btnPrint, &QToolButton::clicked, this, &TFormMain::mnPrintClick);
    connect(btnCalculator, &QToolButton::clicked, this, &TFormMain::btnCalculatorClick);
    connect(btnHelp, &QToolButton::clicked, this, &TFormMain::mnHelpContextClick);
    connect(btnExit, &QToolButton::clicked, this, &TFormMain::mnExitClick);
}

void TFormMain::BuildMenus() {
    int context = 0;
    // Captures `context` by reference, so each item gets the help number in force when it is
    // added; set `context` before the items of a menu. A null handler gives a disabled item.
    auto item = [&](QMenu* menu, const char* name, const QString& caption, const QKeySequence& key,
                    void (TFormMain::*handler)()) {
        auto* a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        a->setProperty(kHelpContext, context);
        if (handler)
            connect(a, &QAction::triggered, this, handler);
        else
            a->setEnabled(false);  // its service is not part of this build
        addAction(a);              // shortcuts work while the menu bar is closed
        return a;
    };

    context = 11;
    QMenu* fil = mnMain->addMenu(QStringLiteral("&Fil"));
    item(fil, "mnNew", QStringLiteral("&Ny"), QKeySequence(Qt::CTRL | Qt::Key_N),
         &TFormMain::mnNewClick);
    item(fil, "mnLoad", QStringLiteral("&Hent ..."), QKeySequence(Qt::CTRL | Qt::Key_O),
         &TFormMain::mnLoadClick);
    item(fil, "mnSave", QStringLiteral("&Lagre"), QKeySequence(Qt::CTRL | Qt::Key_S),
         &TFormMain::mnSaveClick);
    item(fil, "mnSaveAs", QStringLiteral("Lagre som ..."), {}, &TFormMain::mnSaveAsClick);
    item(fil, "mnRunOldVersion", QStringLiteral("Kjør gammel versjon"), {},
         &TFormMain::mnRunOldVersionClick);
    fil->addSeparator();
    item(fil, "mnPrint", QStringLiteral("&Utskrift"), QKeySequence(Qt::CTRL | Qt::Key_P),
         &TFormMain::mnPrintClick);
    item(fil, "mnPrintSetup", QStringLiteral("&Skriveroppsett ..."), {},
         &TFormMain::mnPrintSetupClick);
    fil->addSeparator();
    item(fil, "mnExit", QStringLiteral("&Avslutt"), QKeySequence(Qt::ALT | Qt::Key_F4),
         &TFormMain::mnExitClick);

    context = 12;
    QMenu* rediger = mnMain->addMenu(QStringLiteral("&Rediger"));
    // Cut, copy and paste are the edit controls' own keys; the items only show them.
    for (auto [name, caption, key] :
         {std::tuple{"mnCut", "Klipp &ut", Qt::Key_X}, std::tuple{"mnCopy", "&Kopier", Qt::Key_C},
          std::tuple{"mnPaste", "&Lim inn", Qt::Key_V}}) {
        auto* a = rediger->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(QKeySequence(Qt::CTRL | key));
        a->setShortcutContext(Qt::WidgetShortcut);  // never steals the key from an edit
        a->setProperty(kHelpContext, context);
    }
    rediger->addSeparator();
    item(rediger, "mnKopierLeasingTilLaan", QStringLiteral("Kopiere fra leasing til lån ..."),
         QKeySequence(Qt::Key_F5), &TFormMain::mnKopierLeasingTilLaanClick);
    item(rediger, "mnKopierLaanTilLeasing", QStringLiteral("Kopiere fra lån til leasing ..."),
         QKeySequence(Qt::Key_F6), &TFormMain::mnKopierLaanTilLeasingClick);

    context = 13;
    QMenu* oppsett = mnMain->addMenu(QStringLiteral("System&oppsett"));
    item(oppsett, "mnSaksbehandler", QStringLiteral("&Saksbehandlere ..."),
         QKeySequence(Qt::CTRL | Qt::Key_A), &TFormMain::mnSaksbehandlerClick);
    item(oppsett, "mnDataPath", QStringLiteral("Standard &katalog for datafiler ..."), {},
         &TFormMain::mnDataPathClick);
    oppsett->addSeparator();
    item(oppsett, "mnUpdate", QStringLiteral("&Oppdatering over internett"), {}, nullptr);

    context = 14;
    QMenu* hjelp = mnMain->addMenu(QStringLiteral("&Hjelp"));
    item(hjelp, "mnHelpContext", QStringLiteral("Hjelp for Korvant"), QKeySequence(Qt::Key_F1),
         &TFormMain::mnHelpContextClick);
    item(hjelp, "mnContent", QStringLiteral("Innhold og stikkordsregister"), {},
         &TFormMain::mnContentClick);
    hjelp->addSeparator();
    item(hjelp, "mnSupport1", QStringLiteral("Brukerstøtte: epost til Tavlo"), {}, nullptr);
    item(hjelp, "mnSupport2", QStringLiteral("Brukerstøtte: epost til Tavlo inkl datafil"), {},
         nullptr);
    // The address is fetched once, while the menus are built, and then stays the same for the life
    // of the window. Without the service it remains empty, which leaves the item disabled and its
    // caption without an address.
    if (services_.HomePage) {
        homePage_ = services_.HomePage();
        // Only a web address reaches the desktop's opener: never a file or a program.
        if (homePage_.isEmpty())
            support::LogLine("Hjemmesiden i innstillingene er ingen http- eller https-adresse");
    }
    QAction* www = item(hjelp, "mnWWW", HomePageCaption(homePage_), {}, &TFormMain::mnWWWClick);
    // Needs both an address and something to open it with; either one missing turns the item off.
    www->setEnabled(!homePage_.isEmpty() && services_.OpenUrl);
    hjelp->addSeparator();
    context = 0;
    item(hjelp, "mnAbout", QStringLiteral("Om Korvant"), {}, &TFormMain::mnAboutClick)
        ->setEnabled(bool(services_.ShowAbout));
}

// Returns null for a name that no action carries, so callers that use the result directly must
// pass a name given in BuildMenus.
QAction* TFormMain::MenuAction(const QString& name) const { return findChild<QAction*>(name); }

void TFormMain::OpenFileArgument(const QString& arg) {
    const fs::path file = fs::path(arg.toStdString());
    const QString fault = CalcFileArgumentError(file);
    // A non-empty text is the reason for refusal. It is logged as well as shown, and the file
    // manager is never called.
    if (!fault.isEmpty()) {
        support::LogFmt("Filargumentet ble ikke åpnet: %s", fault.toUtf8().constData());
        controls::ShowError(QString(), fault);
        return;
    }
    try {
        // Made absolute here, so the path handed over does not depend on the working directory
        // later on. The surrounding try is used instead of Guarded because the failure is to be
        // logged too.
        fileMng_->OpenFile(fs::absolute(file));
    } catch (const std::exception& e) {
        support::LogFmt("Filargumentet ble ikke åpnet: %s", e.what());
        ShowFailure(e);
    }
}

// Moves the window to its stored place, or centres it when that place lies off the screen. The
// test wants a 40 by 20 pixel rectangle at the top left corner wholly inside: on a screen from 0
// to 1920 pixels wide, x = 1880 still passes and 1881 does not.
void TFormMain::RestorePlace() {
    const QPoint designed = pos();
    if (!controls::RestoreFormPlace(this, true, false)) {
        // A failed restore may just mean that nothing was stored yet. The raw text is read again
        // so that only a stored value that could not be used is logged.
        std::string stored;
        if (support::IniReadKey(support::UserSettingsFile(), "FormMain", "xywh", "", stored) &&
            !stored.empty())
            support::LogFmt("FormMain: lagret plass \"%s\" kan ikke leses; vinduet sentreres",
                            stored.c_str());
        return;
    }
    // A place stored on a screen that is gone is not used.
    const QRect screen = controls::UsableScreen(this);
    // Its top left corner (where the title bar is grabbed) must lie on the screen.
    if (!screen.contains(QRect(pos(), QSize(40, 20)))) {
        support::LogFmt("FormMain: lagret plass %d,%d ligger utenfor skjermen; vinduet sentreres",
                        pos().x(), pos().y());
        // Undoes the move before centring, so the window no longer stands at the rejected place.
        move(designed);
        controls::SetFormPosition(this, controls::TFormPosition::poScreenCenter);
        controls::CenterOver(this, nullptr);
    }
}

// Brings the status line and the visible page in line with the calculation. It runs on a change of
// tab and is also called directly after new, load and copy, where the tab stays the same and no
// signal would come.
void TFormMain::PageChanged() {
    // The grids are filled only while their page is shown, never kept up to date elsewhere.
    FrameBeregninger->ClearGrids();
    // Reset goes before the choice below, so the filter set for the new page does not build on
    // what the previous page left behind. The customer page has no branch and keeps the state
    // after Reset.
    errorMng_->Reset();
    QWidget* page = tabsMain->currentWidget();
    if (page == pgLeasing)
        errorMng_->SetHideLeasing(false);
    else if (page == pgLaan)
        errorMng_->SetHideLaan(false);
    else if (page == pgRapporter)
        FrameBeregninger->FillActiveGrid();
    else if (page == pgPrint)
        FramePrint->Refresh();
}

// Fixing the size waits for the first activation, when the constructor and the restored place have
// had their say. The flag lets later activations pass without effect.
void TFormMain::FormActivate() {
    if (Activated) return;
    Activated = true;
    // From now on the window keeps its size.
    setFixedSize(size());
}

int TFormMain::HelpContext() const {
    QWidget* page = tabsMain->currentWidget();
    // The calculations page hands the question on to its current sub-page. A page without the
    // property gives 0, since an empty QVariant converts to 0.
    if (page == pgRapporter) page = FrameBeregninger->tabsBeregninger()->currentWidget();
    return page ? page->property(kHelpContext).toInt() : 0;
}

void TFormMain::closeEvent(QCloseEvent* event) {
    // Starts as false, so an exception from QuerySave, which Guarded turns into a message, keeps
    // the window open instead of closing over unsaved data.
    bool allowed = false;
    Guarded([&] { allowed = fileMng_->QuerySave(); });
    if (allowed)
        event->accept();
    else
        event->ignore();
}

void TFormMain::showEvent(QShowEvent* event) {
    TBrixForm::showEvent(event);
    // A show event can come more than once, for instance after hiding; the flag keeps the log to
    // one line.
    if (!shownOnce_) {
        shownOnce_ = true;
        support::LogLine("FormMain vist");
    }
}

void TFormMain::keyPressEvent(QKeyEvent* event) {
    // Escape closes dialogs, not the main window.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    TBrixForm::keyPressEvent(event);
}

// QDialog::reject would merely hide the window. Through close() the request reaches closeEvent and
// its question about saving.
void TFormMain::reject() { close(); }

bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
    // Ctrl+A opens the case handlers also from an edit of this window: the edits would take it
    // as "select all", and on the input pages an edit nearly always has the focus. Left
    // unaccepted, the override lets the menu's shortcut run.
    if (event->type() == QEvent::ShortcutOverride) {
        // Gives null for watched objects that are not widgets, and the condition below then fails.
        // isAncestorOf does not look across window borders, so edits in separate dialogs keep
        // Ctrl+A for selecting all.
        auto* widget = qobject_cast<QWidget*>(watched);
        const auto* key = static_cast<QKeyEvent*>(event);
        if (widget && isAncestorOf(widget) &&
            key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_A))
            return true;
    }
    return TBrixForm::eventFilter(watched, event);
}

void TFormMain::mnNewClick() {
    Guarded([&] {
        // The pages are refreshed only when NewFile reports true; otherwise what is shown stays as
        // it was. Loading works the same way.
        if (fileMng_->NewFile()) PageChanged();
    });
}

void TFormMain::mnLoadClick() {
    Guarded([&] {
        if (fileMng_->LoadFile()) PageChanged();
    });
}

void TFormMain::mnSaveClick() {
    Guarded([&] { fileMng_->SaveFile(); });
}

void TFormMain::mnSaveAsClick() {
    Guarded([&] { fileMng_->SaveFileAs(); });
}

fs::path TFormMain::OldVersionProgram() { return support::ProgramFolder() / "leasing-old"; }

void TFormMain::mnRunOldVersionClick() {
    // The path is passed as the program with an empty argument list and is not split at spaces, so
    // a folder name with spaces works. A StartProgram service, when given, takes the place of
    // QProcess.
    const QString program = PathText(OldVersionProgram());
    const bool started = services_.StartProgram ? services_.StartProgram(program)
                                                : QProcess::startDetached(program, {});
    if (!started)
        controls::ShowError(QString(), QStringLiteral("Kunne ikke starte %1").arg(program));
}

// Works in two steps: from another page the command only opens the printouts page, where the user
// can pick a printout. Given again there, it acts like that page's own print button.
void TFormMain::mnPrintClick() {
    if (tabsMain->currentWidget() != pgPrint) {
        tabsMain->setCurrentWidget(pgPrint);
        return;
    }
    FramePrint->btPrintClick();
}

void TFormMain::mnPrintSetupClick() {
    Guarded([&] { reportqt::ExecutePrinterSetup(reportqt::TPrinterSetup::Instance(), this); });
}

// Goes through closeEvent, so leaving by menu or toolbar asks about saving just like the window's
// close button.
void TFormMain::mnExitClick() { close(); }

void TFormMain::mnKopierLeasingTilLaanClick() {
    Guarded([&] {
        fileMng_->CopyLeasingToLaan();
        // CopyLeasingToLaan returns nothing that is tested here, so the page is refreshed each
        // time. If it throws, this line is skipped and Guarded shows the reason.
        PageChanged();
    });
}

void TFormMain::mnKopierLaanTilLeasingClick() {
    Guarded([&] {
        fileMng_->CopyLaanToLeasing();
        PageChanged();
    });
}

void TFormMain::mnSaksbehandlerClick() {
    Guarded([&] { persist::ShowCaseHandlerList(this); });
}

void TFormMain::mnDataPathClick() {
    // The window can run without a settings section; the command then does nothing.
    if (!settings_) return;
    Guarded([&] {
        // The folder in use, also before a file dialog has asked for it.
        fileMng_->DataDir();
        TFormDataDir::Execute(*settings_, this);
    });
}

void TFormMain::mnHelpContextClick() {
    // The help number is taken at the moment of the call, so F1 follows the page in view. The
    // contents item passes 0 instead.
    if (services_.ShowHelp) services_.ShowHelp(HelpContext());
}

void TFormMain::mnContentClick() {
    if (services_.ShowHelp) services_.ShowHelp(0);
}

void TFormMain::mnWWWClick() {
    // Repeats the conditions that enable the menu item, as the handler would otherwise call an
    // empty std::function, which throws.
    if (homePage_.isEmpty() || !services_.OpenUrl) return;
    if (!services_.OpenUrl(homePage_))
        controls::ShowError(
            QString(),
            QStringLiteral("Kunne ikke åpne %1 i nettleseren.").arg(homePage_.toDisplayString()));
}

void TFormMain::mnAboutClick() {
    if (services_.ShowAbout) services_.ShowAbout(this);
}

void TFormMain::btnCalculatorClick() {
    // A service, when given, receives the focused widget, which may be null, and replaces the key
    // press below entirely.
    if (services_.CalculatorButton) {
        services_.CalculatorButton(QApplication::focusWidget());
        return;
    }
    // The edit controls open the calculator on Ctrl + the keypad's "+".
    QWidget* target = QApplication::focusWidget();
    if (!target) return;
    // Imitates the key combination instead of opening a calculator, so the focused edit decides
    // what happens and a widget that does not know the key ignores it. sendEvent returns only
    // after delivery, so the event can live on the stack.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier,
                    QStringLiteral("+"));
    QApplication::sendEvent(target, &press);
}

// Returns an empty text for an acceptable file, otherwise the reason to show. The tests run from
// existence through file type and suffix to content, and the content is read only for a regular
// file, so a folder or a pipe is never opened. Symbolic links are followed, and the suffix may be
// in either case: both "a.ls" and "A.LS" pass.
QString CalcFileArgumentError(const fs::path& file) {
    const QString name = PathText(file);
    std::error_code ec;
    const fs::file_status st = fs::status(file, ec);
    if (!fs::exists(st)) return QStringLiteral("Finner ikke filen %1").arg(name);
    if (fs::is_directory(st))
        return QStringLiteral("%1 er en mappe, ikke en beregningsfil").arg(name);
    if (!fs::is_regular_file(st)) return QStringLiteral("%1 er ikke en vanlig fil").arg(name);
    if (QString::fromStdString(file.extension().string())
            .compare(QStringLiteral(".ls"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("%1 er ikke en beregningsfil (.ls)").arg(name);
    // A calculation file is INI text.
    if (!persist::LooksLikeText(file))
        return QStringLiteral("%1 er ikke en beregningsfil").arg(name);
    return {};
}

// Writes the program's folder as a value named after the program file, for the current user and
// for the local machine. Each root is tried on its own, so a refusal for one, such as missing
// rights to the machine's part, does not stop the other. The result is true only when both were
// opened and written without an exception.
bool RegisterProgram() {
    bool ok = true;
    const fs::path folder = support::ProgramFolder();
    const std::string name = support::SystemInputs().ProgramFile().filename().string();
    for (platform::TRegRoot root :
         {platform::TRegRoot::CurrentUser, platform::TRegRoot::LocalMachine}) {
        try {
            platform::TRegistry reg(root);
            if (reg.OpenKey("\\Software\\Tavlo\\Applications", true))
                reg.WriteString(name, folder.string());
            else
                ok = false;
        } catch (const std::exception& e) {
            support::LogFmt("Registrering av programmet feilet: %s", e.what());
            ok = false;
        }
    }
    return ok;
}

bool LoadQtTranslation() {
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Tried in this order, Bokmål first and Nynorsk last; the first one that loads is installed
    // and the rest are left alone.
    for (const char* name : {"qtbase_nb", "qtbase_no", "qtbase_nn"}) {
        auto translator = std::make_unique<QTranslator>(qApp);
        if (translator->load(QString::fromLatin1(name), dir)) {
            // An installed translator must stay alive, so the unique_ptr lets go and qApp, its
            // parent, deletes it at the end. One that did not load is still owned and goes with
            // the loop pass.
            QCoreApplication::installTranslator(translator.release());
            return true;
        }
    }
    support::LogFmt("Fant ingen norsk oversettelse av Qt i %s", dir.toUtf8().constData());
    return false;
}

}  // namespace korvant::ui
