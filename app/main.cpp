// Korvant: the start order before the main window exists, then the window itself.
#include <QApplication>

#include <exception>
#include <memory>

#include "app/calc/calc_manager.h"
#include "app/persist/case_handlers.h"
#include "app/persist/file_type.h"
#include "app/persist/ini_db.h"
#include "app/program_start.h"
#include "app/ui/form_data_dir.h"
#include "app/ui/form_main.h"
#include "calculator/calculator.h"
#include "controls/widgets/app_setup.h"
#include "controls/widgets/form_base.h"
#include "online/help.h"
#include "support/folders.h"
#include "support/log.h"
#include "support/system.h"

using namespace korvant;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // After Qt has taken its own options out ("-platform xcb" is no file to open).
    support::SetCommandLine(argc, argv);
    controls::SetupApplication(app);
    ui::LoadQtTranslation();
    app.setWindowIcon(QIcon::fromTheme(QStringLiteral("korvant"),
                                       QIcon(QStringLiteral(":/korvant/icons/korvant.svg"))));

    // Folders first, with the clean-up of a wrong installation.
    support::InitializeFolders(true);
    support::LogLine("Korvant starter");

    calc::TCalcManager manager;
    calculator::InstallCalculator();

    persist::RegisterFileType();
    std::unique_ptr<persist::TIniSectionDb> settings = app::OpenSettings();
    try {
        persist::SelectUserCaseHandler(persist::OpenCaseHandlers(support::DataDir()));
    } catch (const std::exception& e) {
        support::LogFmt("Saksbehandlerregisteret kunne ikke åpnes: %s", e.what());
    }

    // The help pages beside the program; without them help shows nothing.
    online::InstallProgramHelp();

    int result = 0;
    {
        auto form = std::make_unique<ui::TFormMain>(
            manager, settings.get(), app::FileArguments(support::SystemInputs().CommandLine()),
            app::ProgramServices());
        controls::SetMainForm(form.get());
        controls::FitFormOnScreen(form.get());
        // The program's name for the desktop. Not as the display name: Qt would add
        // " — Korvant" to every caption, also to those that name the program already.
        QGuiApplication::setDesktopFileName(QStringLiteral("korvant"));
        form->show();
        result = app.exec();
        controls::SetMainForm(nullptr);
    }
    persist::CloseCaseHandlers();
    settings.reset();  // the settings file is written here
    ui::RemoveEmptyCreatedFolders();
    support::LogLine("Korvant avsluttet");
    return result;
}
