// Helpers of the layout tests: documents from RTF text, laid out with fixed metrics (every
// character half as wide as the font size, ascent 0.8 and descent 0.2 of the size, so 12-point
// text has 120-twip characters and 240-twip lines).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "report/layout/document_parser.h"
#include "report/layout/page_formatter.h"
#include "report/layout/paragraph.h"
#include "report/rtf_stream.h"

namespace layouttest {

using namespace korvant::layout;

// A document around `body`: Arial as font 0 and a colour table of black, white and red.
inline std::string Rtf(const std::string& body) {
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times "
           "New "
           "Roman;}}{\\colortbl;\\red0\\green0\\blue0;\\red255\\green255\\blue255;\\red255\\green0"
           "\\blue0;}" +
           body + "}";
}

inline std::unique_ptr<TBuildDocument> Read(const std::string& rtf,
                                            const TReadOptions& options = {}) {
    korvant::report::TRtfStringStream s(rtf);
    return ReadRtfDocument(s, options);
}

// The paragraphs (and other items) of the first section.
inline const std::vector<std::unique_ptr<TImage>>& Items(TBuildDocument& d) {
    return d.Sections.front()->Content.Items();
}

inline TAttributedText& Para(TBuildDocument& d, std::size_t i) {
    return dynamic_cast<TAttributedText&>(*Items(d).at(i));
}

// The text of a line: its characters, a space for a tab, "-" for a line broken with a hyphen.
inline std::string LineText(const TAttributedText& p, const TTextLine& l) {
    std::string s;
    const std::string& b = p.Text();
    for (std::size_t i = l.Start; i < l.End;) {
        const auto c = static_cast<unsigned char>(b[i]);
        if (c == kCodeFormat || c == kCodeColor) {
            i += 4;
        } else if (c == kCodeTab || c == kCodeObject) {
            s += ' ';
            i += 3;
        } else {
            if (c >= 32) s += static_cast<char>(c);
            if (c == kCodeNbSpace) s += ' ';
            if (c == kCodeNbHyphen) s += '-';
            ++i;
        }
    }
    if (l.Hyphen) s += '-';
    return s;
}

inline std::vector<std::string> LineTexts(TAttributedText& p, TDrawingSurface& s, int width) {
    p.SetWidth(width);
    p.Format(s, 0);
    std::vector<std::string> out;
    for (const TTextLine* l : p.Lines()) out.push_back(LineText(p, *l));
    return out;
}

// The words of every page of a layout.
inline std::vector<std::vector<std::string>> PageWords(const TDocumentLayout& layout,
                                                       TDrawingSurface& measure) {
    TTextRecorder r(measure);
    std::vector<std::vector<std::string>> out;
    for (const auto& page : layout.Pages) {
        r.Clear();
        PaintPage(page, r, layout.PageCount);
        out.push_back(r.Words());
    }
    return out;
}

// "Line 1" "Line 2" ... as separate paragraphs.
inline std::string Numbered(const std::string& word, int from, int to,
                            const std::string& props = "") {
    std::string s;
    for (int i = from; i <= to; ++i)
        s += "\\pard" + props + " " + word + std::to_string(i) + "\\par ";
    return s;
}

}  // namespace layouttest
