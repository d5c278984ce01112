// Reading another RTF file into a document: its fonts and colours are mapped into the
// including document's tables (added when new), its body is rewritten through those maps, and
// braces it leaves open are closed. Used by the template merge (LINK, INSERT) and by the word
// fields that include text.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "report/rtf_file_parser.h"
#include "report/rtf_stream.h"

namespace korvant::report {

struct TIncludeOptions {
    bool KeepHeaders = true;  // header and footer groups
    bool KeepSection = true;  // page-number start/restart, header/footer distance, landscape
};

class TRtfIncludeParser : public TRtfFileParser {
public:
    // `host` is the including document: its font list and colour table receive the new entries.
    TRtfIncludeParser(TRtfFileParser& host, TIncludeOptions options);

    bool OnDestination(TRtfTokenizer& t, bool starred) override;
    bool OnControl(TRtfTokenizer& t) override;
    void OnGroupEnd(TRtfTokenizer& t) override;
    void OnText(TRtfTokenizer& t) override;
    void OnToken(TRtfTokenizer& t) override;

    // Reads a whole RTF file (ENoRtf when it is none) and returns its adapted body.
    std::string Include(TStream& source);

private:
    void MapTables();
    void Emit(std::string_view text) { body_ += text; }
    void EmitWord(const TRtfToken& tok, int param);

    TRtfFileParser& host_;
    TIncludeOptions options_;
    std::map<int, int> fontMap_;
    std::map<int, int> colorMap_;
    bool mapped_ = false;
    std::vector<bool> groups_;  // open groups: whether their "{" was written
    std::string body_;
};

// A string stream holding the adapted body of an included file.
class TRtfIncludeStream : public TRtfStringStream {
public:
    TRtfIncludeStream(TStream& source, TRtfFileParser& host, TIncludeOptions options = {});
};

}  // namespace korvant::report
