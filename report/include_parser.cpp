/*
 * Adapts the body of one RTF file for use inside another. Include parses the source; the base
 * class takes the header words and groups, and the callbacks copy the rest into body_, giving font
 * and colour words the host's numbers. Both number maps are made when the first body content
 * arrives, so the source's tables must come before it. groups_ remembers for each open group
 * whether its brace was written, so that the braces in body_ stay paired.
 */
#include "report/include_parser.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace korvant::report {
namespace {

// Control words whose parameter is a colour index.
constexpr std::array<std::string_view, 15> kColorWords = {
    "cf",    "cb",      "highlight", "chcbpat", "chcfpat", "clcbpat",    "clcfpat",   "cbpat",
    "cfpat", "trcbpat", "trcfpat",   "brdrcf",  "ulc",     "clcbpatraw", "clcfpatraw"};

bool isColorWord(const TRtfToken& tok) {
    for (std::string_view w : kColorWords)
        if (tok.IsControl(w)) return true;
    return false;
}

bool isHeaderWord(const TRtfToken& tok) {
    static constexpr std::string_view kWords[] = {"header",  "footer",  "headerl", "headerr",
                                                  "headerf", "footerl", "footerr", "footerf"};
    for (std::string_view w : kWords)
        if (tok.IsControl(w)) return true;
    return false;
}

bool isSectionWord(const TRtfToken& tok) {
    static constexpr std::string_view kWords[] = {"pgnstarts", "pgnrestart", "headery",
                                                  "footery",   "landscape",  "lndscpsxn"};
    for (std::string_view w : kWords)
        if (tok.IsControl(w)) return true;
    return false;
}

}  // namespace

TRtfIncludeParser::TRtfIncludeParser(TRtfFileParser& host, TIncludeOptions options)
    : host_(host), options_(options) {
    KeepStarred = true;
}

// The first callback that gets past the header runs this, and later calls return at once. Entry 0
// of the colour table is the automatic colour and is not mapped, so \cf0 stays \cf0.
void TRtfIncludeParser::MapTables() {
    if (mapped_) return;
    mapped_ = true;
    for (const auto& [number, font] : Fonts.Fonts()) fontMap_[number] = host_.Fonts.AddFont(font);
    for (int i = 1; i < ColorTable.Count(); ++i)
        colorMap_[i] = host_.ColorTable.AddColor(ColorTable.Colors[static_cast<size_t>(i)]);
}

void TRtfIncludeParser::EmitWord(const TRtfToken& tok, int param) {
    char buf[48];
    // The space ends the word: without it, \f5 before the text 12 would be read as \f512.
    std::snprintf(buf, sizeof buf, "%d ", param);
    body_ += '\\';
    body_ += tok.Name();
    body_ += buf;
}

// Each call adds one entry to groups_, also for a group consumed here, because OnGroupEnd removes
// one per group.
bool TRtfIncludeParser::OnDestination(TRtfTokenizer& t, bool starred) {
    if (HandleHeaderDestination(t, starred)) {
        groups_.push_back(false);
        return true;
    }
    MapTables();
    const TRtfToken& tok = t.Token();
    if (!options_.KeepHeaders && tok.Kind == TRtfTokenKind::Control && isHeaderWord(tok)) {
        SkipGroup(t);
        groups_.push_back(false);
        return true;
    }
    Emit(starred ? "{\\*" : "{");
    groups_.push_back(true);
    return false;
}

bool TRtfIncludeParser::OnControl(TRtfTokenizer& t) {
    if (HandleHeaderWord(t)) return true;
    MapTables();
    const TRtfToken& tok = t.Token();
    if (tok.Kind == TRtfTokenKind::Star) {  // "\*" of a group whose word is offered next
        return true;
    }
    if (tok.Kind == TRtfTokenKind::Control) {
        if (!options_.KeepSection && isSectionWord(tok)) return true;
        if ((tok.IsControl("f") || tok.IsControl("af")) && tok.HasParam) {
            const auto m = fontMap_.find(tok.Param);
            // A number the source never defined is kept as it stands.
            EmitWord(tok, m == fontMap_.end() ? tok.Param : m->second);
            return true;
        }
        if (isColorWord(tok) && tok.HasParam) {
            const auto m = colorMap_.find(tok.Param);
            // With colour 2 of the source stored as 7 in the host, \cf2 becomes \cf7.
            EmitWord(tok, m == colorMap_.end() ? (tok.Param == 0 ? 0 : tok.Param) : m->second);
            return true;
        }
        if (tok.IsControl("pard") || tok.IsControl("plain")) {
            Emit(tok.Text());
            // \plain returns to the default font, which in the host may be another face, so the
            // source's own default is named explicitly: mapped to 5, it adds \f5.
            const auto m = fontMap_.find(DefFont);
            if (m != fontMap_.end()) {
                char buf[32];
                std::snprintf(buf, sizeof buf, "\\f%d ", m->second);
                Emit(buf);
            }
            return true;
        }
    }
    OnToken(t);
    return true;
}

void TRtfIncludeParser::OnGroupEnd(TRtfTokenizer&) {
    if (groups_.empty()) return;  // more "}" than "{": dropped
    if (groups_.back()) Emit("}");
    groups_.pop_back();
}

void TRtfIncludeParser::OnText(TRtfTokenizer& t) {
    MapTables();
    const char c = t.Token().Char();
    // Text that came from a special symbol must stay escaped; a byte of a double-byte character
    // is written as "\'hh", whatever it is.
    if (t.Token().DoubleByte) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\'%02x", static_cast<unsigned char>(c));
        Emit(buf);
    } else if (c == '\\' || c == '{' || c == '}') {
        Emit("\\");
        Emit(std::string_view(&c, 1));
    } else if (static_cast<unsigned char>(c) >= 0x80 || static_cast<unsigned char>(c) < 0x20) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\'%02x", static_cast<unsigned char>(c));
        Emit(buf);
    } else {
        Emit(std::string_view(&c, 1));
    }
}

void TRtfIncludeParser::OnToken(TRtfTokenizer& t) {
    const TRtfToken& tok = t.Token();
    Emit(tok.Text());
    if (tok.Kind == TRtfTokenKind::Bin) Emit(tok.Bin.Bytes());
}

std::string TRtfIncludeParser::Include(TStream& source) {
    body_.clear();
    groups_.clear();
    ParseFile(source);
    // A source without body content has not triggered the mapping yet, and its fonts and colours
    // must still reach the host.
    MapTables();
    for (; !groups_.empty(); groups_.pop_back())
        if (groups_.back()) Emit("}");
    return std::move(body_);
}

// The parser and its reference to the host last only as long as this constructor.
TRtfIncludeStream::TRtfIncludeStream(TStream& source, TRtfFileParser& host,
                                     TIncludeOptions options) {
    TRtfIncludeParser parser(host, options);
    Assign(parser.Include(source));
}

}  // namespace korvant::report
