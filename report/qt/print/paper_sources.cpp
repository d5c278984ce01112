/*
 * Asks CUPS which paper sources a printer has, gives each a readable name, and puts the chosen one
 * among the job's options. A choice travels as a number counted from 1, is turned into the CUPS
 * keyword, and is then stored in the print engine's option list. Reading and writing that list use
 * the same engine property, so options set by others are kept.
 */
#include "report/qt/print/paper_sources.h"

#include <cups/cups.h>

#include <QPrintEngine>
#include <QPrinter>
#include <memory>
#include <string_view>
#include <utility>

namespace korvant::reportqt {

namespace {

// The key under which Qt's CUPS print engine takes the job's CUPS options, name and value
// one after the other (PPK_CupsOptions of Qt's own print dialog).
constexpr auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

// cupsGetNamedDest returns a single destination, hence the count of 1.
struct TDestFree {
    void operator()(cups_dest_t* d) const { cupsFreeDests(1, d); }
};
struct TInfoFree {
    void operator()(cups_dinfo_t* i) const { cupsFreeDestInfo(i); }
};

}  // namespace

std::string PaperSourceName(const std::string& id) {
    static const std::pair<const char*, const char*> names[] = {
        {"auto", "Automatisk"},
        {"main", "Hovedskuff"},
        {"manual", "Manuell"},
        {"by-pass-tray", "Multiskuff"},
        {"top", "Øvre skuff"},
        {"middle", "Midtre skuff"},
        {"bottom", "Nedre skuff"},
        {"envelope", "Konvolutt"},
        {"large-capacity", "Stor kapasitet"},
        {"alternate", "Alternativ skuff"},
        {"side", "Sideskuff"},
        {"rear", "Bakre skuff"},
        {"disc", "Plate"},
        {"roll-1", "Rull 1"},
        {"roll-2", "Rull 2"},
    };
    for (const auto& [key, name] : names)
        if (id == key) return name;
    // Needs something after the prefix: "tray-3" gives "Skuff 3", while a bare "tray-" is returned
    // unchanged.
    if (id.rfind("tray-", 0) == 0 && id.size() > 5) return "Skuff " + id.substr(5);
    return id;
}

std::vector<TPaperSource> PaperSourcesOf(const std::string& printer) {
    std::vector<TPaperSource> out;
    if (printer.empty()) return out;
    // A printer instance ("name/instance") has the trays of its printer.
    const std::string name = printer.substr(0, printer.find('/'));
    std::unique_ptr<cups_dest_t, TDestFree> dest(
        cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr));
    if (!dest) return out;
    // Declared after the destination, so it is released before it.
    std::unique_ptr<cups_dinfo_t, TInfoFree> info(cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest.get()));
    if (!info) return out;
    // The attribute belongs to the destination info: it is not freed here and is read only while
    // the info lives.
    ipp_attribute_t* sources =
        cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest.get(), info.get(), CUPS_MEDIA_SOURCE);
    for (int i = 0; sources && i < ippGetCount(sources); ++i) {
        const char* id = ippGetString(sources, i, nullptr);
        // A skipped value takes no number, since a source's number is its place in the returned
        // list.
        if (!id || !*id) continue;
        const char* label =
            cupsLocalizeDestValue(CUPS_HTTP_DEFAULT, dest.get(), info.get(), CUPS_MEDIA_SOURCE, id);
        // Without a translation of its own the print system gives the keyword back.
        const bool named = label && *label && std::string_view(label) != id;
        out.push_back({id, named ? std::string(label) : PaperSourceName(id)});
    }
    return out;
}

// Number 1 is the element at index 0; the range check comes first, so neither 0 nor a stale number
// reaches the index.
std::string PaperSourceId(const std::vector<TPaperSource>& sources, int source) {
    if (source < 1 || source > static_cast<int>(sources.size())) return {};
    return sources[static_cast<std::size_t>(source - 1)].Id;
}

void SetJobPaperSource(QPrinter& printer, const std::string& id) {
    QStringList options = JobOptions(printer);
    const int at = options.indexOf(QStringLiteral(CUPS_MEDIA_SOURCE));
    // Names stand at even places and values at odd ones, so a match at an odd place is another
    // option's value and is left. Removing the old pair first avoids naming the source twice, and
    // with an empty id it is all that happens.
    if (at >= 0 && at % 2 == 0 && at + 1 < options.size()) options.remove(at, 2);
    if (!id.empty()) options << QStringLiteral(CUPS_MEDIA_SOURCE) << QString::fromStdString(id);
    if (QPrintEngine* engine = printer.printEngine()) engine->setProperty(kCupsOptions, options);
}

QStringList JobOptions(QPrinter& printer) {
    QPrintEngine* engine = printer.printEngine();
    // A printer without an engine gives an empty list.
    return engine ? engine->property(kCupsOptions).toStringList() : QStringList{};
}

}  // namespace korvant::reportqt
