// Korvant: the start order before the main window exists, then the window itself.
#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

#include <exception>
#include <filesystem>
#include <memory>

#include "app/calc/calc_manager.h"
#include "app/persist/case_handlers.h"
#include "app/persist/file_type.h"
#include "app/persist/ini_db.h"
#include "app/ui/form_data_dir.h"
#include "app/ui/form_main.h"
#include "calculator/calculator.h"
#include "controls/widgets/app_setup.h"
#include "controls/widgets/form_base.h"
#include "support/folders.h"
#include "support/log.h"
#include "support/system.h"

namespace fs = std::filesystem;
using namespace korvant;

namespace {

// The file argument: the first argument that is none of the program's switches.
QStringList FileArguments() {
    QStringList files;
    for (const std::string& arg : support::SystemInputs().CommandLine()) {
        if (arg == "LOGG" || arg.rfind("/path=", 0) == 0) continue;
        files << QString::fromStdString(arg);
    }
    return files;
}

// The settings section "Config"; a settings file that cannot be read or written leaves the
// program on its defaults.
std::unique_ptr<persist::TIniSectionDb> OpenSettings() {
    try {
        return std::make_unique<persist::TIniSectionDb>(support::ProgramSettingsFile(), "Config");
    } catch (const std::exception& e) {
        support::LogFmt("Innstillingene i %s kunne ikke leses (%s); standardverdier brukes",
                        support::ProgramSettingsFile().c_str(), e.what());
        return nullptr;
    }
}

void ShowHelpPages(int context) {
    const fs::path index = support::ProgramFolder() / "helpfiles" / "index.html";
    std::error_code ec;
    if (!fs::exists(index, ec)) return;  // no help installed: nothing to show
    support::LogFmt("Hjelp, kontekst %d", context);
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(index.string())));
}

}  // namespace

int main(int argc, char** argv) {
    support::SetCommandLine(argc, argv);
    QApplication app(argc, argv);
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
    std::unique_ptr<persist::TIniSectionDb> settings = OpenSettings();
    try {
        persist::SelectUserCaseHandler(persist::OpenCaseHandlers(support::DataDir()));
    } catch (const std::exception& e) {
        support::LogFmt("Saksbehandlerregisteret kunne ikke åpnes: %s", e.what());
    }

    int result = 0;
    {
        ui::TFormMainServices services;
        services.ShowHelp = ShowHelpPages;
        services.CalculatorButton = calculator::CalculatorButtonClick;
        auto form = std::make_unique<ui::TFormMain>(manager, settings.get(), FileArguments(),
                                                    std::move(services));
        controls::SetMainForm(form.get());
        controls::FitFormOnScreen(form.get());
        QApplication::setApplicationDisplayName(QStringLiteral("Korvant"));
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
