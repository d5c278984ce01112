// The first pages of the seven printouts, made by korvant-cli print from the business
// customer's (1-3) and the private customer's (4-7) calculation of tests/data/calc, with a case
// handler of the office, and drawn at 60 dpi by pdftoppm.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/print_command.h"
#include "controls/widgets/screenshot_program.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    return korvant::controls::RunScreenshots(argc, argv, [](const QDir& out) {
        QTemporaryDir scratch;
        if (!scratch.isValid()) return false;
        const fs::path dir = scratch.path().toStdString();
        const fs::path source = KORVANT_SOURCE_DIR;
        fs::create_directories(dir / "data");
        fs::create_directories(dir / "cfg" / "Tavlo" / "Korvant");
        for (const auto& e : fs::directory_iterator(source / "templates"))
            fs::copy_file(e.path(), dir / "data" / e.path().filename());
        std::ofstream(dir / "data" / "Kontor.idb", std::ios::binary)
            << "[Saksbeh]\r\nNextID=2\r\nRecordCount=1\r\nRecordID0=1\r\n\r\n[Saksbeh#1]\r\n"
               "Navn=Siri Solberg\r\nFirma=Nordisk Finans AS\r\nOrgnr=911222333\r\n"
               "Adr1=Kongens gate 10\r\nPostNr=0153\r\nPostSted=Oslo\r\nTlf=22001100\r\n"
               "Epost=siri.solberg@nordiskfinans.example.no\r\n";
        std::ofstream(dir / "cfg" / "Tavlo" / "Korvant" / "Korvant.ini", std::ios::binary)
            << "[User]\r\nSaksbehID=1\r\n";
        setenv("XDG_CONFIG_HOME", (dir / "cfg").c_str(), 1);
        const char* names[] = {"rapport-leasing", "rapport-laan", "leasing-vs-laan",
                               "tilbud-leasing",  "tilbud-laan",  "skjema-leasing",
                               "skjema-laan"};
        bool ok = true;
        for (int choice = 1; choice <= 7; ++choice) {
            const fs::path calc =
                source / "tests/data/calc" / (choice <= 3 ? "bedrift.ls" : "privat.ls");
            const fs::path pdf = dir / (std::to_string(choice) + ".pdf");
            std::ostringstream said, err;
            if (korvant::cli::PrintCommand(
                    {"print", calc.string(), "--choice", std::to_string(choice), "--datadir",
                     (dir / "data").string(), "-o", pdf.string()},
                    said, err) != 0) {
                std::fprintf(stderr, "%s", err.str().c_str());
                ok = false;
                continue;
            }
            const QString png = out.filePath(QStringLiteral("print-%1-%2")
                                                 .arg(choice)
                                                 .arg(QString::fromLatin1(names[choice - 1])));
            const int rc =
                QProcess::execute(QStringLiteral("pdftoppm"),
                                  {"-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile",
                                   QString::fromStdString(pdf.string()), png});
            if (rc != 0) {
                std::fprintf(stderr, "pdftoppm failed for %s\n", pdf.c_str());
                ok = false;
                continue;
            }
            std::printf("%s.png\n", qPrintable(png));
        }
        return ok;
    });
}
