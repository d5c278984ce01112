/*
 * Sets the application-wide font and routes support messages to the user. The installed hook picks
 * its output anew for each message: stderr while no QApplication exists, otherwise a message box
 * with an icon matching the message kind.
 */
#include "controls/widgets/app_setup.h"

#include <QApplication>
#include <QFont>
#include <cstdio>

#include "controls/widgets/dialogs.h"
#include "support/message.h"

namespace korvant::controls {

void SetApplicationFont(QApplication& app) {
    QFont font(QStringLiteral("Liberation Sans"));
    // If the family is not installed, the hint steers Qt's substitution towards another sans-serif
    // face.
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    app.setFont(font);
}

void InstallMessageHook() {
    support::SetMessageHook([](support::TMessageKind kind, std::string_view caption,
                               std::string_view text) {
        // The cast also gives null for a plain QCoreApplication, so a console program prints too.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            // Before the application or after it has gone: no window can show it.
            std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                         static_cast<int>(text.size()), text.data());
            return;
        }
        // Any kind other than Warning or Error keeps this icon.
        QMessageBox::Icon icon = QMessageBox::Information;
        if (kind == support::TMessageKind::Warning) icon = QMessageBox::Warning;
        if (kind == support::TMessageKind::Error) icon = QMessageBox::Critical;
        // The views need not end in a zero byte, so their lengths go along.
        ShowMessageBox(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())),
                       QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                       QMessageBox::Ok, icon);
    });
}

void SetupApplication(QApplication& app) {
    SetApplicationFont(app);
    InstallMessageHook();
}

}  // namespace korvant::controls
