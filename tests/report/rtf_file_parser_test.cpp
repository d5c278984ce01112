#include "report/rtf_file_parser.h"

#include <gtest/gtest.h>

#include "../common/expect_throw.h"

#include <filesystem>
#include <string>

#include "report/rtf_readers.h"
#include "report/rtf_stream.h"

namespace korvant::report {
namespace {

// Reads the rest of the group of `rtf` after its first two tokens ("{" and the destination
// word) with parser P.
template <class P>
void ReadGroup(P& p, const std::string& rtf) {
    TRtfStringStream s(rtf);
    TRtfTokenizer t(s);
    t.Next();
    t.Next();
    p.Parse(t);
}

TEST(RtfReaders, ColorTable) {
    TColorTableParser c;
    ReadGroup(
        c,
        "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green128\\blue255;\\red255\\green0\\blue0;}");
    ASSERT_EQ(c.Count(), 4);  // duplicates stay, so indexes are those of the file
    EXPECT_EQ(c.ColorOf(0), 0u);
    EXPECT_EQ(c.ColorOf(1), 0x0000FFu);
    EXPECT_EQ(c.ColorOf(2), 0xFF8000u);
    EXPECT_EQ(c.ColorOf(4), 0xFFFFFFu);
    EXPECT_EQ(c.ColorOf(-1), 0xFFFFFFu);
    EXPECT_EQ(c.FindColor(0x0000FF), 1);
    EXPECT_EQ(c.FindColor(0x123456), -1);
    EXPECT_EQ(c.AddColor(0xFF8000), 2);
    EXPECT_EQ(c.AddColor(0x123456), 4);
    EXPECT_EQ(c.Count(), 5);
    // Out-of-range parts are clamped to a byte.
    TColorTableParser d;
    ReadGroup(d, "{\\colortbl\\red300\\green-4\\blue7;}");
    EXPECT_EQ(d.ColorOf(0), 0x070000u | 0xFFu);
    // A colour added to an empty table does not become the automatic colour.
    TColorTableParser e;
    EXPECT_EQ(e.AddColor(0x00FF00), 1);
    EXPECT_EQ(e.ColorOf(0), 0u);
    TColorTableParser f;
    EXPECT_EQ(f.AddColor(0), 0);
    EXPECT_EQ(f.Count(), 1);
}

TEST(RtfReaders, FontTable) {
    TRtfFontTableReader r;
    ReadGroup(r,
              "{\\fonttbl{\\f0\\fswiss\\fcharset0\\fprq2{\\*\\panose 020b0604020202020204}Arial;}"
              "{\\f3\\froman\\fcharset2 Symbol{\\*\\falt Sym}{\\*\\fontemb x};}"
              "\\f7\\fnil Caf\\'e9 ;\\f9\\fbidi Arial;}");
    const TFontList& l = r.Fonts;
    EXPECT_EQ(l.Count(), 4);
    EXPECT_EQ(l.FontOf(0).Name, "Arial");
    EXPECT_EQ(l.FontOf(0).Family, "fswiss");
    EXPECT_EQ(l.FontOf(0).CharSet, 0);
    EXPECT_EQ(l.FontOf(0).Pitch, 2);
    EXPECT_EQ(l.FontOf(0).Panose, "020b0604020202020204");
    EXPECT_EQ(l.FontOf(3).Name, "Symbol");
    EXPECT_EQ(l.FontOf(3).AltName, "Sym");
    EXPECT_EQ(l.FontOf(3).CharSet, 2);
    EXPECT_EQ(l.FontOf(7).Name, "Caf\xe9");
    EXPECT_EQ(l.FontOf(5).Name, "Arial");  // an empty number reads as font 0
    EXPECT_FALSE(l.HasFont(5));
    EXPECT_EQ(l.FindName("arial"), 0);  // the first font of a name
    EXPECT_EQ(l.FindName("Times"), -1);

    TFontList m = l;
    TRtfFontInfo times;
    times.Name = "Times New Roman";
    EXPECT_EQ(m.AddFont(times), 10);  // the next number after the highest
    EXPECT_EQ(m.AddFont(times), 10);
    TRtfFontInfo arial;
    arial.Name = "ARIAL";
    EXPECT_EQ(m.AddFont(arial), 0);
    TFontList empty;
    EXPECT_EQ(empty.FontOf(3).Name, "");
    EXPECT_EQ(empty.AddFont(times), 0);
    // Font numbers are not array indexes: a huge number costs nothing, a negative one is ignored.
    TRtfFontTableReader big;
    ReadGroup(big, "{\\fonttbl{\\f2000000000 Big;}{\\f-3 Neg;}}");
    EXPECT_EQ(big.Fonts.Count(), 1);
    EXPECT_EQ(big.Fonts.FontOf(2000000000).Name, "Big");
}

TEST(RtfReaders, InfoAndUserProps) {
    TInfoGroupParser info;
    ReadGroup(info,
              "{\\info{\\title Tilbud}{\\subject Leasing}{\\author Kari}{\\operator Ola}"
              "{\\keywords a b}{\\comment c}{\\doccomm d}{\\*\\company ACME}{\\version2}"
              "{\\creatim\\yr2026\\mo3\\dy17\\hr9\\min30}{\\revtim\\yr2026\\mo13\\dy1}}");
    EXPECT_EQ(info.Title, "Tilbud");
    EXPECT_EQ(info.Subject, "Leasing");
    EXPECT_EQ(info.Author, "Kari");
    EXPECT_EQ(info.Operator, "Ola");
    EXPECT_EQ(info.Keywords, "a b");
    EXPECT_EQ(info.Comment, "c");
    EXPECT_EQ(info.DocComment, "d");
    EXPECT_EQ(info.CreationTime, RtfEncodeDateTime(2026, 3, 17, 9, 30, 0));
    EXPECT_EQ(info.RevisionTime, -1);
    EXPECT_EQ(info.PrintTime, -1);

    TUserPropsParser props;
    ReadGroup(props,
              "{\\*\\userprops {\\propname IncludeText}\\proptype30{\\staticval mal.rtf}"
              "{\\propname Say}\\proptype30{\\staticval \"hi\"}"
              "{\\propname execsql}\\proptype30{\\staticval SELECT 1}}");
    EXPECT_EQ(props.Properties, "\"IncludeText=mal.rtf\",\"Say=\"\"hi\"\"\",\"execsql=SELECT 1\"");
    EXPECT_EQ(props.IncludeFile, "mal.rtf");
    EXPECT_EQ(props.ExecSql, "SELECT 1");
    ASSERT_EQ(props.Props.size(), 3u);
    EXPECT_EQ(props.Props[1].Name, "Say");
    EXPECT_EQ(props.Props[1].Type, 30);
}

TEST(RtfReaders, FieldGroup) {
    TRtfFieldParser f;
    ReadGroup(f,
              "{\\field\\flddirty\\fldlock0{\\*\\fldinst {\\b MERGEFIELD}  navn \\\\* UPPER}"
              "{\\fldrslt {\\b\\'c5se}}}");
    EXPECT_TRUE(f.FldDirty);
    EXPECT_FALSE(f.FldLock);
    EXPECT_FALSE(f.FldEdit);
    EXPECT_TRUE(f.HasInstruction);
    EXPECT_EQ(f.Instruction.Text(), "{\\b MERGEFIELD}  navn \\\\* UPPER");
    EXPECT_EQ(f.Result.Text(), "{\\b \\'c5se}");
}

TEST(RtfReaders, Pictures) {
    TRtfPictReader p;
    ReadGroup(p,
              "{\\pict\\pngblip\\picw200\\pich100\\picwgoal2000\\pichgoal1000\\piccropl1\\piccropr2"
              "\\piccropt3\\piccropb4\\picscalex50{\\*\\blipuid 1234}\r\n89504e\r\n470d0a1a0}");
    EXPECT_EQ(p.Kind, TRtfPictKind::Png);
    EXPECT_EQ(p.PicW, 200);
    EXPECT_EQ(p.PicHGoal, 1000);
    EXPECT_EQ(p.CropL + p.CropR + p.CropT + p.CropB, 10);
    EXPECT_EQ(p.ScaleX, 50);
    EXPECT_EQ(p.ScaleY, 100);
    // The starred uid group is skipped; odd trailing digit dropped.
    EXPECT_EQ(p.Picture.Bytes(), "\x89PNG\r\n\x1a");

    TRtfPictReader w;
    ReadGroup(w, "{\\pict\\wmetafile8\\picw2540\\pich5080 0102}");
    EXPECT_EQ(w.Kind, TRtfPictKind::WindowsMetafile);
    EXPECT_EQ(w.MappingMode, 8);
    const std::string& b = w.Picture.Bytes();
    ASSERT_EQ(b.size(), 24u);
    // Key, handle, box 0 0 1440 2880, 1440 per inch, reserved, checksum; then the data.
    const unsigned char want[22] = {0xD7, 0xCD, 0xC6, 0x9A, 0,    0, 0, 0, 0, 0, 0xA0,
                                    0x05, 0x40, 0x0B, 0xA0, 0x05, 0, 0, 0, 0, 0, 0};
    std::uint16_t sum = 0;
    for (int i = 0; i < 10; ++i)
        sum ^= static_cast<std::uint16_t>(want[2 * i] | want[2 * i + 1] << 8);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(static_cast<unsigned char>(b[i]), want[i]) << i;
    EXPECT_EQ(static_cast<unsigned char>(b[20]) | static_cast<unsigned char>(b[21]) << 8, sum);
    EXPECT_EQ(b.substr(22), "\x01\x02");

    // Binary data goes after the same header; a huge \bin count takes what is there.
    TRtfPictReader bin;
    ReadGroup(bin, std::string("{\\pict\\wmetafile8\\picw1\\pich1\\bin3 \0}{", 38) + "}");
    EXPECT_EQ(bin.Picture.Bytes().substr(22), std::string("\0}{", 3));
    TRtfPictReader huge;
    ReadGroup(huge, "{\\pict\\jpegblip\\bin99999999999 abc");
    EXPECT_EQ(huge.Kind, TRtfPictKind::Jpeg);
    EXPECT_EQ(huge.Picture.Bytes(), "abc");
}

// A file parser whose body is copied raw, as the merge engine passes it through.
class TBodyCopy : public TRtfFileParser {
public:
    TBodyCopy() { KeepStarred = true; }
    TRtfStringStream body;
    std::string userProps;
    bool breakAtStop = false;
    void OnToken(TRtfTokenizer& t) override {
        if (breakAtStop && t.IsControl("stop")) throw ERTFBreak("Meta Only");
        body.WriteText(t.Text());
    }
    bool OnDestination(TRtfTokenizer& t, bool starred) override {
        if (HandleHeaderDestination(t, starred)) {
            body.WriteText("{");  // its "}" comes through OnGroupEnd
            return true;
        }
        body.WriteText(starred ? "{\\*" : "{");
        return false;
    }
    void OnText(TRtfTokenizer& t) override {
        char c = t.Token().Char();
        if (c == '{' || c == '}' || c == '\\') body.WriteText("\\");
        body.Write(&c, 1);
    }
    void OnUserProps(TUserPropsParser& p) override { userProps = p.Properties; }
};

TEST(RtfFileParser, HeaderTablesAndBody) {
    const std::string rtf =
        "{\\rtf1\\mac\\ansicpg10000\\deff2\\deflang1033\\deflangfe1044"
        "{\\fonttbl{\\f2\\fswiss Arial;}}{\\colortbl;\\red1\\green2\\blue3;}"
        "{\\stylesheet{\\s0 Normal;}}{\\*\\listtable{\\list x}}{\\*\\listoverridetable y}"
        "{\\*\\revtbl {Unknown;}}{\\*\\filetbl z}"
        "{\\info{\\title T}}{\\*\\userprops {\\propname A}\\proptype30{\\staticval 1}}"
        "\\pard Tekst {\\*\\unknown kept}\\par}trailing";
    TBodyCopy p;
    TRtfStringStream s(rtf);
    p.ParseFile(s);
    EXPECT_EQ(p.CharSet, "mac");
    EXPECT_EQ(p.CodePage, 10000u);
    EXPECT_EQ(p.DefFont, 2);
    EXPECT_EQ(p.DefLang, 1033);
    EXPECT_EQ(p.DefLangFE, 1044);
    EXPECT_TRUE(p.FontTableRead);
    EXPECT_EQ(p.Fonts.FontOf(2).Name, "Arial");
    EXPECT_EQ(p.ColorTable.ColorOf(1), 0x030201u);
    EXPECT_EQ(p.Info.Title, "T");
    EXPECT_EQ(p.userProps, "\"A=1\"");
    // Tables and skipped destinations leave only their braces; the unknown starred group is
    // passed on because the parser keeps such groups.
    EXPECT_EQ(p.body.Text(), "{}{}{}{}{}{}{}{}{}\\pard Tekst {\\*\\unknown kept}\\par ");
}

TEST(RtfFileParser, DefaultsAndBreak) {
    TBodyCopy p;
    p.breakAtStop = true;
    TRtfStringStream s("{\\rtf1 a\\stop b}");
    p.ParseFile(s);
    EXPECT_EQ(p.body.Text(), "a");
    EXPECT_EQ(p.CharSet, "ansi");
    EXPECT_EQ(p.CodePage, 1252u);
    EXPECT_EQ(p.DefFont, 0);
    EXPECT_EQ(p.DefLang, 1044);
    EXPECT_EQ(p.DefLangFE, 1033);
    EXPECT_FALSE(p.FontTableRead);
    // Without the keep flag an unknown starred group is skipped (the base OnControl takes every
    // word, so only a parser that declines the word skips it).
    struct TDecline : TRtfFileParser {
        std::string text;
        bool OnControl(TRtfTokenizer& t) override { return HandleHeaderWord(t); }
        void OnText(TRtfTokenizer& t) override { text += t.Token().Char(); }
    } d;
    TRtfStringStream s2("{\\rtf1 a{\\*\\generator Word;}b{\\stylesheet x}c}");
    d.ParseFile(s2);
    EXPECT_EQ(d.text, "abc");
}

TEST(RtfFileParser, NoRtf) {
    for (const char* bad :
         {"", "{", "rtf1", "{\\rtf", "{\\rtfx1}", "{\\ansi}", " {\\rtf1}", "\\rtf1"}) {
        SCOPED_TRACE(bad);
        TRtfFileParser p;
        TRtfStringStream s(bad);
        if (std::string(bad) == "{\\rtf") {
            EXPECT_NO_THROW(p.ParseFile(s));  // the whole header word is there
            continue;
        }
        EXPECT_THROW_MSG(p.ParseFile(s), ENoRtf, "No RTF.");
    }
    // Leading line breaks are skipped like everywhere.
    TRtfFileParser ok;
    TRtfStringStream s("\r\n{\\rtf1\\ansi x}");
    EXPECT_NO_THROW(ok.ParseFile(s));
}

TEST(RtfFileParser, WriteFileTexts) {
    TRtfFileParser p;
    TRtfStringStream body("\\pard Hei\\par ");
    TRtfStringStream out;
    p.WriteFile(body, out);
    EXPECT_EQ(out.Text(),
              "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1044\\deflangfe1033\r\n"
              "{\\fonttbl\r\n}"
              "{\\colortbl;\r\n}"
              "\\pard Hei\\par }");

    // A table that holds only the automatic colour writes the same text.
    TRtfFileParser a;
    TRtfStringStream autoOnly("{\\rtf1{\\colortbl;}}");
    a.ParseFile(autoOnly);
    EXPECT_EQ(a.ColorTable.Count(), 1);
    EXPECT_EQ(a.ColorTableText(), "{\\colortbl;\r\n}");

    TRtfFileParser q;
    TRtfStringStream src(
        "{\\rtf1\\ansi\\deff1{\\fonttbl{\\f1\\froman\\fcharset0\\fprq2{\\*\\panose "
        "02020603050405020304}"
        "Times New Roman;}{\\f0\\fswiss\\fcharset186 Arial;}{\\f4 Odd\\{\\}\\\\;}}"
        "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}x}");
    q.ParseFile(src);
    EXPECT_EQ(
        q.FontTableText(),
        "{\\fonttbl\r\n"
        "{\\f0\\fswiss\\fcharset186\\fprq0 Arial;}\r\n"
        "{\\f1\\froman\\fcharset0\\fprq2{\\*\\panose 02020603050405020304}Times New Roman;}\r\n"
        "{\\f4\\fnil\\fprq0 Odd\\{\\}\\\\;}\r\n"  // no character set given: none written
        "}");
    EXPECT_EQ(q.ColorTableText(),
              "{\\colortbl;\r\n\\red255\\green0\\blue0;\r\n\\red0\\green0\\blue255;\r\n}");
    // A name in double-byte letters and its alternative name come back as they were read.
    TRtfFileParser j;
    TRtfStringStream jsrc(
        "{\\rtf1{\\fonttbl{\\f3\\fnil\\fcharset128 \\'82\\'6c\\'82\\'72{\\*\\falt MS Mincho};}}}");
    j.ParseFile(jsrc);
    EXPECT_EQ(j.FontTableText(),
              "{\\fonttbl\r\n{\\f3\\fnil\\fcharset128\\fprq0 \\'82l\\'82r{\\*\\falt MS "
              "Mincho};}\r\n}");
    // What is written reads back to the same tables.
    TRtfStringStream empty;
    TRtfStringStream written;
    q.WriteFile(empty, written);
    TRtfFileParser r;
    r.ParseFile(written);
    EXPECT_EQ(r.Fonts.Fonts(), q.Fonts.Fonts());
    EXPECT_EQ(r.ColorTable.Colors, q.ColorTable.Colors);
    EXPECT_EQ(r.DefFont, 1);
}

// A template as a word processor writes it: line breaks between tokens, the usual header
// groups, a header with a field, merge fields in escaped braces, a field and a picture.
TEST(RtfFileParser, WordTemplateReadsAndWritesBack) {
    const std::filesystem::path path =
        std::filesystem::path(KORVANT_TEST_DATA) / "report" / "rtf" / "word_template.rtf";
    TFileStream file(path, TFileStream::TMode::Read);
    TBodyCopy p;
    p.ParseFile(file);
    EXPECT_EQ(p.CodePage, 1252u);
    EXPECT_EQ(p.DefLang, 1044);
    EXPECT_EQ(p.DefLangFE, 1044);
    ASSERT_EQ(p.Fonts.Count(), 4);
    EXPECT_EQ(p.Fonts.FontOf(37).Name, "Arial CE");
    EXPECT_EQ(p.Fonts.FontOf(37).CharSet, 238);
    EXPECT_EQ(p.Fonts.FontOf(1).Panose, "020b0604020202020204");
    ASSERT_EQ(p.ColorTable.Count(), 6);
    EXPECT_EQ(p.ColorTable.ColorOf(2), 0xFF0000u);
    EXPECT_EQ(p.Info.Title, "Tilbud p\xe5 leasing");
    EXPECT_EQ(p.Info.Author, "Kari Nordmann");
    EXPECT_EQ(p.Info.PrintTime, RtfEncodeDateTime(2026, 3, 18, 8, 0, 0));
    EXPECT_EQ(p.userProps, "\"INCLUDETEXT=vedlegg.rtf\"");
    const std::string& body = p.body.Text();
    EXPECT_EQ(body.find("Normal;"), std::string::npos);         // style sheet skipped
    EXPECT_EQ(body.find("listtemplateid"), std::string::npos);  // list table skipped
    EXPECT_NE(body.find("{\\*\\generator Microsoft Word 11.0.6568;}"), std::string::npos);
    EXPECT_NE(body.find("{\\b Kunde: }{\\{Navn\\}}\\par {Bel\xf8p:\\tab }"), std::string::npos);
    EXPECT_NE(body.find("\x93Sitat\x94 \x96 slutt\\par "), std::string::npos);
    EXPECT_NE(body.find("{\\fldrslt {\\f1 \\fs20 \xab"
                        "Adresse\xbb}}"),
              std::string::npos);

    // Written out and read again, the tables and the body stay the same.
    TRtfStringStream out;
    p.WriteFile(p.body, out);
    TBodyCopy q;
    q.ParseFile(out);
    EXPECT_EQ(q.Fonts.Fonts(), p.Fonts.Fonts());
    EXPECT_EQ(q.ColorTable.Colors, p.ColorTable.Colors);
    EXPECT_EQ(q.body.Text(), "{}{}" + body);  // the tables' own braces come first now
}

}  // namespace
}  // namespace korvant::report
