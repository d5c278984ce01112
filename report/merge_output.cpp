// Writing the merged document: text and words into the output buffer, the reserved places of
// the document margins and page breaks, and the patch that fills them in after the merge.
#include <algorithm>
#include <array>
#include <cstdio>

#include "report/merge_format.h"
#include "report/merge_state.h"

namespace korvant::report {

namespace {

// A page break is written as "\page ", 102 empty groups and "\dummy": room for the section
// text that the patch after the merge writes over it. Its size is fixed because the breaks'
// positions are taken while the output grows.
constexpr std::size_t kPlaceholderSize = 216;
constexpr std::string_view kPlaceholderStart = "\\page ";
constexpr std::string_view kPlaceholderEnd = "\\dummy";
constexpr std::size_t kPlaceholderGroups = 102;

constexpr std::array<char, kPlaceholderSize> MakePlaceholder() {
    std::array<char, kPlaceholderSize> p{};
    std::size_t n = 0;
    for (char c : kPlaceholderStart) p[n++] = c;
    for (std::size_t i = 0; i < kPlaceholderGroups; ++i) {
        p[n++] = '{';
        p[n++] = '}';
    }
    for (char c : kPlaceholderEnd) p[n++] = c;
    return p;
}
static_assert(kPlaceholderStart.size() + 2 * kPlaceholderGroups + kPlaceholderEnd.size() ==
                  kPlaceholderSize,
              "the placeholder's text must fill exactly its reserved size");
constexpr std::array<char, kPlaceholderSize> kPlaceholder = MakePlaceholder();

void AppendHexByte(std::string& out, char byte) {
    static constexpr char kHex[] = "0123456789abcdef";
    const auto b = static_cast<unsigned char>(byte);
    out += "\\'";
    out += kHex[b >> 4];
    out += kHex[b & 15];
}

}  // namespace

// ---- output ----------------------------------------------------------------------------------

void TMergeRun::WriteRaw(std::string_view text) {
    // The output only grows at its end; its position is set when the merge is done.
    Output.Bytes().append(text);
    if (Logs[1]) Logs[1]->WriteText(text);
    const size_t nl = text.rfind('\n');
    SinceLineBreak =
        nl == std::string_view::npos ? SinceLineBreak + text.size() : text.size() - nl - 1;
}

void TMergeRun::WriteOut(std::string_view text) {
    if (!text.empty() && text.front() == '{') {
        if (Flow.HoistNextGroup && Flow.HoistDepth < 0) {
            // The picture goes one group below the body level.
            Flow.HoistClosed = Flow.Depth;
            Flow.HoistDepth = Flow.Depth;
            WriteRaw(std::string(static_cast<size_t>(Flow.HoistClosed), '}'));
            Flow.HoistNextGroup = false;
        }
        ++Flow.Depth;
        WriteRaw(text);
    } else if (!text.empty() && text.front() == '}') {
        if (Flow.Depth > 0) --Flow.Depth;
        WriteRaw(text);
        if (Flow.HoistDepth >= 0 && Flow.Depth == Flow.HoistDepth) {
            WriteRaw(std::string(static_cast<size_t>(Flow.HoistClosed), '{'));
            Flow.HoistDepth = -1;
            Flow.HoistClosed = 0;
        }
    } else {
        WriteRaw(text);
    }
    if (SinceLineBreak > 80) WriteRaw("\r\n");
}

void TMergeRun::WritePiece(TMergeTextView piece, bool nonBreaking) {
    std::string rtf;
    rtf.reserve(piece.size() + 8);
    for (size_t i = 0; i < piece.size(); ++i) {
        if (piece[i] & kDoubleByteMark) {
            AppendHexByte(rtf, ByteOf(piece[i]));
            continue;
        }
        const char c = ByteOf(piece[i]);  // a value's marked characters are plain text here
        switch (c) {
            case '\r': rtf += "\\line "; break;
            case '\n':
                if (i == 0 || ByteOf(piece[i - 1]) != '\r') rtf += "\\line ";
                break;
            case '\\': rtf += "\\\\"; break;
            case '{': rtf += "\\{"; break;  // a value must not open or close groups
            case '}': rtf += "\\}"; break;
            case ' ': rtf += nonBreaking ? "\\~" : " "; break;
            default: rtf += c; break;
        }
    }
    if (rtf.empty()) return;
    if (!Flow.TextWritten) FirstTextMargins = Flow.Documents.front().Margins;
    WriteOut(rtf);
    Flow.TextWritten = true;
    Flow.Current().HasText = true;
}

void TMergeRun::WritePlainRun(std::string_view text) {
    if (!Flow.TextWritten) FirstTextMargins = Flow.Documents.front().Margins;
    Flow.TextWritten = true;
    Flow.Current().HasText = true;
    std::string& out = Output.Bytes();
    // As WritePlainChar one by one: a line break once a line passes 80 characters.
    while (!text.empty()) {
        const std::size_t room = SinceLineBreak >= 81 ? 1 : 81 - SinceLineBreak;
        const std::size_t take = std::min(text.size(), room);
        out.append(text.substr(0, take));
        text.remove_prefix(take);
        SinceLineBreak += take;
        if (SinceLineBreak > 80) {
            out += "\r\n";
            SinceLineBreak = 0;
        }
    }
}

void TMergeRun::WritePlainChar(TMergeChar mc) {
    if (!Flow.TextWritten) FirstTextMargins = Flow.Documents.front().Margins;
    Flow.TextWritten = true;
    Flow.Current().HasText = true;
    std::string& out = Output.Bytes();
    const char c = ByteOf(mc);
    if (mc & kDoubleByteMark) {
        AppendHexByte(out, c);
        SinceLineBreak += 4;
    } else
        switch (c) {
            case '\r':
            case '\n':
                out += "\\line ";
                SinceLineBreak += 6;
                break;
            case '\\':
                out += "\\\\";
                SinceLineBreak += 2;
                break;
            case '{':  // a fallback character of a Unicode one
            case '}':
                out += '\\';
                out += c;
                SinceLineBreak += 2;
                break;
            default:
                out += c;
                ++SinceLineBreak;
                break;
        }
    if (SinceLineBreak > 80) {
        out += "\r\n";
        SinceLineBreak = 0;
    }
}

void TMergeRun::PageBreak(const TRtfToken&) {
    TPageBreakProperties pb;
    pb.Position = Output.Size();
    pb.Depth = Flow.Depth;
    pb.Margins = Flow.Current().Margins;
    pb.Landscape = Flow.Current().Landscape;
    Flow.PageBreaks.push_back(pb);
    WriteOut(std::string_view(kPlaceholder.data(), kPlaceholder.size()));
}

void TMergeRun::Margin(const TRtfToken& tok, int which) {
    std::int32_t value = tok.ParamOr(0);
    if (value < 0) value = 0;
    if (value > 99999) value = 99999;
    Flow.Current().Margins[static_cast<size_t>(which)] = value;
    if (!Flow.TextWritten) Flow.Documents.front().Margins[static_cast<size_t>(which)] = value;
    if (Flow.AtDocumentLevel()) {
        // The word and its five reserved digits in one piece: no line break may come between.
        char buf[48];
        const int wordLen = std::snprintf(buf, sizeof buf, "\\%.*s",
                                          static_cast<int>(tok.Name().size()), tok.Name().data());
        Flow.Documents.front().MarginPositions[static_cast<size_t>(which)] =
            Output.Size() + static_cast<std::uint64_t>(wordLen);
        std::snprintf(buf + wordLen, sizeof buf - static_cast<size_t>(wordLen), "%05d ", value);
        WriteOut(buf);
    }
}

void TMergeRun::Patch() {
    std::string& bytes = Output.Bytes();
    const TDocumentProperties& doc = Flow.Documents.front();
    const TMargins margins = Flow.TextWritten ? FirstTextMargins : doc.Margins;
    for (size_t i = 0; i < 4; ++i) {
        // A margin set only after the first text keeps the digits its word was written with.
        if (!doc.MarginPositions[i] || margins[i] == kNoMargin) continue;
        char digits[16];
        std::snprintf(digits, sizeof digits, "%05d", margins[i]);
        bytes.replace(static_cast<size_t>(*doc.MarginPositions[i]), 5, digits);
    }
    // Section texts in order, then written from the last break back, so that a text too long
    // for its placeholder can be spliced in without moving the breaks before it.
    const TPrintOptions& po = Engine.PrintOptions;
    TMargins prevMargins = margins;
    bool prevLandscape = doc.Landscape;
    std::vector<std::string> texts(Flow.PageBreaks.size());
    for (size_t i = 0; i < Flow.PageBreaks.size(); ++i) {
        const TPageBreakProperties& pb = Flow.PageBreaks[i];
        std::string text;
        char buf[160];
        if (pb.NewSectionRestart) {
            text += "\\pgnstarts1";
            if (po.FirstPageBin != 0 || po.OtherPagesBin != 0) {
                std::snprintf(buf, sizeof buf, "\\binfsxn%d\\binsxn%d", po.FirstPageBin,
                              po.OtherPagesBin);
                text += buf;
            }
        }
        if (pb.OddPage && po.Duplex) text += "\\sbkodd";
        if (!Engine.SectionMarginsOff && pb.Margins != prevMargins) {
            // Only the margins some source set: the others stay the document's.
            static constexpr const char* kWords[4] = {"\\marglsxn", "\\margtsxn", "\\margrsxn",
                                                      "\\margbsxn"};
            for (size_t m : {size_t{kMargL}, size_t{kMargR}, size_t{kMargT}, size_t{kMargB}}) {
                if (pb.Margins[m] == kNoMargin) continue;
                std::snprintf(buf, sizeof buf, "%s%d", kWords[m], pb.Margins[m]);
                text += buf;
            }
        }
        if (text.empty() && !pb.HasHeaderOrFooter && pb.Landscape == prevLandscape) continue;
        std::string full =
            pb.NewSectionRestart ? "\\sect\\sectd\\sbkpage\\pgnrestart" : "\\sect\\sectd\\sbkpage";
        if (pb.Landscape) full += "\\lndscpsxn\\pgwsxn16840\\pghsxn11907";
        full += text;
        if (full.size() % 2 != 0) full += ' ';
        const std::string wrap(static_cast<size_t>(pb.Depth), '}');
        texts[i] = wrap + full + std::string(static_cast<size_t>(pb.Depth), '{');
        prevMargins = pb.Margins;
        prevLandscape = pb.Landscape;
    }
    for (size_t i = Flow.PageBreaks.size(); i-- > 0;) {
        const std::string& text = texts[i];
        if (text.empty()) continue;
        const size_t pos = static_cast<size_t>(Flow.PageBreaks[i].Position);
        // Written over the placeholder when it ends before "\dummy", so the rest stays whole empty
        // groups and that word ("\dum" cut in two would leave text behind).
        if (text.size() <= kPlaceholderSize - kPlaceholderEnd.size()) {
            bytes.replace(pos, text.size(), text);
        } else {
            // Spliced in whole; without wrapping groups a space ends its last control word.
            bytes.replace(pos, kPlaceholderSize, Flow.PageBreaks[i].Depth == 0 ? text + " " : text);
        }
    }
}

}  // namespace korvant::report
