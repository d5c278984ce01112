// A whole RTF file: the header values and tables are read into the parser; the body goes to
// the hooks of a derived class; WriteFile writes a new file around a body.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "report/rtf_parser.h"
#include "report/rtf_readers.h"

namespace korvant::report {

// Raised by a hook to stop reading a file early; ParseFile ends without error.
class ERTFBreak : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The source is not an RTF file: "No RTF.".
class ENoRtf : public std::runtime_error {
public:
    ENoRtf() : std::runtime_error("No RTF.") {}
};

class TRtfFileParser : public TRtfGroupParser {
public:
    // Header words: consumed by HandleHeaderWord, the rest goes to TRtfGroupParser (OnToken).
    bool OnControl(TRtfTokenizer& t) override;
    // Header tables and skipped destinations: HandleHeaderDestination.
    bool OnDestination(TRtfTokenizer& t, bool starred) override;
    // Called with the user properties of the file (default: nothing).
    virtual void OnUserProps(TUserPropsParser& props);

    // Reads a whole file from its start: "{" and "\rtf" (else ENoRtf), then the rest of the
    // file. ERTFBreak from a hook stops the reading quietly.
    void ParseFile(TStream& s);
    // The same from the current position of a tokenizer the caller owns.
    void ParseFile(TRtfTokenizer& t);
    // Writes "{\rtf1" with the header values, the font table, the colour table, the kept header
    // groups, all bytes of `body` and "}" to `target` at its position.
    void WriteFile(TStream& body, TStream& target) const;

    // For derived classes that override the hooks: they return true when the word or group was
    // one of the header's and has been dealt with.
    bool HandleHeaderWord(TRtfTokenizer& t);
    bool HandleHeaderDestination(TRtfTokenizer& t, bool starred);

    // Which text of this file is double-byte, from its code page and font table.
    TDoubleByteSetup DoubleByteSetup() const;

    // The texts WriteFile writes for the tables.
    std::string FontTableText() const;
    std::string ColorTableText() const;
    std::string HeaderText() const;

    std::string CharSet = "ansi";
    std::uint32_t CodePage = 1252;
    std::int32_t DefFont = 0;
    std::int32_t DefLang = 1044;
    std::int32_t DefLangFE = 1033;
    TFontList Fonts;
    TColorTableParser ColorTable;
    TInfoGroupParser Info;
    bool FontTableRead = false;
    // Whether the source named its code page (\ansicpg); a file that did not gets none written
    // unless its character set is ANSI, whose code page 1252 is then written.
    bool CodePageGiven = false;

    // Keep the header groups that are not rewritten (style sheet, list tables, revision table,
    // information, user properties, generator, latent styles, theme data ...) as read, in
    // HeaderGroups, for WriteFile to write them back. The information and user properties are
    // still read into Info and OnUserProps.
    bool KeepHeaderGroups = false;
    std::vector<std::string> HeaderGroups;
    // Whether the group being started is one of the file's own (not nested in another); only
    // such groups are kept as header groups. A derived reader that tracks its groups sets it.
    bool AtTopLevel = true;
};

}  // namespace korvant::report
