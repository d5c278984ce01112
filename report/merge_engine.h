// The template merge: reads an RTF template with merge fields ("{name[format]}") and
// "@" commands (FOR, IF, LINK, INSERT, SET ...), takes the values from the host and writes a
// finished RTF document. One engine serves one print or preview request; every Convert starts
// from empty variables, loops and flow state, and the engine stays usable after any error.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "report/merge_errors.h"
#include "report/merge_fields.h"
#include "report/rtf_stream.h"

namespace korvant::report {

class TRtfExtended;
class TRtfFieldParser;
class TRtfFileParser;
struct TMergeRun;

// A value from the host: text (Windows-1252), a whole number or a decimal number.
using TMergeValue = std::variant<std::string, std::int64_t, double>;
// Name in; nothing when the host does not know the name.
using TGetFieldEvent = std::function<std::optional<TMergeValue>(std::string_view name)>;
// Name in; writes RTF (beginning with "{\rtf1") or plain text into the stream, or nothing.
using TMergeRtfStreamEvent = std::function<void(std::string_view name, TStream& stream)>;

// The print options the merge reads: paper bins (0 = none given) and duplex printing.
struct TPrintOptions {
    int FirstPageBin = 0;
    int OtherPagesBin = 0;
    bool Duplex = false;
};

// The printer side: lays out merged documents into one print job.
class TDocumentBuilder {
public:
    virtual ~TDocumentBuilder() = default;
    virtual void SetFieldEvents(TGetFieldEvent getField, TMergeRtfStreamEvent mergeStream) = 0;
    virtual void BeginJob(std::string_view title) = 0;
    virtual void AddDocument(TStream& rtf, bool firstPageUsed, int firstPageBin,
                             int otherPagesBin) = 0;
    virtual void EndJob() = 0;
};
using TDocumentBuilderFactory =
    std::function<std::unique_ptr<TDocumentBuilder>(const TPrintOptions& options)>;

class TRtfExtended : public TMergeFieldHost {
public:
    TRtfExtended();
    ~TRtfExtended() override;
    TRtfExtended(const TRtfExtended&) = delete;
    TRtfExtended& operator=(const TRtfExtended&) = delete;

    // Host settings.
    TGetFieldEvent OnGetField;
    TMergeRtfStreamEvent OnMergeRtfStream;
    bool StrictFields = false;
    std::filesystem::path TemplateDir;   // the data directory until a template is opened
    std::filesystem::path MergeIniFile;  // optional INI data for "section.key" and @INISECTIONS
    bool LogEnabled = false;             // rtflogA.txt ... rtflogD.txt in the program log's folder
    std::vector<std::pair<std::string, std::string>> Values;  // name/value pairs
    std::vector<std::string> ValueList;                       // "name=value" lines
    TPrintOptions PrintOptions;
    bool SectionMarginsOff = true;
    // How the word fields are computed (the word field computer unless changed); without one a
    // field keeps its stored result.
    TMergeFieldComputerFactory FieldComputerFactory;
    // Makes the document builder of a print job.
    TDocumentBuilderFactory DocumentBuilderFactory;
    // How deep LINK and INSERT may include inside each other.
    static constexpr int MaxIncludeDepth = 32;
    // How deep word fields may produce further fields.
    static constexpr int MaxFieldDepth = 64;
    // How many values one FOR may run through, and how many times one merge may read included
    // text in all: a runaway loop must end in an error, not in hours of work and no memory.
    static constexpr std::int64_t MaxForRuns = 10000;
    std::int64_t MaxIncludeRuns = 100000;

    // Merges one template into one RTF document. On an error the target is emptied when no text
    // had been written, and the error passed on.
    void Convert(TStream& source, TStream& target);
    void MergeToFile(const std::filesystem::path& templatePath,
                     const std::filesystem::path& outputPath);
    void PrintMerged(std::string_view jobTitle, const std::filesystem::path& templatePath,
                     const TPrintOptions& options);
    void PrintStream(std::string_view jobTitle, TStream& source, const TPrintOptions& options);
    void BeginDocument(std::string_view jobTitle, const TPrintOptions& options);
    void EndDocument();
    bool JobOpen() const { return builder_ != nullptr; }

    // Opens a template or linked file: as given, else in the template directory, the data
    // directory and the program folder.
    std::unique_ptr<TStream> OpenSource(std::string_view name);  // a Windows-1252 name
    std::unique_ptr<TStream> OpenSourcePath(const std::filesystem::path& path);
    // Where OpenSourcePath looks for a name: as given when it exists, else the first of the
    // template directory, the data directory and the program folder that holds it; as given
    // when none does.
    std::filesystem::path FindSource(const std::filesystem::path& name) const;
    // The value of a field name from the seven sources; empty text when none knows it.
    std::string LookupField(std::string_view name) override;
    // Whether the last Convert wrote any text, and carried out a FIRSTPAGE.
    bool TextWritten() const { return lastTextWritten_; }
    bool FirstPageUsed() const { return lastFirstPageUsed_; }
    // The font and colour tables of the document being merged (none outside Convert), so that
    // included text can be mapped into them.
    TRtfFileParser* DocumentTables() override;

private:
    friend struct TMergeRun;
    std::unique_ptr<TMergeRun> run_;
    std::unique_ptr<TDocumentBuilder> builder_;
    bool lastTextWritten_ = false;
    bool lastFirstPageUsed_ = false;
};

// Where `offset` lies in the template `source` (read again from its start).
TTemplatePlace PlaceInTemplate(TStream& source, std::uint64_t offset);

// The text form of a host value: numbers with a decimal comma.
std::string MergeValueText(const TMergeValue& value);

}  // namespace korvant::report
