// The program's main window: the five pages, the tool bar, the menus and the footer with the
// status line. It makes the file manager, opens the file named on the command line, keeps the
// status line in step with the page and asks to save before it closes.
#pragma once

#include <QAction>
#include <QStringList>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>

#include <functional>
#include <memory>

#include "app/calc/calc_manager.h"
#include "app/calc/error_mng.h"
#include "app/persist/file_mng.h"
#include "app/persist/ini_db.h"
#include "app/ui/frame_status.h"
#include "controls/widgets/form_base.h"

class QMenuBar;
class QWidget;

namespace korvant::print {
class TPrnMng;
}

namespace korvant::ui {

class TFrameBeregninger;
class TFrameKunde;
class TFramePrint;

// What the window runs outside itself; each may be left empty. Tests answer them.
struct TFormMainServices {
    // Shows help: a context above 0, or the contents for 0.
    std::function<void(int context)> ShowHelp;
    // The about box, modal over the window.
    std::function<void(QWidget* parent)> ShowAbout;
    // Starts a program detached; false when it could not be started.
    std::function<bool(const QString& program)> StartProgram;
    // The maker's home page: an http or https address, empty when the settings name none.
    std::function<QUrl()> HomePage;
    // Opens an address in the web browser; false when it could not be opened.
    std::function<bool(const QUrl& url)> OpenUrl;
    // The calculator button, given the focused control (the calculator's own rule).
    std::function<void(QWidget* focused)> CalculatorButton;
};

class TFormMain : public controls::TBrixForm {
    Q_OBJECT
public:
    // `settings` is the program's settings section "Config"; `args` the program's arguments
    // after its name (the first one is the calculation file to open).
    TFormMain(calc::TCalcManager& manager, persist::TIniSectionDb* settings,
              const QStringList& args, TFormMainServices services = {}, QWidget* parent = nullptr);
    ~TFormMain() override;

    bool Activated = false;
    TFrameKunde* FrameKunde = nullptr;
    QWidget* FrameLeasing = nullptr;
    QWidget* FrameLaan = nullptr;
    TFrameBeregninger* FrameBeregninger = nullptr;
    TFramePrint* FramePrint = nullptr;
    TFrameStatus* FrameStatus = nullptr;

    QTabWidget* tabsMain = nullptr;
    QWidget* pgKunde = nullptr;
    QWidget* pgLeasing = nullptr;
    QWidget* pgLaan = nullptr;
    QWidget* pgRapporter = nullptr;
    QWidget* pgPrint = nullptr;
    QWidget* pnToolbar = nullptr;
    QWidget* pnFooter = nullptr;
    QMenuBar* mnMain = nullptr;

    persist::TFileMng& FileMng() { return *fileMng_; }
    calc::TErrorMng& ErrorMng() { return *errorMng_; }
    // The menu command of that object name ("mnSave"), or null.
    QAction* MenuAction(const QString& name) const;

    void PageChanged();
    void FormActivate();
    // The help context F1 shows now: the active page's, on the calculations page its active
    // sub-page's (0 when it has none).
    int HelpContext() const;

    // Menu commands.
    void mnNewClick();
    void mnLoadClick();
    void mnSaveClick();
    void mnSaveAsClick();
    void mnRunOldVersionClick();
    void mnPrintClick();
    void mnPrintSetupClick();
    void mnExitClick();
    void mnKopierLeasingTilLaanClick();
    void mnKopierLaanTilLeasingClick();
    void mnSaksbehandlerClick();
    void mnDataPathClick();
    void mnHelpContextClick();
    void mnContentClick();
    void mnWWWClick();
    void mnAboutClick();
    void btnCalculatorClick();

    // The old program beside this one: "leasing-old" in the program folder.
    static std::filesystem::path OldVersionProgram();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenus();
    void BuildToolbar(QWidget* toolbar);
    QWidget* AddPage(const char* name, const QString& caption, int helpContext);
    void OpenFileArgument(const QString& arg);
    void RestorePlace();
    // Runs a file command, showing its failure in the error box.
    template <class F>
    void Guarded(F&& command);

    bool shownOnce_ = false;
    calc::TCalcManager& manager_;
    persist::TIniSectionDb* settings_;
    TFormMainServices services_;
    QUrl homePage_;
    std::unique_ptr<TMemoSink> errorSink_;
    std::unique_ptr<calc::TErrorMng> errorMng_;
    std::unique_ptr<persist::TFileMng> fileMng_;
    std::unique_ptr<print::TPrnMng> prnMng_;
};

// Why a file named on the command line cannot be opened as a calculation file (missing, a
// folder, not a regular file, not ".ls", binary), or empty when it can be.
QString CalcFileArgumentError(const std::filesystem::path& file);

// "Software\Tavlo\Applications" under HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE: a value named
// after the program file holding the program folder. Failures are ignored (false).
bool RegisterProgram();

// Qt's own texts (dialog buttons) in Norwegian: qtbase_nb, else the other Norwegian written
// form. False when neither is installed.
bool LoadQtTranslation();

}  // namespace korvant::ui
