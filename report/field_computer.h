// The word-processor field computer: replaces the result of every "\field" group of a
// document by a newly computed one (merge fields, conditions, dates, document properties,
// page numbers, included text and pictures, fill-in prompts). A field whose computation fails
// or whose type is not handled keeps the result the word processor stored.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report/merge_fields.h"
#include "report/rtf_file_parser.h"
#include "report/rtf_readers.h"

namespace korvant::report {

// The host data object: named properties read for field values and written by fill-ins and
// PRIVATE SET. Texts are Windows-1252.
class TPropertyBag {
public:
    virtual ~TPropertyBag() = default;
    virtual std::optional<std::string> Get(std::string_view name) = 0;
    virtual void Set(std::string_view name, std::string_view value) = 0;
};

struct TFillinRec {
    std::string Prompt;
    std::string Value;
    std::string Key;
    int Lines = 1;
    bool Wrap = false;
    bool CheckBox = false;
    bool Checked = false;
    bool NewParagraph = false;
};

// The user cancelled the fill-in dialog: the reading (and the printout) stops without an
// error message.
class EFillinCancelled : public std::runtime_error {
public:
    EFillinCancelled() : std::runtime_error("Fill-in cancelled") {}
};

// Shows the fill-in dialog for a document title; false when the user cancels.
using TFillinEvent = std::function<bool(std::string_view title, std::vector<TFillinRec>& fillins)>;
// Name in, path out (empty when the finder does not know the file).
using TFileFinderEvent = std::function<std::filesystem::path(std::string_view name)>;

// The form-field data of a "\formfield" group.
struct TFormFieldReader {
    int Type = 0;  // \fftype: 0 text, 1 check box, 2 drop-down
    std::string Default;
    std::string Name;
    bool Checked = false;
    void Read(std::string_view formFieldGroupRtf);
};

// A field instruction split into arguments and switches.
struct TFieldArgs {
    std::vector<std::string> Args;     // plain text, quotes removed
    std::vector<std::string> ArgsRtf;  // the same with their own formatting
    std::vector<std::pair<char, std::string>> Switches;
    std::string CharFormat;  // the RTF before the first argument
    TFormFieldReader Form;
    bool HasForm = false;

    std::string Type() const;
    bool Has(char letter) const;
    // The value of the first switch with this letter (empty when absent).
    std::string Switch(char letter) const;
    // Every value of "\*" in upper case.
    std::vector<std::string> Formats() const;
};

// The type of a field: its instruction's first word, in upper case (empty when none).
std::string FieldTypeOf(std::string_view instructionRtf);

// Splits an instruction (nested fields already computed). `host` replaces "@name" arguments.
TFieldArgs FieldAnalyzer(std::string_view instructionRtf, TPropertyBag* host);

class TFieldComputer {
public:
    virtual ~TFieldComputer() = default;
};

class TTvFieldComputer : public TFieldComputer {
public:
    TTvFieldComputer();
    ~TTvFieldComputer() override;

    TPropertyBag* HostData = nullptr;
    bool EmbedPictures = true;  // included pictures as picture data, else as picture fields
    bool ShowNames = false;     // merge fields print their names
    std::vector<TFillinRec> Fillins;
    bool Collecting = false;
    size_t FillinCounter = 0;
    TFillinEvent OnFillin;
    TFileFinderEvent OnFindFile;
    // The key of encrypted documents: 42 ASCII letters, a setting; none by default.
    std::string DocumentKey;
    std::filesystem::path DocumentName;
    std::string IncludeFileName;                         // from the document's user properties
    std::string DefaultDateFormat, DefaultNumberFormat;  // PRIVATE FMTS
    bool MetaOnly = false;
    // The clock of TIME and DATE (days since 30.12.1899); the system clock by default.
    std::function<TDateTime()> Now;
    // How deep fields are computed inside each other's instructions; deeper ones keep their
    // stored result.
    static constexpr int MaxNestedFields = 48;
    // How deep INCLUDETEXT may include inside included text.
    static constexpr int MaxIncludeDepth = 16;

    // The value of a field name: the host property of that name, empty when none.
    virtual std::string FieldValue(std::string_view name);

    // Computes one field at nesting `depth` (1 for a field of the document); afterwards
    // field.Result holds the new result RTF. `document` holds the tables and information of
    // the document being read (may be null).
    // False when the field keeps its stored result (a type not computed here, or a failure).
    bool ComputeField(TRtfFieldParser& field, int depth, bool topLevel, TRtfFileParser* document);
    // The same for a field nested in another's instruction, whose Instruction already holds the
    // results of the fields nested in it.
    void ComputeNestedField(TRtfFieldParser& field, int depth, TRtfFileParser* document);

    std::filesystem::path FindFile(std::string_view name);

    // Read a whole document through the field computation and give it back as RTF. Fill-ins make
    // two readings (EFillinCancelled when the dialog is cancelled); meta-only reading stops at
    // the first field, after the header has been read.
    std::string ReadDocument(const std::filesystem::path& fileName, bool metaOnly);
    std::string ReadStream(TStream& stream);
    std::string ReadStreamWithData(TStream& stream, TPropertyBag* host);

    // The header of the last document read (tables, information, user properties).
    const TRtfFileParser* LastDocument() const { return last_.get(); }

    // Opens a document file; ".TVNK" files are decrypted with DocumentKey.
    std::string LoadDocumentBytes(const std::filesystem::path& path);

protected:
    // Field-type results; nothing keeps the old result.
    std::optional<std::string> Result(const TFieldArgs& a, const std::string& type,
                                      const std::string& oldResult, int depth, bool topLevel,
                                      TRtfFileParser* document);

private:
    bool Compute(TRtfFieldParser& field, const std::string* resolvedInstruction, int depth,
                 bool topLevel, TRtfFileParser* document);
    std::string Resolve(std::string_view instruction, int depth, TRtfFileParser* document);
    std::optional<std::string> IncludeText(const std::string& name, int depth,
                                           TRtfFileParser* document);
    std::string IncludePicture(const std::string& name);
    std::optional<std::string> Private(const TFieldArgs& a, int depth, TRtfFileParser* document);
    std::optional<std::string> Fillin(const TFieldArgs& a);
    std::string ReadOnce(TStream& stream);
    void FinishFillins();

    std::unique_ptr<TRtfFileParser> last_;
};

// The field computer of the template merge: values come from the merge engine first.
class TRtfExtWordFieldComputer : public TTvFieldComputer, public TMergeFieldComputer {
public:
    explicit TRtfExtWordFieldComputer(TMergeFieldHost& engine) : Engine(engine) {}

    std::string FieldValue(std::string_view name) override;
    TFieldOutcome ComputeField(TRtfFieldParser& field, int depth) override;
    std::string BaseFieldValue(std::string_view name) override {
        return TTvFieldComputer::FieldValue(name);
    }

    TMergeFieldHost& Engine;
};

}  // namespace korvant::report
