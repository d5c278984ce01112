// Tokenizing and parsing a 20 MB RTF document: text paragraphs with formatting, special
// characters, fields and hexadecimal pictures, as the templates and merged documents hold.
#include <benchmark/benchmark.h>

#include <string>

#include "report/rtf_file_parser.h"

using namespace korvant::report;

namespace {

// Measures three stages on one generated document: tokenizing alone, parsing with the body copied,
// and the same followed by writing the file. The document is built on first use, before the timed
// loops, and shared by reference. ParseFile drives TCopyParser through its overrides, which gather
// in Body what the last stage hands to WriteFile.
const std::string& Document() {
    static const std::string doc = [] {
        std::string d =
            "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1044{\\fonttbl{"
            "\\f0\\fswiss\\fcharset0\\fprq2"
            "{\\*\\panose 020b0604020202020204}Arial;}{\\f1\\froman\\fcharset0 Times New "
            "Roman;}}\r\n"
            "{\\colortbl;\\red0\\green0\\blue0;\\red255\\green0\\blue0;}\r\n"
            "{\\info{\\title Tilbud}{\\creatim\\yr2026\\mo3\\dy17\\hr10\\min5}}\r\n";
        const std::string para =
            "\\pard\\plain\\s0\\ql\\li360\\ri0\\sb120\\sa60\\widctlpar\\f0\\fs20 Leasingavtale for "
            "{\\b kunde} {\\i Ol\\'e6\\'f8\\'e5 Hansen} med m\\'e5nedlig leie {Belop[T0]} kr, "
            "{\\field{\\*\\fldinst {\\f1 MERGEFIELD Navn \\\\* MERGEFORMAT}}{\\fldrslt {\\f1 "
            "Navn}}}"
            "\\tab\\ldblquote sitat\\rdblquote  og @IF(x=1) tekst uten formatering som er lang nok "
            "til at linjene brytes av tekstbehandleren.\\par\r\n";
        std::string pict = "{\\pict\\pngblip\\picw2000\\pich1000\\picwgoal1134\\pichgoal567\r\n";
        // 78 hexadecimal digits and a line break make 80 characters, so 512 lines come to 40 960.
        for (int line = 0; line < 512; ++line) {
            pict +=
                "89504e470d0a1a0a0000000d4948445200000100000000800806000000e0a0b1c2d3e4f5a6b7c8";
            pict += "\r\n";
        }
        pict += "}";
        const std::size_t target = 20u * 1024 * 1024;
        // The size is tested before each paragraph but not before the picture, so the text passes
        // the target by at most one paragraph, one picture and the closing brace.
        while (d.size() < target) {
            for (int i = 0; i < 200 && d.size() < target; ++i) d += para;
            d += pict;
        }
        d += "}";
        return d;
    }();
    return doc;
}

void BM_Tokenize(benchmark::State& state) {
    const std::string& doc = Document();
    TRtfStringStream s(doc);
    for (auto _ : state) {
        // The stream outlives the rounds, and the previous one read it to its end.
        s.Rewind();
        TRtfTokenizer t(s);
        std::size_t n = 0;
        try {
            // ERtfSourceEnded is the normal way out of this loop, so one throw and catch belongs
            // to the time of each round.
            for (;;) {
                t.Next();
                t.MapSpecial();
                ++n;
            }
        } catch (const ERtfSourceEnded&) {}
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_Tokenize)->Unit(benchmark::kMillisecond);

// The file parser with the field and picture readers and a body copied token by token, as the
// merge engine passes a template through.
class TCopyParser : public TRtfFileParser {
public:
    TCopyParser() { KeepStarred = true; }
    TRtfStringStream Body;
    void OnToken(TRtfTokenizer& t) override { Body.WriteText(t.Text()); }
    void OnText(TRtfTokenizer& t) override {
        char c = t.Token().Char();
        Body.Write(&c, 1);
    }
    bool OnDestination(TRtfTokenizer& t, bool starred) override {
        // Header groups are offered first, before the brace is written, so that those accepted
        // here add nothing to Body.
        if (HandleHeaderDestination(t, starred)) return true;
        Body.WriteText(starred ? "{\\*" : "{");
        if (t.IsControl("field")) {
            // Only the result text goes to Body; the instruction is parsed, and so timed, but not
            // copied.
            TRtfFieldParser f;
            f.Parse(t);
            Body.WriteText(f.Result.Text());
            return true;
        }
        if (t.IsControl("pict")) {
            TRtfPictReader p;
            p.Parse(t);
            return true;
        }
        // The group's contents go on through the other overrides, and OnGroupEnd writes the brace
        // that closes the one above.
        return false;
    }
    void OnGroupEnd(TRtfTokenizer&) override { Body.WriteText("}"); }
};

void BM_ParseFile(benchmark::State& state) {
    const std::string& doc = Document();
    TRtfStringStream s(doc);
    for (auto _ : state) {
        // Body only grows, so each round needs a new parser.
        TCopyParser p;
        p.Body.Bytes().reserve(doc.size());
        p.ParseFile(s);
        benchmark::DoNotOptimize(p.Body.Size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_ParseFile)->Unit(benchmark::kMillisecond);

void BM_ParseAndWriteFile(benchmark::State& state) {
    const std::string& doc = Document();
    TRtfStringStream s(doc);
    for (auto _ : state) {
        TCopyParser p;
        p.Body.Bytes().reserve(doc.size());
        p.ParseFile(s);
        TRtfStringStream out;
        p.WriteFile(p.Body, out);
        benchmark::DoNotOptimize(out.Size());
    }
    // Counts the source bytes, not those in out, so the rate compares directly with BM_ParseFile.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_ParseAndWriteFile)->Unit(benchmark::kMillisecond);

}  // namespace
