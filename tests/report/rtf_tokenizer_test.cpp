#include "report/rtf_tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/rtf_stream.h"

namespace korvant::report {
namespace {

using K = TRtfTokenKind;

struct Tok {
    K kind;
    std::string text;
    bool operator==(const Tok&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Tok& t) {
    return os << static_cast<int>(t.kind) << ":\"" << t.text << "\"";
}

// Every token of `rtf`, with special symbols mapped unless raw.
std::vector<Tok> Tokens(const std::string& rtf, bool raw = false) {
    TRtfStringStream s(rtf);
    TRtfTokenizer t(s);
    std::vector<Tok> out;
    try {
        for (;;) {
            t.Next();
            if (!raw) t.MapSpecial();
            out.push_back({t.Kind(), std::string(t.Text())});
        }
    } catch (const ERtfSourceEnded& e) {
        EXPECT_STREQ(e.what(), "slutt");
    }
    return out;
}

TEST(RtfTokenizer, KindsAndTexts) {
    EXPECT_EQ(Tokens("{\\*\\fs20 a}\\~"), (std::vector<Tok>{{K::GroupStart, "{"},
                                                            {K::Star, "\\*"},
                                                            {K::Control, "\\fs20 "},
                                                            {K::Text, "a"},
                                                            {K::GroupEnd, "}"},
                                                            {K::Control, "\\~"}}));
    // CR and LF vanish; a tab is \tab; backslash + line break is \par (also after CR LF).
    EXPECT_EQ(Tokens("a\r\nb\tc\\\r\nd\\\ne"), (std::vector<Tok>{{K::Text, "a"},
                                                                 {K::Text, "b"},
                                                                 {K::Control, "\\tab "},
                                                                 {K::Text, "c"},
                                                                 {K::Control, "\\par "},
                                                                 {K::Text, "d"},
                                                                 {K::Control, "\\par "},
                                                                 {K::Text, "e"}}));
    // A control word always ends with one space, also before a line break or other token, so
    // copied token texts never join with what follows.
    EXPECT_EQ(
        Tokens("\\b\r\nx\\i{"),
        (std::vector<Tok>{
            {K::Control, "\\b "}, {K::Text, "x"}, {K::Control, "\\i "}, {K::GroupStart, "{"}}));
    // Only one space belongs to the word; the next is text.
    EXPECT_EQ(Tokens("\\b  x"),
              (std::vector<Tok>{{K::Control, "\\b "}, {K::Text, " "}, {K::Text, "x"}}));
}

TEST(RtfTokenizer, NamesAndParameters) {
    struct Case {
        const char* rtf;
        const char* name;
        bool hasParam;
        int param;
        bool boolean;
        const char* nextText;  // the text token after the word, or "" for none
    };
    const Case cases[] = {
        {"\\fs20", "fs", true, 20, true, ""},
        {"\\li-360 x", "li", true, -360, true, "x"},
        {"\\b", "b", false, 0, true, ""},
        {"\\b0", "b", true, 0, false, ""},
        {"\\ul-x", "ul", false, 0, true, "-"},  // a minus without digits is text
        {"\\f3;", "f", true, 3, true, ";"},
        {"\\fs99999999999999 ", "fs", true, 2147483647, true, ""},
        {"\\fs-99999999999999", "fs", true, -2147483647 - 1, true, ""},
        {"\\par2x", "par", true, 2, true, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rtf);
        TRtfStringStream s(c.rtf);
        TRtfTokenizer t(s);
        t.Next();
        EXPECT_EQ(t.Kind(), K::Control);
        EXPECT_EQ(t.Token().Name(), c.name);
        EXPECT_TRUE(t.IsControl(c.name));
        EXPECT_EQ(t.Token().HasParam, c.hasParam);
        EXPECT_EQ(t.Param(-7), c.hasParam ? c.param : -7);
        EXPECT_EQ(t.ParamBool(), c.boolean);
        if (*c.nextText) {
            t.Next();
            EXPECT_EQ(t.Text(), c.nextText);
        } else {
            EXPECT_THROW(t.Next(), ERtfSourceEnded);
        }
    }
}

TEST(RtfTokenizer, IsControlWantsTheWholeName) {
    TRtfStringStream s("\\fs20 \\f3 \\~\\'e6\\*x");
    TRtfTokenizer t(s);
    t.Next();
    EXPECT_FALSE(t.IsControl("f"));
    EXPECT_TRUE(t.IsControl("fs"));
    EXPECT_FALSE(t.IsControl("fs2"));
    t.Next();
    EXPECT_TRUE(t.IsControl("f"));
    EXPECT_FALSE(t.IsControl("fs"));
    t.Next();
    EXPECT_TRUE(t.IsControl("~"));
    t.Next();
    EXPECT_TRUE(t.IsControl("'"));
    t.Next();
    EXPECT_EQ(t.Kind(), K::Star);
    EXPECT_FALSE(t.IsControl("*"));
    t.Next();
    EXPECT_FALSE(t.IsControl("x"));  // text, not a control
}

TEST(RtfTokenizer, SpecialSymbols) {
    EXPECT_EQ(Tokens("\\'e6\\'C5\\{\\}\\\\\\bullet\\endash\\emdash\\lquote\\rquote\\ldblquote "
                     "\\rdblquote x"),
              (std::vector<Tok>{{K::Text, "\xe6"},
                                {K::Text, "\xc5"},
                                {K::Text, "{"},
                                {K::Text, "}"},
                                {K::Text, "\\"},
                                {K::Text, "\x95"},
                                {K::Text, "\x96"},
                                {K::Text, "\x97"},
                                {K::Text, "\x91"},
                                {K::Text, "\x92"},
                                {K::Text, "\x93"},
                                {K::Text, "\x94"},
                                {K::Text, "x"}}));
    // Raw: the symbols stay controls with their text as read.
    EXPECT_EQ(
        Tokens("\\'e6\\{\\bullet", true),
        (std::vector<Tok>{{K::Control, "\\'e6"}, {K::Control, "\\{"}, {K::Control, "\\bullet "}}));
    // Not special: a word that only starts like one, a \' without digits.
    EXPECT_EQ(
        Tokens("\\bullets\\'zz"),
        (std::vector<Tok>{
            {K::Control, "\\bullets "}, {K::Control, "\\'"}, {K::Text, "z"}, {K::Text, "z"}}));
    // One digit only: its value.
    EXPECT_EQ(Tokens("\\'7;"), (std::vector<Tok>{{K::Text, "\x07"}, {K::Text, ";"}}));
}

TEST(RtfTokenizer, BinaryData) {
    TRtfStringStream s(std::string("\\bin4 a{}\0x\\bin-3 y\\bin99 zz", 28));
    TRtfTokenizer t(s);
    t.Next();
    EXPECT_EQ(t.Kind(), K::Bin);
    EXPECT_EQ(t.Text(), "\\bin4 ");
    EXPECT_EQ(t.Token().Bin.Bytes(), std::string("a{}\0", 4));
    t.Next();
    EXPECT_EQ(t.Text(), "x");
    t.Next();  // negative count: no data
    EXPECT_EQ(t.Kind(), K::Bin);
    EXPECT_EQ(t.Token().Bin.Size(), 0u);
    t.Next();
    EXPECT_EQ(t.Text(), "y");
    t.Next();  // more than the source holds: the rest
    EXPECT_EQ(t.Token().Bin.Bytes(), "zz");
    EXPECT_THROW(t.Next(), ERtfSourceEnded);
    EXPECT_TRUE(t.EndOfSource());
}

TEST(RtfTokenizer, HugeBinCountReadsOnlyWhatIsThere) {
    TRtfStringStream s("{\\bin2147483647 abc");
    TRtfTokenizer t(s);
    t.Next();
    t.Next();
    EXPECT_EQ(t.Token().Param, 2147483647);
    EXPECT_EQ(t.Token().Bin.Bytes(), "abc");
    EXPECT_THROW(t.Next(), ERtfSourceEnded);
}

TEST(RtfTokenizer, PushBackReturnsTheSameToken) {
    TRtfStringStream s("\\b x");
    TRtfTokenizer t(s);
    t.Next();
    t.PushBack();
    EXPECT_TRUE(t.PushedBack());
    t.Next();
    EXPECT_TRUE(t.IsControl("b"));
    t.Next();
    EXPECT_EQ(t.Text(), "x");
    // Push-back works also when the source has ended.
    t.PushBack();
    t.Next();
    EXPECT_EQ(t.Text(), "x");
    EXPECT_THROW(t.Next(), ERtfSourceEnded);
    EXPECT_THROW(t.Next(), ERtfSourceEnded);
}

TEST(RtfTokenizer, TruncatedAndOverlongInput) {
    // Ending inside a control word still gives the word; ending after a backslash or \' ends.
    EXPECT_EQ(Tokens("x\\pa"), (std::vector<Tok>{{K::Text, "x"}, {K::Control, "\\pa "}}));
    EXPECT_EQ(Tokens("x\\"), (std::vector<Tok>{{K::Text, "x"}}));
    EXPECT_EQ(Tokens("x\\'"), (std::vector<Tok>{{K::Text, "x"}, {K::Control, "\\'"}}));
    EXPECT_EQ(Tokens("x\\'4"), (std::vector<Tok>{{K::Text, "x"}, {K::Text, "\x04"}}));

    // A name longer than the token text: the text is cut (keeping the closing space), the whole
    // word is one token, its prefix does not pass for a shorter word, and the next token is intact.
    std::string longName(300, 'q');
    TRtfStringStream s("\\" + longName + "12345678901234567890 y");
    TRtfTokenizer t(s);
    t.Next();
    EXPECT_EQ(t.Text().size(), TRtfToken::MaxText);
    EXPECT_EQ(t.Text().back(), ' ');
    EXPECT_EQ(t.Token().NameLen, 300u);
    EXPECT_FALSE(t.IsControl(longName.substr(0, 78)));
    EXPECT_EQ(t.Param(), 2147483647);
    t.Next();
    EXPECT_EQ(t.Text(), "y");

    // NUL bytes are text characters.
    EXPECT_EQ(Tokens(std::string("a\0\\b\0", 5)),
              (std::vector<Tok>{{K::Text, "a"},
                                {K::Text, std::string(1, '\0')},
                                {K::Control, "\\b "},
                                {K::Text, std::string(1, '\0')}}));
}

TEST(RtfTokenizer, ReadsAcrossItsBufferAndGivesUnreadBytesBack) {
    // Words and minus signs that straddle the 64 KiB read buffer.
    for (std::size_t pad = 65530; pad < 65540; ++pad) {
        std::string rtf(pad, 'a');
        rtf += "\\li-360 b";
        TRtfStringStream s(rtf);
        TRtfTokenizer t(s);
        for (std::size_t i = 0; i < pad; ++i) t.Next();
        t.Next();
        ASSERT_TRUE(t.IsControl("li")) << pad;
        ASSERT_EQ(t.Param(), -360) << pad;
        t.Next();
        ASSERT_EQ(t.Text(), "b");
    }
    TRtfStringStream s("{\\b x}rest");
    {
        TRtfTokenizer t(s);
        for (int i = 0; i < 4; ++i) t.Next();
    }
    EXPECT_EQ(s.Position(), 6u);
    EXPECT_EQ(s.ReadText(100), "rest");
}

TEST(RtfTokenizer, ReadHexAndBinary) {
    TRtfStringStream s("0a1B\r\n2c3 4d5e6}");
    TRtfTokenizer t(s);
    t.Next();  // "0", the first digit
    TMemoryStream out;
    EXPECT_EQ(t.ReadHex(out), 3u);  // the lone "3" before the space is dropped
    EXPECT_EQ(out.Bytes(), "\x0a\x1b\x2c");
    t.Next();
    EXPECT_EQ(t.Text(), " ");
    t.Next();
    EXPECT_EQ(t.ReadHex(out), 2u);  // "6" before the brace is dropped as well
    EXPECT_EQ(out.Bytes(), "\x0a\x1b\x2c\x4d\x5e");
    t.Next();
    EXPECT_EQ(t.Kind(), K::GroupEnd);

    // A long run across the read buffer, with line breaks, decodes every pair.
    std::string hex, want;
    for (int i = 0; i < 100000; ++i) {
        const char* digits = "0123456789abcdef";
        hex += digits[(i >> 4) & 15];
        hex += digits[i & 15];
        want += static_cast<char>(i & 0xFF);
        if (i % 61 == 0) hex += "\r\n";
    }
    TRtfStringStream big(hex + "}");
    TRtfTokenizer tb(big);
    tb.Next();
    TMemoryStream bigOut;
    EXPECT_EQ(tb.ReadHex(bigOut), want.size());
    EXPECT_EQ(bigOut.Bytes(), want);
    tb.Next();
    EXPECT_EQ(tb.Kind(), K::GroupEnd);

    // A run that ends with the source; then ReadBinary copies raw bytes and stops at the end.
    TRtfStringStream s2("ff\\bin3 \\x{yz");
    TRtfTokenizer t2(s2);
    t2.Next();
    TMemoryStream out2;
    EXPECT_EQ(t2.ReadHex(out2), 1u);
    t2.Next();
    EXPECT_EQ(t2.Token().Bin.Bytes(), "\\x{");
    TMemoryStream raw;
    EXPECT_EQ(t2.ReadBinary(raw, 10), 2u);
    EXPECT_EQ(raw.Bytes(), "yz");
    EXPECT_EQ(t2.ReadBinary(raw, -1), 0u);
    EXPECT_THROW(t2.Next(), ERtfSourceEnded);
}

// The text tokens of `rtf` as "d" (a byte of a double-byte character), "f" (a fallback of a
// Unicode character) or "-" (plain), each after its character.
std::string Marks(const std::string& rtf, const TDoubleByteSetup& setup) {
    TRtfStringStream s(rtf);
    TRtfTokenizer t(s);
    t.SetDoubleByte(setup);
    std::string out;
    try {
        for (;;) {
            t.Next();
            t.MapSpecial();
            if (t.Kind() != K::Text) continue;
            out += t.Token().Char();
            out += t.Token().DoubleByte ? 'd' : (t.Token().Fallback ? 'f' : '-');
        }
    } catch (const ERtfSourceEnded&) {}
    return out;
}

TEST(RtfTokenizer, BytesOfDoubleByteCharactersAreText) {
    TDoubleByteSetup japaneseFont;  // a cp1252 document with a Shift-JIS font 5
    japaneseFont.DocumentCodePage = 1252;
    japaneseFont.FontCodePages[5] = 932;
    TDoubleByteSetup chinese;  // a GBK document
    chinese.DocumentCodePage = 936;
    struct Case {
        const char* rtf;
        const TDoubleByteSetup& setup;
        const char* marks;
    } cases[] = {
        // Raw lead bytes: the next byte is the second one, also "{", "}", "\" and "@".
        {"\\f5 \x84{\x84}\x84\\\x83@ a", japaneseFont,
         "\x84"
         "d{d\x84"
         "d}d\x84"
         "d\\d\x83"
         "d@d -a-"},
        // After a "\'hh" lead the second byte may be raw, "\'hh" or an escaped brace.
        {"\\f5 \\'83A\\'83\\'7b\\'83\\}", japaneseFont,
         "\x83"
         "dAd\x83"
         "d{d\x83"
         "d}d"},
        // Font 0 is single-byte; the group of font 5 ends, and with it the double-byte text.
        {"\\f0 \x84{}{\\f5 \x84@}\x84@", japaneseFont,
         "\x84-\x84"
         "d@d\x84-@-"},
        // A "\'hh" lead before a control word, and a byte below 0x40 after a raw lead.
        {"\\f5 \\'84\\par \x84\x31", japaneseFont,
         "\x84"
         "d\x84"
         "d1-"},
        // A whole GBK document: every font, "\plain" too.
        {"\\f1 \xb0\xa1\\plain \\'b0@", chinese,
         "\xb0"
         "d\xa1"
         "d\xb0"
         "d@d"},
        // Unicode fallbacks: \uc counts them and groups keep their own count.
        {"\\u1071 ?a{\\uc2\\u12354 \\'82\\'a0b}\\u8212\\'97c", TDoubleByteSetup{},
         "?fa-\x82"
         "f\xa0"
         "fb-\x97"
         "fc-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rtf);
        EXPECT_EQ(Marks(c.rtf, c.setup), c.marks);
    }
}

}  // namespace
}  // namespace korvant::report
