#include "app/program_start.h"

#include <exception>

#include "calculator/calculator.h"
#include "online/form_about.h"
#include "online/help.h"
#include "online/maker.h"
#include "support/folders.h"
#include "support/log.h"

namespace korvant::app {

QStringList FileArguments(const std::vector<std::string>& commandLine) {
    QStringList files;
    for (const std::string& arg : commandLine) {
        if (arg == "LOGG" || arg.rfind("/path=", 0) == 0) continue;
        files << QString::fromStdString(arg);
    }
    return files;
}

std::unique_ptr<persist::TIniSectionDb> OpenSettings() {
    try {
        return std::make_unique<persist::TIniSectionDb>(support::ProgramSettingsFile(), "Config");
    } catch (const std::exception& e) {
        support::LogFmt("Innstillingene i %s kunne ikke leses (%s); standardverdier brukes",
                        support::ProgramSettingsFile().c_str(), e.what());
        return nullptr;
    }
}

ui::TFormMainServices ProgramServices() {
    ui::TFormMainServices services;
    services.ShowHelp = [](int context) { online::ShowContextHelp(context); };
    services.ShowAbout = [](QWidget* parent) { online::ShowAbout(parent); };
    services.HomePage = [] { return online::WebUrl(online::ReadMakerInfo()); };
    services.OpenUrl = [](const QUrl& url) { return online::OpenExternal(url); };
    services.CalculatorButton = calculator::CalculatorButtonClick;
    return services;
}

}  // namespace korvant::app
