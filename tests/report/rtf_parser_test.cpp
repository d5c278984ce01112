#include "report/rtf_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "report/rtf_readers.h"
#include "report/rtf_stream.h"

namespace korvant::report {
namespace {

// Writes every hook call as a short line, to check the order and the tokens the hooks see.
class TRecorder : public TRtfGroupParser {
public:
    std::string log;
    bool handleStarredWord = false;  // OnControl claims \*\mine
    void OnToken(TRtfTokenizer& t) override { log += "tok(" + std::string(t.Text()) + ")"; }
    bool OnDestination(TRtfTokenizer& t, bool starred) override {
        log += starred ? "dest*(" : "dest(";
        log += std::string(t.Text()) + ")";
        return false;
    }
    void OnOwnGroupEnd(TRtfTokenizer&) override { log += "own}"; }
    bool OnControl(TRtfTokenizer& t) override {
        if (t.IsControl("mine")) {
            log += "mine";
            return handleStarredWord;
        }
        if (t.IsControl("unknown")) {
            log += "?";
            return false;
        }
        log += "ctl(" + std::string(t.Text()) + ")";
        return true;
    }
    void OnGroupEnd(TRtfTokenizer&) override { log += "}"; }
    void OnText(TRtfTokenizer& t) override { log += t.Token().Char(); }
    void Init() override { log += "init;"; }
};

std::string Record(const std::string& rtf, bool keep, bool handleMine = false) {
    TRtfStringStream s(rtf);
    TRecorder r;
    r.KeepStarred = keep;
    r.handleStarredWord = handleMine;
    r.ParseStream(s);
    return r.log;
}

TEST(RtfParser, HooksAndDestinations) {
    // The parse ends at the "}" that closes its own group and leaves it for the caller.
    EXPECT_EQ(Record("a{\\b b}\\'e6{}c}d", false),
              "adest(\\b )ctl(\\b )b}\xe6"
              "dest(})}cown}");
    // Unknown starred groups: skipped, or passed on when kept; handled when OnControl takes them.
    EXPECT_EQ(Record("{\\*\\unknown x{y}}z", false), "dest*(\\unknown )?}z");
    EXPECT_EQ(Record("{\\*\\unknown x{y}}z", true), "dest*(\\unknown )?xdest(y)y}}z");
    EXPECT_EQ(Record("{\\*\\known x}z", false), "dest*(\\known )ctl(\\known )x}z");
    EXPECT_EQ(Record("{\\*\\mine x{y}}z", false), "dest*(\\mine )mine}z");
    EXPECT_EQ(Record("{\\*\\mine x}z", false, true), "dest*(\\mine )minex}z");
    EXPECT_EQ(Record("{\\*\\mine x{y}}z", true), "dest*(\\mine )minexdest(y)y}}z");
    // "{\*}" and "\*" before text.
    EXPECT_EQ(Record("{\\*}a{\\*b}c", false), "dest*(})}adest*(b)}c");
    EXPECT_EQ(Record("{\\*b}c", true), "dest*(b)b}c");
    // The end of the source ends quietly, also inside a group start.
    EXPECT_EQ(Record("a{\\b", false), "adest(\\b )ctl(\\b )");
    EXPECT_EQ(Record("a{", false), "a");
}

// A hook that runs out of some other source does not end the parse as if this one had ended.
TEST(RtfParser, OnlyItsOwnSourceEndsAParse) {
    struct TReadsElsewhere : TRtfParser {
        void OnText(TRtfTokenizer&) override {
            TRtfStringStream other("");
            TRtfTokenizer t(other);
            t.Next();
        }
    } p;
    TRtfStringStream s("x}");
    EXPECT_THROW(p.ParseStream(s), ERtfSourceEnded);
}

TEST(RtfParser, FactoriesCallInitThenRead) {
    TRtfStringStream s("x{y}z}rest");
    auto p = NewParserOnStream<TRecorder>(s);
    EXPECT_EQ(p->log, "init;xdest(y)y}zown}");
    TRtfStringStream s2("ab}c");
    TRtfTokenizer t(s2);
    auto q = NewParserOn<TRecorder>(t);
    EXPECT_EQ(q->log, "init;abown}");
    t.Next();  // the closing brace was pushed back
    EXPECT_EQ(t.Kind(), TRtfTokenKind::GroupEnd);
    EXPECT_EQ(NewParser<TRecorder>()->log, "init;");
}

TEST(RtfParser, CopierKeepsEveryTokenRaw) {
    TRtfStringStream s("{\\*\\fldinst {\\b\r\nMERGEFIELD}\\'e6\\{\\bin3 a}b x\t\\\n}}after");
    TRtfTokenizer t(s);
    t.Next();
    t.Next();
    t.Next();  // \fldinst
    TRtfStringStream copy = ReadGroupCopy(t);
    EXPECT_EQ(copy.Text(), "{\\b MERGEFIELD}\\'e6\\{\\bin3 a}b x\\tab \\par ");
    EXPECT_EQ(copy.Position(), 0u);
    t.Next();
    EXPECT_EQ(t.Kind(), TRtfTokenKind::GroupEnd);
}

TEST(RtfParser, StringTimeAndSkip) {
    TRtfStringStream s(
        "{\\title Tilbud \\'e6\\'f8\\'e5 {\\i i}\\ldblquote x\\rdblquote {\\*\\bm no}}"
        "{\\creatim\\yr2026\\mo3\\dy17\\hr10\\min5\\sec30}"
        "{\\revtim\\yr2026\\mo2\\dy30}"
        "{\\stylesheet{\\s0 Normal;}}tail");
    TRtfTokenizer t(s);
    t.Next();
    t.Next();
    EXPECT_EQ(ReadGroupText(t), "Tilbud \xe6\xf8\xe5 i\x93x\x94");
    t.Next();
    t.Next();
    t.Next();
    TDateTime created = ReadGroupTime(t);
    TRtfDateParts d = RtfDecodeDateTime(created);
    EXPECT_EQ(d.Year, 2026);
    EXPECT_EQ(d.Month, 3);
    EXPECT_EQ(d.Day, 17);
    EXPECT_EQ(d.Hour, 10);
    EXPECT_EQ(d.Minute, 5);
    EXPECT_EQ(d.Second, 30);
    t.Next();
    t.Next();
    t.Next();
    EXPECT_EQ(ReadGroupTime(t), -1);  // 30 February
    t.Next();
    t.Next();
    t.Next();
    SkipGroup(t);
    t.Next();
    t.Next();
    EXPECT_EQ(t.Text(), "t");
}

TEST(RtfParser, DateTimeEncoding) {
    EXPECT_EQ(RtfEncodeDateTime(1899, 12, 30, 0, 0, 0), 0.0);
    EXPECT_EQ(RtfEncodeDateTime(2000, 1, 1, 12, 0, 0), 36526.5);
    EXPECT_EQ(RtfEncodeDateTime(2024, 2, 29, 0, 0, 0), 45351.0);
    EXPECT_EQ(RtfEncodeDateTime(2023, 2, 29, 0, 0, 0), -1);
    EXPECT_EQ(RtfEncodeDateTime(0, 1, 1, 0, 0, 0), -1);
    EXPECT_EQ(RtfEncodeDateTime(2026, 1, 1, 24, 0, 0), -1);
    TRtfDateParts p = RtfDecodeDateTime(45351.75);
    EXPECT_EQ(p.Year * 10000 + p.Month * 100 + p.Day, 20240229);
    EXPECT_EQ(p.Hour, 18);
}

// A document nested a million groups deep goes through every reader without recursion.
TEST(RtfParser, MillionNestedGroups) {
    const std::size_t depth = 1000000;
    std::string rtf(depth, '{');
    rtf += "\\b x";
    rtf.append(depth, '}');
    rtf += "}";
    {
        TRtfStringStream s(rtf);
        TRtfTokenizer t(s);
        EXPECT_EQ(ReadGroupText(t), "x");
    }
    {
        TRtfStringStream s(rtf);
        TRtfTokenizer t(s);
        EXPECT_EQ(ReadGroupCopy(t).Text(), rtf.substr(0, rtf.size() - 1));
    }
    {
        // Every group start reaches OnDestination and every end OnGroupEnd, without recursion.
        struct TCounter : TRtfGroupParser {
            std::size_t dests = 0, ends = 0, words = 0, own = 0;
            bool OnDestination(TRtfTokenizer&, bool) override { return ++dests, false; }
            void OnGroupEnd(TRtfTokenizer&) override { ++ends; }
            bool OnControl(TRtfTokenizer&) override { return ++words, true; }
            void OnOwnGroupEnd(TRtfTokenizer&) override { ++own; }
        } c;
        TRtfStringStream s(rtf);
        c.ParseStream(s);
        EXPECT_EQ(c.dests, depth);
        EXPECT_EQ(c.ends, depth);
        EXPECT_EQ(c.words, 1u);
        EXPECT_EQ(c.own, 1u);
    }
    // Unterminated: the source ends a million groups deep.
    TRtfStringStream s(std::string(depth, '{'));
    TRtfTokenizer t(s);
    EXPECT_EQ(ReadGroupText(t), "");
}

// Parsers nested inside parsers stop with an error long before the stack runs out.
class TGreedy : public TRtfGroupParser {
public:
    bool OnDestination(TRtfTokenizer& t, bool) override {
        TGreedy inner;
        inner.Parse(t);
        return true;
    }
};

TEST(RtfParser, NestedDestinationsAreLimited) {
    TRtfStringStream fine(std::string(100, '{') + std::string(100, '}'));
    TGreedy{}.ParseStream(fine);
    TRtfStringStream deep(std::string(100000, '{'));
    TGreedy g;
    EXPECT_THROW(g.ParseStream(deep), ERtfTooDeep);
    // The limit counts active parsers only: afterwards parsing works again.
    TGreedy{}.ParseStream(fine);
}

}  // namespace
}  // namespace korvant::report
