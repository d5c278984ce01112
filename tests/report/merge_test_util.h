// Helpers of the merge tests: templates from body text, and the text of a merged document.
#pragma once

#include <string>

#include "report/merge_engine.h"
#include "report/rtf_file_parser.h"
#include "report/rtf_stream.h"

namespace mergetest {

// A template: a minimal header and the body as written (RTF).
inline std::string Template(const std::string& body) {
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}"
           "{\\colortbl;\\red255\\green0\\blue0;}\r\n" +
           body + "}";
}

// The text of an RTF document: paragraphs and line breaks as "\n", page breaks as "\f",
// non-breaking spaces as "~".
class TTextOf : public korvant::report::TRtfFileParser {
public:
    bool OnControl(korvant::report::TRtfTokenizer& t) override {
        if (HandleHeaderWord(t)) return true;
        if (t.IsControl("par") || t.IsControl("line"))
            Text += '\n';
        else if (t.IsControl("page") || t.IsControl("sect"))
            Text += '\f';
        else if (t.IsControl("~"))
            Text += '~';
        else if (t.IsControl("tab"))
            Text += '\t';
        return true;
    }
    bool OnDestination(korvant::report::TRtfTokenizer& t, bool starred) override {
        if (HandleHeaderDestination(t, starred)) return true;
        // A field's instruction and other starred groups are no text, as for every reader.
        if (starred || t.IsControl("fldinst")) {
            korvant::report::SkipGroup(t);
            return true;
        }
        return false;
    }
    void OnText(korvant::report::TRtfTokenizer& t) override { Text += t.Token().Char(); }
    std::string Text;
};

inline std::string TextOf(const std::string& rtf) {
    korvant::report::TRtfStringStream s(rtf);
    TTextOf p;
    p.ParseFile(s);
    return p.Text;
}

// Merges `body` with the engine and returns the merged RTF.
inline std::string Merge(korvant::report::TRtfExtended& engine, const std::string& body) {
    korvant::report::TRtfStringStream source(Template(body));
    korvant::report::TMemoryStream target;
    engine.Convert(source, target);
    return target.Bytes();
}

inline std::string MergeText(korvant::report::TRtfExtended& engine, const std::string& body) {
    const std::string rtf = Merge(engine, body);
    return rtf.empty() ? std::string() : TextOf(rtf);
}

}  // namespace mergetest
