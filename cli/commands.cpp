/*
 * Runs the commands of korvant-cli: Run hands the argument list to dispatch, which picks a command
 * function by the first argument and returns its exit code. Each command defined here parses its
 * own arguments first, so usage errors are reported before any file is opened or any calculation
 * is made. After that the engine, the RTF merger or the archive library does the work, and the
 * result goes to `out` and failures to `err`. The merge and check commands share one argument
 * parser and one preparation step, as do the zip and unzip parsers, so that paired commands
 * understand the same options alike. Texts change between UTF-8 and Windows-1252 on their way into
 * and out of the engine and the merger, while archive texts stay UTF-8.
 */
#include "cli/commands.h"

#include <leasing.h>

#include <unistd.h>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>

#include "archive/zip.h"
#include "cli/calc_command.h"
#include "platform/cp1252.h"
#include "platform/safe_file.h"
#include "platform/utf8.h"
#include "report/merge_engine.h"
#include "report/rtf_stream.h"
#include "report/template_check.h"
#include "text/cp1252_case.h"
#ifdef KORVANT_RENDER
#include "cli/print_command.h"
#include "cli/render.h"
#endif

namespace korvant::cli {
namespace {

namespace fs = std::filesystem;

// Adjacent string literals become one text, which lets the preprocessor drop the render and print
// lines from the middle of it. dispatch tests the same KORVANT_RENDER switch, and the two must
// stay in step so that the help lists only commands that can be run.
const char* const kProgramHelp =
    "Bruk: korvant-cli <kommando> [valg ...]\n"
    "\n"
    "Kommandoer:\n"
    "  engine leasing|laan NØKKEL=VERDI ...   beregn en leasing eller et lån med motoren\n"
    "  compare --leasing NØKKEL=VERDI ... --laan NØKKEL=VERDI ...\n"
    "                                          sammenlign leasing og lån år for år\n"
    "  calc FIL.ls [--format text|csv|json]   beregn en beregningsfil som programmet gjør\n"
    "  merge MAL -o UT.rtf [valg]              flett en RTF-mal til et ferdig dokument\n"
    "  check MAL [valg]                        sjekk en RTF-mal uten å flette den\n"
#ifdef KORVANT_RENDER
    "  render FIL.rtf -o UT.pdf [valg]         bryt et RTF-dokument om i sider og skriv PDF\n"
    "  print FIL.ls --choice N [-o UT.pdf]     lag en av de sju utskriftene som PDF\n"
#endif
    "  zip ARKIV FIL-ELLER-MØNSTER ...         pakk filer og mapper i et zip-arkiv\n"
    "  unzip ARKIV MAPPE                       pakk ut et zip-arkiv i en mappe\n"
    "\n"
    "korvant-cli <kommando> --help viser valgene til kommandoen.\n";

// The default result keys named here repeat the list in engineCommand; a change to one needs the
// same change in the other.
const char* const kEngineHelp =
    "Bruk: korvant-cli engine leasing|laan NØKKEL=VERDI ... [--result NØKKEL ...] [--course 0|99]\n"
    "\n"
    "Sender inndata til motoren (nøkler som RNTSATS, INVESTERING, DATO, LOPETIDY, TERMLEN)\n"
    "og skriver én linje per resultat: nøkkel, status og tekst. En status som ikke er 0\n"
    "skrives med motorens feiltekst.\n"
    "  --result NØKKEL   resultat som skal leses (kan gjentas); standard er EFFRNT,\n"
    "                    EFFRNTEXGB, TERMBELOP og summene, for leasing også TERMBELOPEXMVA\n"
    "                    og LEASINGBELOP\n"
    "  --course 0|99     skriv forløpet (0 årssummer, 99 hele forløpet), én rad per linje\n"
    "Avslutter med 1 når et resultat har feil.\n";

const char* const kCompareHelp =
    "Bruk: korvant-cli compare --leasing NØKKEL=VERDI ... --laan NØKKEL=VERDI ...\n"
    "\n"
    "Beregner begge alternativene og skriver resultatkoden fra sammenligningen (status for\n"
    "leasing og for lån) og radene: kode;år;seks par med leasing- og lånetall.\n";

const char* const kMergeHelp =
    "Bruk: korvant-cli merge MAL -o UT.rtf [valg]\n"
    "\n"
    "  --field NAVN=VERDI   en feltverdi (kan gjentas)\n"
    "  --data FIL           INI-fil med flettedata (seksjon.nøkkel og @INISECTIONS)\n"
    "  --insert NAVN=FIL    svar på @INSERT(NAVN) med innholdet i FIL (RTF eller tekst)\n"
    "  --strict             sjekker malen først (som korvant-cli check) og fletter ikke når\n"
    "                       sjekken finner feil; slår også på StrictFields, som @IGNORE(Nei)\n"
    "Ved feil skrives klassen, meldingen og stedet i malen, og ingenting skrives til UT.rtf.\n";

const char* const kCheckHelp =
    "Bruk: korvant-cli check MAL [--data FIL] [--field NAVN=VERDI ...] [--insert NAVN=FIL ...]\n"
    "\n"
    "Leser malen slik en fletting gjør, uten å skrive noe, og lister hver kommando, hvert\n"
    "flettefelt og hvert Word-felt med linje og kolonne, og om en kilde kjenner navnet.\n"
    "Ukjente navn, ubalanserte @IF/@BEGIN/@END, filer som @LINK ikke finner og syntaksfeil\n"
    "skrives alle sammen. Valgene er kildene, som for merge.\n"
    "Avslutter med 1 når sjekken finner noe.\n";

const char* const kZipHelp =
    "Bruk: korvant-cli zip ARKIV FIL-ELLER-MØNSTER ... [--password-stdin [--aes256]]\n"
    "\n"
    "Pakker filer, mapper og mønstre (* og ?) i ARKIV. En mappes filer lagres med mappens\n"
    "navn foran (mappe/fil.txt), et mønsters filer med navn fra mønsterets mappe, en fil\n"
    "under sitt eget navn. To ulike filer med samme navn i arkivet avvises.\n"
    "  --password-stdin   les passordet fra standard inn (WinZip AES-128)\n"
    "  --aes256           krypter med AES-256 i stedet for AES-128\n";

// unzipCommand passes 0 as the limit when --max-mb is absent and leaves the default to the archive
// library, so the figures in this text have to follow the library and not anything computed here.
const char* const kUnzipHelp =
    "Bruk: korvant-cli unzip ARKIV MAPPE [--password-stdin] [--max-mb N]\n"
    "\n"
    "Pakker ut alle filer i ARKIV under MAPPE. Utpakkingen stopper, og det som var pakket\n"
    "ut fjernes, før den ville skrive mer enn grensen eller la under 5 % av disken stå ledig.\n"
    "  --password-stdin   les passordet fra standard inn\n"
    "  --max-mb N         skriv høyst N MB (standard: 20 × arkivets størrelse, minst 2048)\n";

// Used on what goes into the engine and the merger: keys, values, field names and insert names.
// File paths are not passed through it and keep the bytes the user typed.
std::string toCp(const std::string& utf8) { return platform::utf8ToCp1252(utf8); }
std::string toUtf8(const std::string& cp) { return platform::cp1252ToUtf8(cp); }

bool isHelp(const std::string& a) { return a == "--help" || a == "-h"; }

// Leaves the command name empty, so every usage error raised through this shorthand points to the
// general help and not to the help of the single command.
int usage(std::ostream& err, const std::string& message) { return UsageError(err, message); }

// Splits at the first '=', so the value may hold more of them: "A=B=C" gives key "A" and value
// "B=C". "A=" is accepted with an empty value, while "=B" and a text without '=' are refused and
// leave key and value untouched.
bool splitPair(const std::string& text, std::string& key, std::string& value) {
    const size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    key = text.substr(0, eq);
    value = text.substr(eq + 1);
    return true;
}

// The first line of standard input. Nothing there is an error: asked for a password, the
// archive must never quietly go without one.
std::optional<std::string> readPassword(std::istream& in, std::ostream& err) {
    // A failed read leaves the line empty, so end of input and a blank first line end in the same
    // error below. A '\r' from a Windows line ending is removed first; otherwise it would become
    // part of the password, and a lone "\r\n" would count as one.
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
        err << "korvant-cli: fant ikke noe passord på standard inn\n";
        return std::nullopt;
    }
    return line;
}

// ---- engine ----------------------------------------------------------------------------------

struct TKind {
    LeasHandle (*Initialize)();
    int16_t (*Input)(LeasHandle, const char*, const char*);
    int16_t (*GetResult)(LeasHandle, const char*, uint16_t, char*, uint16_t);
    void (*Terminate)(LeasHandle);
    void (*GetError)(int16_t, char*, int32_t);
};
const TKind kLeasing{LeasInitialize, LeasInput, LeasGetResult, LeasTerminate, LeasGetError};
const TKind kLaan{LaanInitialize, LaanInput, LaanGetResult, LaanTerminate, LaanGetError};

// One engine calculation, terminated on every path.
class TCalculation {
public:
    // The handle can come back as 0, and the constructor does not report it; callers test Handle()
    // before they send inputs. The table is kept by reference and must outlive the object, which
    // holds for the two constants above.
    explicit TCalculation(const TKind& kind) : kind_(kind), handle_(kind.Initialize()) {}
    ~TCalculation() { kind_.Terminate(handle_); }
    // A copy would hold the same handle, and both destructors would then terminate it.
    TCalculation(const TCalculation&) = delete;
    TCalculation& operator=(const TCalculation&) = delete;
    LeasHandle Handle() const { return handle_; }
    void Input(const std::string& key, const std::string& value) {
        // The converted strings are temporaries that live until the call returns, which is long
        // enough for the pointers handed over here.
        kind_.Input(handle_, toCp(key).c_str(), toCp(value).c_str());
    }
    // Reads one result as UTF-8 text and returns the engine's status, where 0 means no fault.
    // `count` goes to the engine unchanged: it is 0 for plain results and selects the extent of
    // the course for FORLOP.
    int16_t Result(const std::string& key, uint16_t count, std::string& text) {
        // One byte larger than the capacity told to the engine. The last byte is set to zero again
        // after the call, so the conversion to a string finds an end even when the engine fills
        // the whole capacity.
        std::vector<char> buffer(kCapacity + 1, '\0');
        const int16_t status =
            kind_.GetResult(handle_, toCp(key).c_str(), count, buffer.data(), kCapacity);
        buffer.back() = '\0';
        text = toUtf8(buffer.data());
        return status;
    }
    // The text for a status from this kind's own table. The same code can have a text in one table
    // and none in the other, which is why compareCommand chooses which calculation to ask.
    std::string ErrorText(int16_t code) const {
        // Zero-filled and one byte longer than the length passed on, so the text stays terminated
        // when the engine uses all 1000 bytes.
        std::vector<char> buffer(1001, '\0');
        kind_.GetError(code, buffer.data(), 1000);
        return toUtf8(buffer.data());
    }
    // Has to fit the uint16_t length parameter of GetResult, whose largest value is 65535.
    static constexpr uint16_t kCapacity = 65000;

private:
    const TKind& kind_;
    LeasHandle handle_;
};

// The engine answers a name it does not know with this text and no fault; a fresh calculation
// answers it before it computes anything.
bool isResultKey(const TKind& kind, const std::string& key) {
    // A separate calculation, so that asking about a key leaves no trace in the one that later
    // receives the inputs. It is terminated when this function returns.
    TCalculation probe(kind);
    if (probe.Handle() == 0) return true;  // the real calculation reports the failure
    std::string text;
    // Both conditions are needed. A known key may well fail on a calculation without inputs, and
    // that status must not make it count as unknown. Since an unknown key comes back with status
    // 0, engineCommand would otherwise print the placeholder text as if it were a valid result.
    return !(probe.Result(key, 0, text) == 0 && text == "<Ukjent funksjon>");
}

// Treats '\r' and '\n' alike as row ends and drops empty rows, so "a\r\nb" gives the two rows "a"
// and "b" and the gap between the two characters prints nothing. A last row without a line ending
// is written after the loop.
void printRows(const std::string& text, std::ostream& out) {
    std::string row;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            if (!row.empty()) out << row << "\n";
            row.clear();
        } else {
            row += c;
        }
    }
    if (!row.empty()) out << row << "\n";
}

// Works in four steps: parse, test every result key, send the inputs, then read the results.
// Nothing but help reaches `out` until the keys have passed, so a misspelt key gives exit code 2
// and no partial list.
int engineCommand(const std::vector<std::string>& a, std::ostream& out, std::ostream& err) {
    if (a.size() >= 2 && isHelp(a[1])) {
        out << kEngineHelp;
        return kOk;
    }
    if (a.size() < 2 || (a[1] != "leasing" && a[1] != "laan"))
        return usage(err, "engine trenger leasing eller laan");
    const bool leasing = a[1] == "leasing";
    std::vector<std::pair<std::string, std::string>> inputs;
    std::vector<std::string> results;
    // Optional because 0 is a valid choice (the yearly sums) and must be told apart from no
    // --course at all.
    std::optional<int> course;
    for (size_t i = 2; i < a.size(); ++i) {
        if (isHelp(a[i])) {
            out << kEngineHelp;
            return kOk;
        }
        if (a[i] == "--result") {
            if (++i >= a.size()) return usage(err, "--result mangler nøkkel");
            results.push_back(a[i]);
        } else if (a[i] == "--course") {
            if (++i >= a.size() || (a[i] != "0" && a[i] != "99"))
                return usage(err, "--course tar 0 eller 99");
            // The test above lets only "0" and "99" through, so std::stoi cannot throw here.
            course = std::stoi(a[i]);
        } else {
            std::string key, value;
            if (!splitPair(a[i], key, value)) return usage(err, "ukjent argument «" + a[i] + "»");
            inputs.emplace_back(key, value);
        }
    }
    // The defaults apply only when neither --result nor --course was given. With --course alone
    // the list stays empty and just the course is printed.
    if (results.empty() && !course) {
        results = {"EFFRNT",      "EFFRNTEXGB", "TERMBELOP", "SUMTOT",    "SUMTOTEXMVA",
                   "SUMSKATTEFF", "SUMMVA",     "SUMNETTO",  "SUMNETTONV"};
        if (leasing) {
            results.push_back("TERMBELOPEXMVA");
            results.push_back("LEASINGBELOP");
        }
    }
    const TKind& kind = leasing ? kLeasing : kLaan;
    for (const std::string& key : results)
        if (!isResultKey(kind, key)) return usage(err, "ukjent resultatnøkkel «" + key + "»");
    TCalculation calc(kind);
    if (calc.Handle() == 0) {
        err << "korvant-cli: motoren kunne ikke lage en beregning\n";
        return kFailed;
    }
    // Inputs are sent in the order they were typed, and a key given twice is sent twice.
    for (const auto& [k, v] : inputs) calc.Input(k, v);
    bool fault = false;
    for (const std::string& key : results) {
        std::string text;
        const int16_t status = calc.Result(key, 0, text);
        // The key and the status come first on the line in both cases, so a script can split each
        // line the same way. A fault is remembered and the loop goes on, which means the remaining
        // results are still printed before the command returns 1.
        out << key << " " << status << " ";
        if (status != 0) {
            out << "Feil: " << calc.ErrorText(status) << "\n";
            fault = true;
        } else {
            out << text << "\n";
        }
    }
    if (course) {
        std::string text;
        // For this key the count argument carries the course choice, 0 or 99, and the rows come
        // back as one text that printRows divides.
        const int16_t status = calc.Result("FORLOP", static_cast<uint16_t>(*course), text);
        if (status != 0) {
            out << "FORLOP " << status << " Feil: " << calc.ErrorText(status) << "\n";
            fault = true;
        } else {
            printRows(text, out);
        }
    }
    return fault ? kFailed : kOk;
}

int compareCommand(const std::vector<std::string>& a, std::ostream& out, std::ostream& err) {
    std::vector<std::pair<std::string, std::string>> leasingInputs, laanInputs;
    // Points to the list that the next pairs belong to and is null until the first --leasing or
    // --laan. The switches may be repeated: "--leasing A=1 --laan B=2 --leasing C=3" gives leasing
    // A and C, and the loan B.
    std::vector<std::pair<std::string, std::string>>* current = nullptr;
    for (size_t i = 1; i < a.size(); ++i) {
        if (isHelp(a[i])) {
            out << kCompareHelp;
            return kOk;
        }
        if (a[i] == "--leasing")
            current = &leasingInputs;
        else if (a[i] == "--laan")
            current = &laanInputs;
        else {
            std::string key, value;
            if (!current) return usage(err, "skriv --leasing eller --laan foran inndataene");
            if (!splitPair(a[i], key, value)) return usage(err, "ukjent argument «" + a[i] + "»");
            current->emplace_back(key, value);
        }
    }
    if (leasingInputs.empty() || laanInputs.empty())
        return usage(err, "compare trenger inndata både for --leasing og --laan");
    // Both calculations must stay alive until the last error text has been read, since Compare
    // works on their handles and ErrorText is asked for afterwards.
    TCalculation leasing(kLeasing), laan(kLaan);
    if (leasing.Handle() == 0 || laan.Handle() == 0) {
        err << "korvant-cli: motoren kunne ikke lage en beregning\n";
        return kFailed;
    }
    for (const auto& [k, v] : leasingInputs) leasing.Input(k, v);
    for (const auto& [k, v] : laanInputs) laan.Input(k, v);
    std::vector<char> buffer(TCalculation::kCapacity + 1, '\0');
    const int32_t code =
        Compare(leasing.Handle(), laan.Handle(), "FORLOP", buffer.data(), TCalculation::kCapacity);
    buffer.back() = '\0';
    // Tested before the code is split. Both halves of -1 are also -1, and they would be looked up
    // below as if they were the statuses of the two calculations.
    if (code == -1) {
        out << "Resultat -1\n";
        err << "korvant-cli: sammenligningen feilet\n";
        return kFailed;
    }
    // The two statuses are packed into one number, leasing in the low 16 bits and loan in the high
    // 16. A code of 196610 is 3 × 65536 + 2 and gives leasing 2 and loan 3. The cast to int16_t
    // brings a negative status back: a low half of 0xFFFE becomes -2.
    const auto first = static_cast<int16_t>(code & 0xFFFF);
    const auto second = static_cast<int16_t>((static_cast<uint32_t>(code) >> 16) & 0xFFFF);
    out << "Resultat " << code << " (leasing " << first << ", lån " << second << ")\n";
    // 8 is the comparison's own code (start dates differ); only the loan table has its text.
    if (first != 0) out << "Leasing: " << (first == 8 ? laan : leasing).ErrorText(first) << "\n";
    if (second != 0) out << "Lån: " << laan.ErrorText(second) << "\n";
    // The rows are printed even when one of the statuses is a fault, so whatever the comparison
    // did write can be seen next to the error texts.
    printRows(toUtf8(buffer.data()), out);
    return first == 0 && second == 0 ? kOk : kFailed;
}

// ---- merge -----------------------------------------------------------------------------------

// Checks before the work starts that an input is a regular file within its limit, so that a
// FIFO or a device never hangs or floods the run; `what` names the input in the message.
bool checkInput(const fs::path& p, std::uint64_t limit, const std::string& what,
                std::ostream& err) {
    try {
        // Opening the file is the whole test. The probe is closed again when the block ends, and
        // the code that uses the contents opens the file anew.
        platform::TReadFile probe(p, limit);
        return true;
    } catch (const platform::EFileError& e) {
        err << "korvant-cli: kan ikke lese " << what << " «" << p.string() << "»: " << e.Reason()
            << "\n";
        return false;
    }
}

// Where a merge error arose in the template, as a line of its own (empty when unknown).
std::string placeLine(const report::TPlacedError& e) {
    if (!e.Place.Known) return {};
    return "  i malen, " + toUtf8(report::PlaceText(e.Place)) + "\n";
}

// The arguments of merge and check: the template, the output, and the sources of the values.
struct TMergeArgs {
    std::optional<fs::path> Template, Output, Data;
    // Converted when parsed, so they can be handed to the engine as they are.
    std::vector<std::pair<std::string, std::string>> Fields;  // Windows-1252
    std::vector<std::pair<std::string, fs::path>> Inserts;    // Windows-1252 names
    bool Strict = false;
    // Filled by prepareMerge: the files of the inserts, read.
    std::vector<std::pair<std::string, std::string>> InsertTexts;
};

// Reads the arguments; a usage error or --help gives the exit code to return.
std::optional<int> parseMergeArgs(const std::vector<std::string>& a, bool check, TMergeArgs& m,
                                  std::ostream& out, std::ostream& err) {
    for (size_t i = 1; i < a.size(); ++i) {
        const std::string& x = a[i];
        if (isHelp(x)) {
            out << (check ? kCheckHelp : kMergeHelp);
            return kOk;
        }
        // Takes the following argument as the value whatever it looks like, even one that starts
        // with '-', and moves the loop index past it. At the end of the list it returns nothing
        // and leaves the index alone.
        auto next = [&]() -> std::optional<std::string> {
            if (i + 1 >= a.size()) return std::nullopt;
            return a[++i];
        };
        if (x == "-o" && !check) {
            const auto v = next();
            if (!v) return usage(err, "-o mangler filnavn");
            // A repeated -o or --data replaces the earlier one, whereas --field and --insert add
            // to their lists.
            m.Output = fs::path(*v);
        } else if (x == "--field") {
            const auto v = next();
            std::string k, val;
            if (!v || !splitPair(*v, k, val)) return usage(err, "--field tar NAVN=VERDI");
            m.Fields.emplace_back(toCp(k), toCp(val));
        } else if (x == "--data") {
            const auto v = next();
            if (!v) return usage(err, "--data mangler filnavn");
            m.Data = fs::path(*v);
        } else if (x == "--insert") {
            const auto v = next();
            std::string k, file;
            if (!v || !splitPair(*v, k, file)) return usage(err, "--insert tar NAVN=FIL");
            m.Inserts.emplace_back(toCp(k), fs::path(file));
        } else if (x == "--strict" && !check) {
            m.Strict = true;
        } else if (!x.empty() && x[0] == '-') {
            // Reached by everything that starts with '-' and was not matched above, including a
            // lone "-", so a template with such a name has to be written with a path in front, as
            // in "./-mal.rtf".
            return usage(err, "ukjent valg «" + x + "»");
        } else if (!m.Template) {
            m.Template = fs::path(x);
        } else {
            return usage(err, check ? "bare én mal kan sjekkes" : "bare én mal kan flettes");
        }
    }
    if (!m.Template) return usage(err, check ? "check mangler mal" : "merge mangler mal");
    if (!check && !m.Output) return usage(err, "merge mangler -o UT.rtf");
    return std::nullopt;
}

// Checks the input files and gives the engine its sources; false (with the message written)
// when a file cannot be read.
bool prepareMerge(TMergeArgs& m, report::TRtfExtended& engine, std::ostream& err) {
    // Templates and inserts share the document limit, while the data file has a limit of its own.
    const platform::TReadLimits limits = platform::ReadLimits();
    // The template comes first, then the data file, then the inserts, and the first one that fails
    // ends the run, so the user sees a single message.
    if (!checkInput(*m.Template, limits.Documents, "malen", err)) return false;
    if (m.Data && !checkInput(*m.Data, limits.DataFiles, "datafilen", err)) return false;
    // Read now, so a bad file stops the run before the merge instead of leaving a gap.
    for (const auto& [name, file] : m.Inserts) {
        try {
            m.InsertTexts.emplace_back(name, platform::ReadRegularFile(file, limits.Documents));
        } catch (const platform::EFileError& e) {
            err << "korvant-cli: kan ikke lese filen «" << file.string() << "» for @INSERT("
                << toUtf8(name) << "): " << e.Reason() << "\n";
            return false;
        }
    }
    // For check this is false, since its parser does not accept --strict.
    engine.StrictFields = m.Strict;
    engine.Values = m.Fields;
    if (m.Data) engine.MergeIniFile = *m.Data;
    // Names compared ignoring case, as the program's own report names are; the last one given wins.
    engine.OnMergeRtfStream = [&m](std::string_view name, report::TStream& s) {
        for (auto it = m.InsertTexts.rbegin(); it != m.InsertTexts.rend(); ++it)
            if (const auto& [n, bytes] = *it; text::SameTextCp1252(n, name)) {
                s.WriteText(bytes);
                return;
            }
    };
    // Made absolute before the parent is taken, because a bare name like "mal.rtf" has an empty
    // parent path.
    engine.TemplateDir = fs::absolute(*m.Template).parent_path();
    return true;
}

// The entries of a template check, one a line; only the problems when `problemsOnly`.
// Returns the number of problems.
std::size_t printCheck(const report::TTemplateCheck& check, bool problemsOnly, std::ostream& out) {
    using TKind = report::TCheckEntry::TKind;
    for (const report::TCheckEntry& e : check.Entries) {
        // A syntax fault is a problem by itself. A name counts as one only when no source knows it
        // and it is not composed of other fields, since the final name of a composed one cannot be
        // judged here. Inside this function TKind means the entry kind and hides the engine table
        // of the same name.
        const bool problem = e.Kind == TKind::Fault || (!e.Known && !e.Composed);
        if (problemsOnly && !problem) continue;
        out << "linje " << e.Place.Line << ", kolonne " << e.Place.Column << ": ";
        const std::string text = toUtf8(e.Text);
        // Composed is tested before Known, so a composed name is not listed as UKJENT even when no
        // source knows it. The file case below follows the same order.
        const char* known = e.Composed ? "bygd av andre felt" : (e.Known ? "kjent" : "UKJENT");
        switch (e.Kind) {
            case TKind::Command: out << "kommando " << text; break;
            case TKind::Field: out << "flettefelt «" << text << "»: " << known; break;
            case TKind::WordField: out << "Word-felt «" << text << "»: " << known; break;
            case TKind::Insert: out << "@INSERT «" << text << "»: " << known; break;
            case TKind::File:
                out << "fil «" << text << "»: "
                    << (e.Composed
                            ? "bygd av andre felt"
                            : (e.Known ? "finnes" : "KAN IKKE LESES (" + toUtf8(e.Note) + ")"));
                break;
            case TKind::Fault:
                // Shows the template text on each side of the fault, with "her" marking the spot
                // between them.
                out << "FEIL " << text << ": «" << toUtf8(e.Place.Before) << "» her «"
                    << toUtf8(e.Place.After) << "»";
                break;
        }
        out << "\n";
    }
    // The count comes from the check itself and not from the lines printed, so it is the same with
    // and without `problemsOnly`.
    return check.Problems();
}

int checkCommand(const std::vector<std::string>& a, std::ostream& out, std::ostream& err) {
    TMergeArgs m;
    // The code is set for a usage error and for --help alike, and it is passed on as it is; that
    // is how --help ends with 0 here.
    if (const auto code = parseMergeArgs(a, true, m, out, err)) return *code;
    report::TRtfExtended engine;
    if (!prepareMerge(m, engine, err)) return kFailed;
    try {
        // Lists every entry, also the ones without a problem. The strict path of mergeCommand
        // passes true instead and sends its list to `err`.
        const std::size_t problems =
            printCheck(report::CheckTemplate(engine, *m.Template), false, out);
        if (problems == 0) {
            out << "Ingen feil i " << m.Template->string() << "\n";
            return kOk;
        }
        out << problems << " feil i " << m.Template->string() << "\n";
        return kFailed;
    } catch (const platform::EFileError& e) {
        err << "korvant-cli: " << e.what() << "\n";
        return kFailed;
    }
}

int mergeCommand(const std::vector<std::string>& a, std::ostream& out, std::ostream& err) {
    TMergeArgs m;
    if (const auto code = parseMergeArgs(a, false, m, out, err)) return *code;
    const fs::path& templ = *m.Template;
    const fs::path& output = *m.Output;
    report::TRtfExtended engine;
    if (!prepareMerge(m, engine, err)) return kFailed;
    if (m.Strict) {
        // The check first: a template with faults or unknown names is not merged.
        try {
            // Runs on the engine that does the merge afterwards, so the check sees the same
            // fields, data file and inserts. It ends before the output is opened, and a refused
            // template leaves an existing UT.rtf as it was.
            const report::TTemplateCheck check = report::CheckTemplate(engine, templ);
            if (check.Problems() > 0) {
                printCheck(check, true, err);
                err << "korvant-cli: malen ble ikke flettet: " << check.Problems()
                    << " feil (--strict)\n";
                return kFailed;
            }
        } catch (const platform::EFileError& e) {
            err << "korvant-cli: " << e.what() << "\n";
            return kFailed;
        }
    }
    // Kept outside the try block because the file object is gone by the time the closing message
    // is decided.
    bool toDevice = false;
    try {
        auto source = engine.OpenSourcePath(templ);
        report::TMemoryStream merged;
        // The document is built in memory before the output is opened. An error in the template
        // therefore throws while UT.rtf is still untouched.
        engine.Convert(*source, merged);
        // A device or FIFO named on purpose (/dev/stdout, a pipe) is written through; any other
        // file that is not regular is refused; a regular one is replaced only when complete.
        platform::TSafeWriteOptions options;
        options.WriteThroughDevices = true;
        platform::TSafeFile file(output, options);
        toDevice = file.IsPassThrough();
        file.Write(merged.Bytes());
        // The last step on purpose: an exception from Write skips it, and a regular output file is
        // not replaced.
        file.Commit();
    } catch (const platform::EFileError& e) {
        err << "korvant-cli: " << e.what() << "\n";
        return kFailed;
    } catch (const report::EExtRtfException& e) {
        // The merger's own errors carry Windows-1252 text and a place in the template, so they are
        // converted and followed by the place line. File errors above are printed without
        // conversion. The last handler takes whatever the more specific ones let through.
        err << e.ClassName() << ": " << toUtf8(e.what()) << "\n" << placeLine(e);
        return kFailed;
    } catch (const report::ERtfLevel& e) {
        err << "ERtfLevel: " << toUtf8(e.what()) << "\n" << placeLine(e);
        return kFailed;
    } catch (const std::exception& e) {
        err << "Feil: " << toUtf8(e.what()) << "\n";
        return kFailed;
    }
    // Written to a device or pipe, the document may be this very output: no line after it.
    if (!toDevice) out << "Skrev " << output.string() << "\n";
    return kOk;
}

// ---- archives --------------------------------------------------------------------------------

// The archive's own texts, kept as they are, with what they mean for the user after them.
std::string explainArchiveError(const std::string& text) {
    struct TRule {
        std::string_view text;
        // True when the message goes on with a variable part, such as an entry name in
        // parentheses, and only its beginning can be compared. The other rules need the whole text
        // to be equal.
        bool prefix;
        const char* reason;
    };
    static const TRule kRules[] = {
        {"Not a zip file!", false, "filen er ikke et zip-arkiv, eller den er avkortet"},
        {"Feil SIG.", false, "arkivet er skadet: en post har feil signatur"},
        {"N.Sup.", false, "arkivet bruker en kryptering som ikke støttes"},
        {"EFData missing.", false,
         "arkivet er skadet: en AES-kryptert post mangler ekstrafeltet sitt"},
        {"Feil CRC!", false, "det utpakkede innholdet stemmer ikke med kontrollsummen"},
        {"Autentisering feila!!", false,
         "innholdet er endret etter pakkingen, eller passordet er feil"},
        {"Unsupported compression method", false,
         "posten er pakket med en metode som ikke støttes"},
        {"Entry size does not match the archive", false, "arkivet er skadet"},
        {"Entry data outside the archive", false, "arkivet er skadet"},
        {"Entry overlaps another entry", false, "arkivet er skadet"},
        {"Unsafe entry name (", true, "navnet peker ut av målmappen, posten er ikke pakket ut"},
    };
    // The archive names a file it would not pack: say whether it is missing or not a file.
    const std::string_view notFound = "File not found (";
    if (text.rfind(notFound, 0) == 0 && text.size() > notFound.size() && text.back() == ')') {
        // Cuts the name out from between the parentheses. "File not found (x.txt)" has 22
        // characters and the opening part 16, so 22 - 16 - 1 leaves the 5 characters of "x.txt".
        const fs::path name(text.substr(notFound.size(), text.size() - notFound.size() - 1));
        std::error_code ec;
        // The error_code form keeps a failed lookup from throwing in the middle of reporting
        // another error. A lookup that fails with type none is reported like a missing file.
        const auto kind = fs::status(name, ec).type();
        if (kind == fs::file_type::not_found || kind == fs::file_type::none)
            return text + ": finnes ikke";
        return text +
               (kind == fs::file_type::directory ? ": er en mappe" : ": er ikke en vanlig fil");
    }
    for (const TRule& r : kRules)
        if (r.prefix ? text.rfind(r.text, 0) == 0 : text == r.text) return text + ": " + r.reason;
    // zlib's own texts for damaged deflate data go after ours
    for (const std::string_view zlib : {"invalid ", "incorrect ", "too many length or distance"})
        if (text.rfind(zlib, 0) == 0)
            return "De pakkede dataene i arkivet er skadet (zlib: " + text + ")";
    return text;
}

// The arguments of zip and unzip: positional names and --password-stdin. A usage error or
// --help gives the exit code to return.
struct TArchiveArgs {
    std::vector<std::string> Names;
    bool PasswordStdin = false;
    bool Aes256 = false;         // zip
    // --max-mb 0 is refused by the parser, so 0 can only mean that the option was not given.
    std::uint64_t MaxBytes = 0;  // unzip; 0: the library's default
};

std::optional<int> parseArchiveArgs(const std::vector<std::string>& a, bool forZip,
                                    TArchiveArgs& args, std::ostream& out, std::ostream& err) {
    const char* const help = forZip ? kZipHelp : kUnzipHelp;
    for (size_t i = 1; i < a.size(); ++i) {
        if (isHelp(a[i])) {
            out << help;
            return kOk;
        }
        if (a[i] == "--password-stdin") {
            args.PasswordStdin = true;
        } else if (a[i] == "--aes256" && forZip) {
            // Each of --aes256 and --max-mb belongs to one command; given to the other it falls
            // through to the unknown option error.
            args.Aes256 = true;
        } else if (a[i] == "--max-mb" && !forZip) {
            // With nothing after --max-mb the value becomes empty and fails the same test as a
            // malformed number.
            const std::string value = i + 1 < a.size() ? a[++i] : "";
            char* end = nullptr;
            // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE
            // would otherwise reject a good number.
            errno = 0;
            const unsigned long long mb = std::strtoull(value.c_str(), &end, 10);
            // The first character must be a digit because strtoull also accepts leading blanks and
            // signs and would turn "-1" into a huge number. *end refuses trailing text as in
            // "12x". The upper bound keeps the shift by 20 bits below from overflowing 64 bits;
            // 2048 becomes 2147483648 bytes.
            if (value.empty() || !std::isdigit(static_cast<unsigned char>(value[0])) || *end ||
                errno == ERANGE || mb == 0 || mb > (UINT64_MAX >> 20))
                return usage(err, "--max-mb trenger et helt antall MB større enn 0");
            args.MaxBytes = static_cast<std::uint64_t>(mb) << 20;
        } else if (a[i].rfind("--password", 0) == 0)
            return usage(err, "passordet leses bare fra standard inn (--password-stdin)");
        else if (!a[i].empty() && a[i][0] == '-')
            return usage(err, "ukjent valg «" + a[i] + "»");
        else
            args.Names.push_back(a[i]);
    }
    // Checked after the loop so that the two options may come in either order.
    if (args.Aes256 && !args.PasswordStdin)
        return usage(err, "--aes256 gjelder bare med passord (--password-stdin)");
    return std::nullopt;
}

int zipCommand(const std::vector<std::string>& a, std::istream& in, std::ostream& out,
               std::ostream& err) {
    TArchiveArgs args;
    if (const auto code = parseArchiveArgs(a, true, args, out, err)) return *code;
    // The first name is the archive and the rest are what to pack, so at least two are needed.
    if (args.Names.size() < 2) return usage(err, "zip trenger ARKIV og minst én fil");
    archive::TZip zip;
    zip.FileName = args.Names[0];
    for (size_t i = 1; i < args.Names.size(); ++i) zip.Files.emplace_back(args.Names[i]);
    if (args.PasswordStdin) {
        const auto password = readPassword(in, err);
        if (!password) return kFailed;
        zip.Password = *password;
        // Set only for --aes256; otherwise the strength stays at the archive class's own default.
        if (args.Aes256) zip.AesStrength = 3;
    }
    // The number in the closing message is how many times the archive calls back, not how many
    // names were typed, since one pattern or folder can stand for many files.
    size_t count = 0;
    zip.OnProgress = [&count](const fs::path&) { ++count; };
    try {
        zip.ZipFiles();
    } catch (const std::exception& e) {
        // the archive's texts are UTF-8 already
        err << "korvant-cli: " << explainArchiveError(e.what()) << "\n";
        return kFailed;
    }
    out << "Pakket " << count << " filer i " << args.Names[0] << "\n";
    return kOk;
}

int unzipCommand(const std::vector<std::string>& a, std::istream& in, std::ostream& out,
                 std::ostream& err) {
    TArchiveArgs args;
    if (const auto code = parseArchiveArgs(a, false, args, out, err)) return *code;
    if (args.Names.size() != 2) return usage(err, "unzip trenger ARKIV og MAPPE");
    std::string password;
    // The password is read before the archive is looked at, so a missing password is reported
    // first even when the archive cannot be read either.
    if (args.PasswordStdin) {
        const auto given = readPassword(in, err);
        if (!given) return kFailed;
        password = *given;
    }
    // The largest possible limit turns the size test off, which leaves only the test that the
    // archive is a regular file that can be opened.
    if (!checkInput(args.Names[0], UINT64_MAX, "arkivet", err)) return kFailed;
    std::string error;
    archive::TExtractLimits limits;
    limits.MaxTotalBytes = args.MaxBytes;
    // Failure is reported through a nonzero return and the `error` text. The text may be empty,
    // and a general message then takes its place.
    if (archive::ExtractFromZip(args.Names[0], args.Names[1], {}, password, &error, limits) != 0) {
        err << "korvant-cli: "
            << (error.empty() ? "utpakkingen feilet" : explainArchiveError(error)) << "\n";
        return kFailed;
    }
    out << "Pakket ut " << args.Names[0] << " i " << args.Names[1] << "\n";
    return kOk;
}

// args[0] is the command and not the program's name. The whole list is passed on, so the parsers
// in this file start at index 1 or later. Only zip and unzip receive `in`, as they are the ones
// that read a password.
int dispatch(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
             std::ostream& err) {
    if (args.empty()) return usage(err, "mangler kommando");
    const std::string& cmd = args[0];
    if (isHelp(cmd)) {
        out << kProgramHelp;
        return kOk;
    }
    if (cmd == "engine") return engineCommand(args, out, err);
    if (cmd == "compare") return compareCommand(args, out, err);
    if (cmd == "calc") return CalcCommand(args, out, err);
    if (cmd == "merge") return mergeCommand(args, out, err);
    if (cmd == "check") return checkCommand(args, out, err);
#ifdef KORVANT_RENDER
    if (cmd == "render") return RenderCommand(args, out, err);
    if (cmd == "print") return PrintCommand(args, out, err);
#endif
    if (cmd == "zip") return zipCommand(args, in, out, err);
    if (cmd == "unzip") return unzipCommand(args, in, out, err);
    return usage(err, "ukjent kommando «" + cmd + "»");
}

}  // namespace

int UsageError(std::ostream& err, const std::string& message, const std::string& command) {
    // With an empty command the extra blank is left out as well: the text ends in "(se korvant-cli
    // --help)", and for "calc" in "(se korvant-cli calc --help)".
    err << "korvant-cli: " << message << " (se korvant-cli " << command
        << (command.empty() ? "" : " ") << "--help)\n";
    return kUsage;
}

int Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err) {
    // A failure of the file system or the libraries outside a command's own handling is a
    // failed run with its message, never an abort.
    try {
        return dispatch(args, in, out, err);
    } catch (const std::exception& e) {
        // Library texts are Windows-1252, the system's own (paths) UTF-8 already.
        const std::string what = e.what();
        // The test decides whether to convert, because converting a text that is already UTF-8
        // would garble its letters outside ASCII: "ø" would come out as two wrong characters.
        err << "korvant-cli: " << (platform::IsValidUtf8(what) ? what : toUtf8(what)) << "\n";
    } catch (...) {
        err << "korvant-cli: ukjent feil\n";
    }
    // Reached only after one of the handlers above, since a normal run returns from inside the try
    // block.
    return kFailed;
}

}  // namespace korvant::cli
