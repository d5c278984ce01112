// The failures of the template merge. Every class but ERtfLevel belongs to the
// EExtRtfException family, so a caller can tell the engine's own errors from others.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace korvant::report {

// Where in the template a merge error arose: the merge fills it in before the error leaves it,
// so that the template's author can find the place. The message itself stays the described one.
struct TTemplatePlace {
    bool Known = false;
    std::uint64_t Offset = 0;  // bytes from the start of the template
    int Line = 0;              // from 1
    int Column = 0;            // in bytes, from 1
    // The template's text before and after the place, control characters as spaces.
    std::string Before, After;
};

// The place as a text for the user (Windows-1252): 'linje 3, kolonne 14 (byte 52): «...text
// before» her «text after...»'.
std::string PlaceText(const TTemplatePlace& place);

// The part of a merge error that carries its place.
class TPlacedError {
public:
    TTemplatePlace Place;
};

class EExtRtfException : public std::runtime_error, public TPlacedError {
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
class ERtfLevel : public std::runtime_error, public TPlacedError {
public:
    ERtfLevel()
        : std::runtime_error(
              "Unbalanced use of @BEGIN/@END or missing parantees in function parameter list") {}
};

}  // namespace korvant::report
