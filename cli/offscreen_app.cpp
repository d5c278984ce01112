#include "cli/offscreen_app.h"

#include <QApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "platform/cp1252.h"
#include "support/log.h"

namespace korvant::cli {

namespace {

// Qt's own notices (a missing runtime folder and the like) are no message for the user: they
// go to the program log.
void QtMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtFatalMsg) {
        std::cerr << "korvant-cli: " << text.toStdString() << "\n";
        std::abort();
    }
    support::LogLine("Qt: " + platform::utf8ToCp1252(text.toStdString()));
}

template <class TApp>
void EnsureApplication() {
    if (QCoreApplication::instance()) return;
    qInstallMessageHandler(QtMessage);
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") &&
        !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "korvant-cli";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<TApp> app = std::make_unique<TApp>(argc, argv);
}

}  // namespace

void EnsureGuiApplication() { EnsureApplication<QGuiApplication>(); }

void EnsureWidgetApplication() { EnsureApplication<QApplication>(); }

}  // namespace korvant::cli
