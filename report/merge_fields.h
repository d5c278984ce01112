// Where the template merge and the word field computer meet. The merge computes the word
// fields of a template through TMergeFieldComputer; the field computer asks the merge for
// values and for the document's tables through TMergeFieldHost. Neither sees the other's class.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace korvant::report {

class TRtfFieldParser;
class TRtfFileParser;

// How the merge goes on with a computed word field.
enum class TFieldOutcome {
    Merge,     // the result is read through the template's fields and commands
    Literal,   // the result is a value: its "@" and braces are text, never commands or fields
    KeepField  // the field stays a field in the output, for the printer to compute (fill-ins)
};

// What the field computer needs of the merge.
class TMergeFieldHost {
public:
    virtual ~TMergeFieldHost() = default;
    // The value of a field name from every source the merge knows; empty text when none does.
    virtual std::string LookupField(std::string_view name) = 0;
    // The font and colour tables (and information) of the document being merged; null outside a
    // merge.
    virtual TRtfFileParser* DocumentTables() = 0;
};

// The word-processor fields of a template ("\field" groups), computed during the merge.
class TMergeFieldComputer {
public:
    virtual ~TMergeFieldComputer() = default;
    // Computes the field at nesting `depth` (1 for a field of the template); afterwards
    // field.Result holds the new result RTF. A field that is not computed keeps its old result.
    virtual TFieldOutcome ComputeField(TRtfFieldParser& field, int depth) = 0;
    // The computer's own answer for a field name: always a text, empty when unknown.
    virtual std::string BaseFieldValue(std::string_view name) = 0;
};
using TMergeFieldComputerFactory =
    std::function<std::unique_ptr<TMergeFieldComputer>(TMergeFieldHost& host)>;

// The word field computer (field_computer.cpp), which the merge uses unless told otherwise.
TMergeFieldComputerFactory WordFieldComputerFactory();

}  // namespace korvant::report
