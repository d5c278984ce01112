// What the program sets up around its main window: the file argument among the switches, the
// settings section "Config" and the services the window calls (help, about box, home page,
// calculator).
#pragma once

#include <QStringList>

#include <memory>
#include <string>
#include <vector>

#include "app/persist/ini_db.h"
#include "app/ui/form_main.h"

namespace korvant::app {

// The arguments that are none of the program's switches: the log switch and "/path=".
QStringList FileArguments(const std::vector<std::string>& commandLine);

// The settings section "Config" of the program settings file, or null when the file cannot be
// read: the program then runs on its defaults and says so in the log.
std::unique_ptr<persist::TIniSectionDb> OpenSettings();

// The services of the main window in the program: the help window, the about box, the maker's
// home page (only an http or https address) and the calculator.
ui::TFormMainServices ProgramServices();

}  // namespace korvant::app
