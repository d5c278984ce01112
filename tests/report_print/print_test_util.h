// Helpers of the printing tests: a scratch folder, documents of n pages, and pdfinfo/pdftotext.
#pragma once

#include <QApplication>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "report/layout/document_parser.h"
#include "report/qt/print/print_options.h"
#include "report/rtf_stream.h"

namespace printtest {

// The application of the tests (offscreen), made once and kept to the end.
inline void EnsureApp() {
    static int argc = 1;
    static char name[] = "report_print_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
}

// A document of `pages` pages, each with "Side <n>" on it, A4.
inline std::string PagesRtf(int pages, const std::string& extra = {}) {
    std::string rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}"
        "\\paperw11906\\paperh16838\\margl1417\\margr1417\\margt1417\\margb1417 " +
        extra;
    for (int i = 1; i <= pages; ++i) {
        if (i > 1) rtf += "\\page ";
        rtf += "\\pard\\f0\\fs24 Side " + std::to_string(i) + "\\par ";
    }
    return rtf + "}";
}

// The options of a letter whose first page comes from paper source 2 and the following pages
// from source 3.
inline korvant::reportqt::TPrintOptions TwoTrayLetter() {
    korvant::reportqt::TPrintOptions o;
    o.SetMaxPageNumber(2);
    o.Page(1).SourceSet = true;
    o.Page(1).Source = 2;
    o.Page(2).SourceSet = true;
    o.Page(2).Source = 3;
    return o;
}

inline std::unique_ptr<korvant::layout::TBuildDocument> Doc(const std::string& rtf) {
    korvant::report::TRtfStringStream s(rtf);
    return korvant::layout::ReadRtfDocument(s);
}

// The output of a poppler tool, empty when it cannot run.
inline QString Tool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline int PdfPages(const QString& file) {
    const QString info = Tool(QStringLiteral("pdfinfo"), {file});
    for (const QString& line : info.split('\n'))
        if (line.startsWith(QLatin1String("Pages:"))) return line.mid(6).trimmed().toInt();
    return -1;
}

inline QString PdfText(const QString& file) {
    return Tool(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), file, QStringLiteral("-")});
}

}  // namespace printtest
