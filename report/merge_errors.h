// The failures of the template merge. Every class but ERtfLevel belongs to the
// EExtRtfException family, so a caller can tell the engine's own errors from others.
#pragma once

#include <stdexcept>
#include <string>

namespace korvant::report {

class EExtRtfException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // The class name, for messages such as the command line's "ERtfField: ...".
    virtual const char* ClassName() const { return "EExtRtfException"; }
};

#define KORVANT_MERGE_ERROR(Name)                                \
    class Name : public EExtRtfException {                       \
    public:                                                      \
        using EExtRtfException::EExtRtfException;                \
        const char* ClassName() const override { return #Name; } \
    };

KORVANT_MERGE_ERROR(ERtfExtendedCmd)
KORVANT_MERGE_ERROR(ERtfLink)
KORVANT_MERGE_ERROR(ERtfField)
KORVANT_MERGE_ERROR(ERtfIfCmd)
KORVANT_MERGE_ERROR(ERtfForCmd)
KORVANT_MERGE_ERROR(ERtfCmdParam)
KORVANT_MERGE_ERROR(ERtfAbort)

#undef KORVANT_MERGE_ERROR

// Levels out of balance in an included file; deliberately outside the family above.
class ERtfLevel : public std::runtime_error {
public:
    ERtfLevel()
        : std::runtime_error(
              "Unbalanced use of @BEGIN/@END or missing parantees in function parameter list") {}
};

}  // namespace korvant::report
