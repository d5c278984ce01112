// The paper sources (trays) a printer offers, as the print system (CUPS) lists them: Qt tells
// none of them on Linux, and sets none on a CUPS print job.
#pragma once

#include <QStringList>
#include <string>
#include <vector>

class QPrinter;

namespace korvant::reportqt {

// One paper source: the print system's keyword ("tray-1") and its name as the printer's driver
// gives it ("Skuff 1"), both UTF-8.
struct TPaperSource {
    std::string Id;
    std::string Name;
};

// A readable Norwegian name of a print system keyword ("tray-2" is "Skuff 2"); the keyword
// itself when it is not a known one.
std::string PaperSourceName(const std::string& id);

// The paper sources of a printer; empty when it lists none, is unknown or the print system does
// not answer. The source number n of the print options (TPageOptions::Source) is the n-th of
// this list; 0 leaves the choice to the printer.
std::vector<TPaperSource> PaperSourcesOf(const std::string& printer);

// The source of number `source` in `sources`; empty (the printer's own choice) for 0 or a
// number the printer does not offer.
std::string PaperSourceId(const std::vector<TPaperSource>& sources, int source);

// Gives the next print job of `printer` its paper source (empty: the printer's own choice).
// The job options reach CUPS through Qt's CUPS print engine; QPrinter has no setter of its own.
void SetJobPaperSource(QPrinter& printer, const std::string& id);
// The job options set so far (for the log and the tests).
QStringList JobOptions(QPrinter& printer);

}  // namespace korvant::reportqt
