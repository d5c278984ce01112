/*
 * Reads the header of an RTF file into members and writes a new file whose header is rebuilt from
 * them. ParseFile checks the opening and hands over to Parse, which sends words and groups through
 * OnControl and OnDestination to the two header handlers; what these refuse goes on as ordinary
 * content. The code page, default font and font list together decide which text is double-byte, so
 * the handlers give the tokenizer a new DoubleByteSetup whenever one of them is read.
 */
#include "report/rtf_file_parser.h"

#include <cstdio>

namespace korvant::report {

namespace {

// A name written into a table: the bytes that would end or break the entry are escaped.
std::string TableText(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char ch : s) {
        // Unsigned, so that byte F8 passes the test for 0x80 and prints as "\'f8". A negative char
        // would fall under 0x20 instead and print eight hex digits, too many for the buffer.
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\\' || c == '{' || c == '}') {
            out.push_back('\\');
            out.push_back(ch);
        } else if (c == ';' || c < 0x20 || c >= 0x80) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\'%02x", c);
            out += hex;
        } else {
            out.push_back(ch);
        }
    }
    return out;
}

// The header destinations written back as read when the groups are kept: everything of the
// header but the two tables the engine rewrites. Groups such as the list pictures must not
// reach the body, whose handling would take them apart.
bool IsKeptHeaderGroup(const TRtfToken& k) {
    static constexpr std::string_view kWords[] = {"stylesheet",
                                                  "filetbl",
                                                  "listtable",
                                                  "listoverridetable",
                                                  "revtbl",
                                                  "rsidtbl",
                                                  "info",
                                                  "userprops",
                                                  "generator",
                                                  "xmlnstbl",
                                                  "latentstyles",
                                                  "themedata",
                                                  "colorschememapping",
                                                  "datastore",
                                                  "mmathPr",
                                                  "defchp",
                                                  "defpap",
                                                  "listpicture",
                                                  "pgptbl",
                                                  "protusertbl",
                                                  "docvar",
                                                  "upr",
                                                  "fchars",
                                                  "lchars"};
    for (std::string_view w : kWords)
        if (k.IsControl(w)) return true;
    return false;
}

// A header word of letters only; anything else would break the header.
std::string WordOr(const std::string& word, const char* fallback) {
    // "fswiss" passes, while an empty word or one with a digit, such as "f1", gives the fallback.
    if (word.empty()) return fallback;
    for (char c : word)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return fallback;
    return word;
}

}  // namespace

bool TRtfFileParser::HandleHeaderWord(TRtfTokenizer& t) {
    const TRtfToken& k = t.Token();
    if (k.Kind != TRtfTokenKind::Control) return false;
    // ParseFile has already taken the opening \rtf, so one that arrives here is swallowed and
    // changes nothing.
    if (k.IsControl("rtf")) return true;
    if (k.IsControl("ansi") || k.IsControl("mac") || k.IsControl("pc") || k.IsControl("pca")) {
        CharSet = std::string(k.Name());
    } else if (k.IsControl("ansicpg")) {
        CodePage = static_cast<std::uint32_t>(k.ParamOr(0));
        CodePageGiven = true;
        // Sent at once, because the text that follows in the source must already be split by the
        // new code page.
        t.SetDoubleByte(DoubleByteSetup());
    } else if (k.IsControl("deff")) {
        DefFont = k.ParamOr(0);
        t.SetDoubleByte(DoubleByteSetup());
    } else if (k.IsControl("deflang")) {
        DefLang = k.ParamOr(0);
    } else if (k.IsControl("deflangfe")) {
        DefLangFE = k.ParamOr(0);
    } else {
        return false;
    }
    return true;
}

bool TRtfFileParser::HandleHeaderDestination(TRtfTokenizer& t, bool starred) {
    const TRtfToken& k = t.Token();
    if (k.Kind != TRtfTokenKind::Control) return false;
    if (k.IsControl("colortbl")) {
        ColorTable.Clear();
        ColorTable.Parse(t);
    } else if (k.IsControl("fonttbl")) {
        TRtfFontTableReader reader;
        reader.Parse(t);
        // The whole list is replaced, so a second font table does not mix with the first.
        // DoubleByteSetup reads Fonts, hence the order of these lines.
        Fonts = std::move(reader.Fonts);
        FontTableRead = true;
        t.SetDoubleByte(DoubleByteSetup());
    } else if (KeepHeaderGroups && AtTopLevel && IsKeptHeaderGroup(k)) {
        // Both tests come before the group is read: k refers to the tokenizer's current token,
        // which ReadGroupCopy moves on.
        const bool info = k.IsControl("info"), userProps = k.IsControl("userprops");
        std::string group = starred ? "{\\*" : "{";
        group += k.Text();
        // The copy holds only what lies between the destination word and the closing brace, which
        // Parse pushes back. The opening brace, the star and the word are therefore put in front
        // by hand and a brace added behind, giving for example "{\info" + "{\title A}" + "}".
        TRtfStringStream copy = ReadGroupCopy(t);
        group += copy.Text();
        group += '}';
        HeaderGroups.push_back(std::move(group));
        // The source is already past this group, so its values are read from the copy, which comes
        // back rewound.
        if (info) {
            TRtfTokenizer again(copy);
            Info.Parse(again);
        } else if (userProps) {
            TRtfTokenizer again(copy);
            TUserPropsParser props;
            props.Parse(again);
            OnUserProps(props);
        }
    } else if (k.IsControl("info")) {
        Info.Parse(t);
    } else if (k.IsControl("userprops")) {
        TUserPropsParser props;
        props.Parse(t);
        OnUserProps(props);
    } else if (k.IsControl("stylesheet") || k.IsControl("filetbl") || k.IsControl("listtable") ||
               k.IsControl("listoverridetable") || k.IsControl("revtbl")) {
        // Reached when groups are not kept or this one is nested. The closing brace stays unread
        // for the enclosing parse.
        SkipGroup(t);
    } else {
        // Nothing has been read yet, so the caller can still treat the token as ordinary content.
        return false;
    }
    return true;
}

bool TRtfFileParser::OnControl(TRtfTokenizer& t) {
    return HandleHeaderWord(t) || TRtfGroupParser::OnControl(t);
}

bool TRtfFileParser::OnDestination(TRtfTokenizer& t, bool starred) {
    return HandleHeaderDestination(t, starred);
}

void TRtfFileParser::OnUserProps(TUserPropsParser&) {}

void TRtfFileParser::ParseFile(TStream& s) {
    s.Rewind();
    TRtfTokenizer t(s);
    ParseFile(t);
}

void TRtfFileParser::ParseFile(TRtfTokenizer& t) {
    try {
        // The file's opening brace is taken here, outside Parse, so the brace that matches it is
        // the one that ends Parse. A source that runs out within these two tokens, such as an
        // empty one, counts as no RTF.
        t.Next();
        if (t.Kind() != TRtfTokenKind::GroupStart) throw ENoRtf();
        t.Next();
        if (!t.IsControl("rtf")) throw ENoRtf();
    } catch (const ERtfSourceEnded&) {
        throw ENoRtf();
    }
    try {
        Parse(t);
    } catch (const ERTFBreak&) {}
}

TDoubleByteSetup TRtfFileParser::DoubleByteSetup() const {
    TDoubleByteSetup setup;
    setup.DocumentCodePage = CodePage;
    setup.DefaultFont = DefFont;
    // Only fonts whose character set gives a nonzero code page get an entry; the document code
    // page and default font are passed along in any case.
    for (const auto& [number, font] : Fonts.Fonts())
        if (const unsigned cp = DoubleByteCodePageOfCharSet(font.CharSet))
            setup.FontCodePages[number] = cp;
    return setup;
}

std::string TRtfFileParser::HeaderText() const {
    // The code page test below uses the checked word, so a CharSet replaced by "ansi" gets its
    // \ansicpg too. With "mac" and no code page given, the text starts "{\rtf1\mac\deff0". The
    // group is left open for WriteFile to close.
    const std::string charSet = WordOr(CharSet, "ansi");
    std::string out = "{\\rtf1\\" + charSet;
    char buf[160];
    if (CodePageGiven || charSet == "ansi") {
        std::snprintf(buf, sizeof buf, "\\ansicpg%u", CodePage);
        out += buf;
    }
    std::snprintf(buf, sizeof buf, "\\deff%u\\deflang%u\\deflangfe%u\r\n",
                  static_cast<unsigned>(DefFont), static_cast<unsigned>(DefLang),
                  static_cast<unsigned>(DefLangFE));
    return out + buf;
}

std::string TRtfFileParser::FontTableText() const {
    std::string out = "{\\fonttbl\r\n";
    char buf[96];
    for (const auto& [number, font] : Fonts.Fonts()) {
        std::snprintf(buf, sizeof buf, "{\\f%u\\%s", static_cast<unsigned>(number),
                      WordOr(font.Family, "fnil").c_str());
        out += buf;
        // A font without a character set takes the document's (a \mac or \pc document's bytes
        // are no ANSI text): none is added.
        if (font.CharSetGiven || font.CharSet != 0) {
            std::snprintf(buf, sizeof buf, "\\fcharset%u", static_cast<unsigned>(font.CharSet));
            out += buf;
        }
        std::snprintf(buf, sizeof buf, "\\fprq%u", static_cast<unsigned>(font.Pitch));
        out += buf;
        // The space ends \fprq2, so that a name starting with a digit is not read as part of the
        // number. The brace of a panose group ends the word by itself. A plain entry reads
        // "{\f0\fswiss\fcharset0\fprq2 Arial;}".
        if (font.Panose.empty())
            out += ' ';
        else
            out += "{\\*\\panose " + TableText(font.Panose) + "}";
        out += TableText(font.Name);
        // The alternative name has to stand before the semicolon that ends the entry.
        if (!font.AltName.empty()) out += "{\\*\\falt " + TableText(font.AltName) + "}";
        out += ";}\r\n";
    }
    out += "}";
    return out;
}

std::string TRtfFileParser::ColorTableText() const {
    std::string out = "{\\colortbl;\r\n";
    char buf[64];
    // Entry 0 is the automatic colour, already written as the lone semicolon in the opening line.
    // Starting at 1 keeps the other colours at the indexes the body uses; an empty list simply
    // writes no more.
    for (std::size_t i = 1; i < ColorTable.Colors.size(); ++i) {
        std::uint32_t c = ColorTable.Colors[i];
        // Red is the low byte: 0x0080FF gives "\red255\green128\blue0;".
        std::snprintf(buf, sizeof buf, "\\red%u\\green%u\\blue%u;\r\n", c & 0xFF, (c >> 8) & 0xFF,
                      (c >> 16) & 0xFF);
        out += buf;
    }
    out += "}";
    return out;
}

void TRtfFileParser::WriteFile(TStream& body, TStream& target) const {
    std::string head = HeaderText() + FontTableText() + ColorTableText();
    for (const std::string& group : HeaderGroups) head += group;
    if (auto* memory = dynamic_cast<TMemoryStream*>(&target))  // one allocation, not three
        memory->Bytes().reserve(memory->Bytes().size() + head.size() + body.Size() + 1);
    target.WriteText(head);
    // The body is copied from its start wherever it was left. It must bring no outer braces of its
    // own, since the header opened the file's group and the last write closes it.
    body.Rewind();
    target.CopyFrom(body);
    target.WriteText("}");
}

}  // namespace korvant::report
