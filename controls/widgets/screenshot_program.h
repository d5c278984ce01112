// The frame of a screenshot program (korvant_screenshots): the application set up with the
// real fonts, the output folder from the command line, pending events settled and PNGs
// written with their paths printed. scripts/screenshots runs every such program under Xvfb.
//
//     int main(int argc, char** argv) {
//         return korvant::controls::RunScreenshots(argc, argv, [](const QDir& dir) {
//             TMyForm form;
//             form.show();
//             korvant::controls::SettleEvents();
//             return korvant::controls::SavePng(form.grab(), dir, "my-form.png");
//         });
//     }
#pragma once

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <cstdio>
#include <functional>

#include "controls/widgets/app_setup.h"

namespace korvant::controls {

inline void SettleEvents(int rounds = 5) {
    for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents();
}

// Writes the PNG and prints its path; false (with a message) when it cannot be written.
inline bool SavePng(const QPixmap& pixmap, const QDir& dir, const char* name) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    if (!pixmap.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Makes the application, reads the folder and runs `shoot`; the exit code of the program.
inline int RunScreenshots(int argc, char** argv, const std::function<bool(const QDir&)>& shoot) {
    QApplication app(argc, argv);
    SetupApplication(app);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    return shoot(QDir(QString::fromLocal8Bit(argv[1]))) ? 0 : 1;
}

}  // namespace korvant::controls
