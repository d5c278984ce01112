/*
 * Prepares what the main window needs at start: file names from the command line, the settings
 * section and a set of callbacks. Damaged or unusable settings do not stop the program; they are
 * logged and reported as null, which callers must handle.
 */
#include "app/program_start.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "app/persist/file_util.h"

#include "calculator/calculator.h"
#include "online/form_about.h"
#include "online/help.h"
#include "online/maker.h"
#include "platform/qt/qt_text.h"
#include "support/folders.h"
#include "support/log.h"

namespace korvant::app {

namespace fs = std::filesystem;

QStringList FileArguments(const std::vector<std::string>& commandLine) {
    QStringList files;
    for (const std::string& arg : commandLine) {
        // The rfind from position 0 tests for a prefix: "/path=/tmp" is dropped, while
        // "/pathology.ls" is kept as a file.
        if (support::IsCommandLineSwitch(arg, "LOGG") || arg.rfind("/path=", 0) == 0) continue;
        files << QString::fromStdString(arg);
    }
    return files;
}

std::unique_ptr<persist::TIniSectionDb> OpenSettings() {
    const fs::path file = support::ProgramSettingsFile();
    // Not text: written back, what the file still holds would be lost. It is left alone.
    if (!persist::LooksLikeText(file)) {
        support::LogFmt(
            "Innstillingsfilen %s er skadet (ikke tekst); standardverdier brukes, "
            "filen endres ikke",
            file.c_str());
        return nullptr;
    }
    std::unique_ptr<persist::TIniSectionDb> settings;
    try {
        settings = std::make_unique<persist::TIniSectionDb>(file, "Config");
    } catch (const std::exception& e) {
        support::LogFmt("Innstillingsfilen %s kan ikke brukes (%s); standardverdier brukes",
                        file.c_str(), e.what());
        return nullptr;
    }
    const std::string dataDir = settings->ReadValue("Datadir");
    std::error_code ec;
    // A missing data directory is only logged, and the settings are still returned. The value is
    // cp1252 and is converted before the file system sees it; a failing lookup counts as missing
    // instead of throwing.
    if (!dataDir.empty() && !fs::is_directory(platform::FromCp1252(dataDir).toStdString(), ec))
        support::LogFmt("Datakatalogen %s finnes ikke; %s brukes", dataDir.c_str(),
                        support::LocalDataDir().c_str());
    return settings;
}

// The lambdas capture nothing, so the services do not depend on anything local to this function.
ui::TFormMainServices ProgramServices() {
    ui::TFormMainServices services;
    services.ShowHelp = [](int context) { online::ShowContextHelp(context); };
    services.ShowAbout = [](QWidget* parent) { online::ShowAbout(parent); };
    // The maker's details are read at each call, not at program start.
    services.HomePage = [] { return online::WebUrl(online::ReadMakerInfo()); };
    services.OpenUrl = [](const QUrl& url) { return online::OpenExternal(url); };
    services.CalculatorButton = calculator::CalculatorButtonClick;
    return services;
}

}  // namespace korvant::app
