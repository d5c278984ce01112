// Random bytes through the RTF file parser, with the field and picture readers on their groups;
// the body is copied and written out as a new file with WriteFile, which must read back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "report/rtf_file_parser.h"

using namespace korvant::report;

namespace {

class TFuzzParser : public TRtfFileParser {
public:
    TFuzzParser() { KeepStarred = true; }
    TRtfStringStream Body;

    void OnToken(TRtfTokenizer& t) override { Body.WriteText(t.Text()); }
    void OnText(TRtfTokenizer& t) override {
        char c = t.Token().Char();
        if (c == '{' || c == '}' || c == '\\') Body.WriteText("\\");
        Body.Write(&c, 1);
    }
    bool OnControl(TRtfTokenizer& t) override {
        if (HandleHeaderWord(t)) return true;
        OnToken(t);
        if (t.Kind() == TRtfTokenKind::Bin) Body.WriteText(t.Token().Bin.Bytes());
        return true;
    }
    bool OnDestination(TRtfTokenizer& t, bool starred) override {
        Body.WriteText(starred ? "{\\*" : "{");
        if (HandleHeaderDestination(t, starred)) return true;
        if (t.IsControl("field")) {
            TRtfFieldParser f;
            f.Parse(t);
            Body.WriteText(f.Result.Text());
            return true;
        }
        if (t.IsControl("pict")) {
            TRtfPictReader p;
            p.Parse(t);
            Body.WriteText(std::to_string(p.Picture.Size()));
            return true;
        }
        return false;
    }
    void OnGroupEnd(TRtfTokenizer&) override { Body.WriteText("}"); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TRtfStringStream in(std::string(reinterpret_cast<const char*>(data), size));
    TFuzzParser p;
    try {
        p.ParseFile(in);
    } catch (const std::exception&) {
        return 0;  // "No RTF." or destinations nested too deeply
    }
    TRtfStringStream out;
    p.WriteFile(p.Body, out);
    TRtfFileParser again;
    try {
        again.ParseFile(out);
    } catch (const ENoRtf&) {
        __builtin_trap();  // what WriteFile writes is always RTF
    } catch (const std::exception&) {}
    // The tables alone read back as they were written.
    TRtfStringStream none, tables;
    p.WriteFile(none, tables);
    TRtfFileParser t;
    t.ParseFile(tables);
    const auto& a = p.ColorTable.Colors;
    const auto& b = t.ColorTable.Colors;
    if (b.size() != std::max<std::size_t>(a.size(), 1)) __builtin_trap();
    for (std::size_t i = 1; i < a.size(); ++i)
        if (a[i] != b[i]) __builtin_trap();
    if (t.Fonts.Count() != p.Fonts.Count()) __builtin_trap();
    for (const auto& [n, f] : p.Fonts.Fonts()) {
        const TRtfFontInfo& g = t.Fonts.FontOf(n);
        if (!t.Fonts.HasFont(n) || g.Name != f.Name || g.Family != f.Family ||
            g.CharSet != f.CharSet || g.Pitch != f.Pitch || g.Panose != f.Panose)
            __builtin_trap();
    }
    return 0;
}
